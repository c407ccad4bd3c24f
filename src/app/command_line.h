#pragma once
// The editor's command line: `cubemap-editor [MAP]`, `--recover MAP`,
// `--help`, `--version`.
// Read before anything else at start-up, so that asking for help or naming
// an unknown option never opens a window or touches the terminal.
#include <cstdio>
#include <string>

namespace cme {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  // The map to open: the name as given with ".cbm" added when it holds no
  // "." (as at the load prompt), or the default map when none is given.
  std::string mapFile;
  // --recover: open the map's newest recovery file in its place.
  bool recover = false;
  // For Usage: what was wrong with the arguments.
  std::string problem;
};

// Reads the arguments after the program name. "--" ends the options, so a
// map whose name begins with "-" can still be named.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage line and the controls in short.
std::string HelpText();
// "cubemap-editor VERSION".
std::string VersionText();

// Carries out Help (text on `out`, status 0), Version (status 0) and Usage
// (the problem and the usage on `err`, status 2); gives the exit status.
int RunCommandLineAction(const CommandLine& command, std::FILE* out, std::FILE* err);

}  // namespace cme
