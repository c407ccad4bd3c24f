#include "app/command_line.h"

#include "app/editor_state.h"
#include "app/key_bindings.h"
#include "edit/map_commands.h"
#include "platform/actions.h"

namespace cme {
namespace {

constexpr const char* USAGE =
    "Usage: cubemap-editor [MAP]\n"
    "       cubemap-editor --recover MAP\n"
    "       cubemap-editor --help | --version\n";

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine command;
  bool optionsEnded = false;
  bool haveMap = false;
  for (int n = 1; n < argc; ++n) {
    const std::string arg = argv[n] != nullptr ? argv[n] : "";
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      command.action = CommandLine::Action::Help;
      return command;
    } else if (!optionsEnded && arg == "--version") {
      command.action = CommandLine::Action::Version;
      return command;
    } else if (!optionsEnded && arg == "--recover") {
      command.recover = true;
    } else if (!optionsEnded && !arg.empty() && arg[0] == '-') {
      command.action = CommandLine::Action::Usage;
      command.problem = "unknown option " + arg;
      return command;
    } else if (haveMap) {
      command.action = CommandLine::Action::Usage;
      command.problem = "only one map can be opened, " + arg + " is one too many";
      return command;
    } else if (arg.empty()) {
      command.action = CommandLine::Action::Usage;
      command.problem = "the map name is empty";
      return command;
    } else {
      command.mapFile = appendMapExtension(arg);
      haveMap = true;
    }
  }
  if (command.recover && !haveMap) {
    command.action = CommandLine::Action::Usage;
    command.problem = "--recover needs the map whose recovery file to open";
    return command;
  }
  if (!haveMap) command.mapFile = DEFAULT_MAP_FILE;
  return command;
}

std::string HelpText() {
  const std::string bindings = KeyBindingsFileName();
  return std::string(USAGE) +
         "\n"
         "Opens MAP (\".cbm\" is added to a name without a \".\") in the working folder,\n"
         "or Mudhaven.cbm when no map is named. The terminal shows the status panel.\n"
         "\n"
         "Controls (keys named by their place on a US keyboard; the letter of a\n"
         "Ctrl shortcut is the one printed on the key; moving the mouse turns too):\n" +
         ControlsHelpText(DefaultKeyBindings()) +
         "\n"
         "Key bindings: " + (bindings.empty() ? std::string("(no configuration folder)") : bindings) +
         "\n"
         "  one line per action, ACTION = KEY, KEY ... (see the README)\n"
         "\n"
         "Regions: a selection is the box of cells between two corners (Ctrl+G, Ctrl+H:\n"
         "the first press marks one cell, the next ones move the second corner, with\n"
         "Shift the first); each region key that changes the map is one undo step.\n"
         "\n"
         "Options:\n"
         "  --recover MAP        open MAP's newest recovery file (it keeps MAP's name;\n"
         "                       F3 saves it); `cbm recover` lists them\n"
         "  -h, --help           this text\n"
         "  --version            the version\n";
}

std::string VersionText() { return std::string("cubemap-editor ") + CME_VERSION + "\n"; }

int RunCommandLineAction(const CommandLine& command, std::FILE* out, std::FILE* err) {
  switch (command.action) {
    case CommandLine::Action::Help:
      std::fputs(HelpText().c_str(), out);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(VersionText().c_str(), out);
      return 0;
    case CommandLine::Action::Usage:
      std::fprintf(err, "cubemap-editor: %s\n%s", command.problem.c_str(), USAGE);
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  return 0;
}

}  // namespace cme
