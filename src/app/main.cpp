// cubemap-editor: a first-person editor and walker for cube maps.
#include "app/command_line.h"
#include "app/editor_state.h"
#include "platform/terminal.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  const cme::CommandLine command = cme::ParseCommandLine(argc, argv);
  if (command.action != cme::CommandLine::Action::Run) {
    return cme::RunCommandLineAction(command, stdout, stderr);
  }
  cme::PrepareTerminal();
  cme::InstallTerminalSignalHandlers();
  static cme::EditorState state;
  state.mapFile = command.mapFile;
  cme::EndProgram(cme::RunEditor(state));
}
