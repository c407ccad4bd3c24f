// cubemap-editor: a first-person editor and walker for cube maps.
#include "app/editor_state.h"
#include "platform/terminal.h"
#include "platform/window.h"

int main() {
  cme::PrepareTerminal();
  cme::InstallTerminalSignalHandlers();
  static cme::EditorState state;
  cme::EndProgram(cme::RunEditor(state));
}
