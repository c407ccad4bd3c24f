// cubemap-editor: a first-person editor and walker for cube maps.
#include <cstdio>

#include "app/command_line.h"
#include "app/editor_state.h"
#include "app/key_bindings.h"
#include "platform/terminal.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  const cme::CommandLine command = cme::ParseCommandLine(argc, argv);
  if (command.action != cme::CommandLine::Action::Run) {
    return cme::RunCommandLineAction(command, stdout, stderr);
  }
  cme::PrepareTerminal();
  cme::InstallTerminalSignalHandlers();
  // Ctrl+C, a closed terminal or a termination request end the program the
  // way Escape does, so that unsaved changes are kept.
  cme::DeferTerminatingSignals();
  static cme::EditorState state;
  // The user's key bindings; what is wrong in them is said on standard
  // error (shown once the terminal is given back) and on the overlay.
  state.keyBindingNotes = cme::ApplyKeyBindingsFile(cme::KeyBindingsFileName());
  for (const std::string& note : state.keyBindingNotes) {
    std::fprintf(stderr, "cubemap-editor: %s\n", note.c_str());
  }
  state.mapFile = command.mapFile;
  state.recoverAtStart = command.recover;
  const int status = cme::RunEditor(state);
  cme::RestoreTerminal();
  if (!state.exitNote.empty()) std::fprintf(stderr, "%s\n", state.exitNote.c_str());
  if (const int signalNumber = cme::EndRequestedBySignal()) cme::EndBySignal(signalNumber);
  cme::EndProgram(status);
}
