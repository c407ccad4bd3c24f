/*
 * Checks how command-line arguments become an action and a map name, and what that action prints
 * and returns. Arguments go through Parse into a CommandLine, which the first test inspects
 * directly and the second hands to RunCommandLineAction with temporary files in place of the
 * standard streams. The last test searches the help text for key names and for the exact line
 * about Escape.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace cme {
namespace {

// Puts a program name in front, since a real argument list holds one at index 0: {"castle"} is
// parsed with a count of 2. The array has no null pointer after its last entry, as main's has, so
// the parser must go by the count.
CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "cubemap-editor");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, MapNamesAndOptions) {
  using A = CommandLine::Action;
  struct Case {
    std::vector<const char*> args;
    A action;
    std::string mapFile;
  };
  // The dots of "../maps/level" stand in its folder part, yet they count, so no ".cbm" is added;
  // "maps/level" has none and gets it.
  const Case cases[] = {
      {{}, A::Run, "Mudhaven.cbm"},
      {{"castle"}, A::Run, "castle.cbm"},         // ".cbm" added, as at F2
      {{"castle.old"}, A::Run, "castle.old"},     // a "." anywhere: as given
      {{"../maps/level"}, A::Run, "../maps/level"},
      {{"maps/level"}, A::Run, "maps/level.cbm"},
      {{"--", "-odd"}, A::Run, "-odd.cbm"},       // after "--" a name, not an option
      {{"--help"}, A::Help, ""},
      {{"-h"}, A::Help, ""},
      {{"castle", "--help"}, A::Help, ""},
      {{"--version"}, A::Version, ""},
      {{"--frobnicate"}, A::Usage, ""},
      {{"-x", "castle"}, A::Usage, ""},
      {{"a", "b"}, A::Usage, ""},
      {{""}, A::Usage, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty argument visible in a failure message: {""} shows as "[]", no
    // arguments as nothing.
    for (const char* a : c.args) shown += std::string("[") + a + "]";
    const CommandLine command = Parse(c.args);
    EXPECT_EQ(command.action, c.action) << shown;
    // In the other rows the map name is a filler and is not compared.
    if (c.action == A::Run) {
      EXPECT_EQ(command.mapFile, c.mapFile) << shown;
    }
    if (c.action == A::Usage) {
      EXPECT_FALSE(command.problem.empty()) << shown;
    }
  }
}

// What each action writes where, and its exit status.
TEST(CommandLineTest, HelpAndVersionOnStandardOutputUsageErrorsOnStandardError) {
  struct Case {
    std::vector<const char*> args;
    int status;
    const char* outStart;  // "" when nothing may go to standard output
    const char* errHas;    // "" when nothing may go to standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: cubemap-editor [MAP]", ""},
      {{"--version"}, 0, "cubemap-editor ", ""},
      {{"--bogus"}, 2, "", "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    // The message reads args[0], so each row here needs at least one argument.
    EXPECT_EQ(RunCommandLineAction(Parse(c.args), out, err), c.status) << c.args[0];
    // Rewinding is needed because writing left the position at the end. The stream is closed here,
    // which also deletes the temporary file, so each can be read once.
    auto text = [](std::FILE* f) {
      std::string s;
      std::rewind(f);
      for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
      std::fclose(f);
      return s;
    };
    const std::string outText = text(out), errText = text(err);
    if (*c.outStart) {
      // rfind from position 0 can match only at the start, so this tests a prefix.
      EXPECT_EQ(outText.rfind(c.outStart, 0), 0u) << outText;
    } else {
      EXPECT_EQ(outText, "");
    }
    if (*c.errHas) {
      EXPECT_NE(errText.find(c.errHas), std::string::npos) << errText;
      EXPECT_NE(errText.find("Usage: cubemap-editor [MAP]"), std::string::npos) << errText;
    } else {
      EXPECT_EQ(errText, "");
    }
  }
  // The spaces on both sides keep "F11" from passing for "F1".
  EXPECT_NE(HelpText().find("  F1  "), std::string::npos);
  EXPECT_EQ(VersionText().find("unknown"), std::string::npos) << "the build names its version";
}

// The controls in short name every key the editor has and say what Escape
// does with unsaved changes as the editor does it.
TEST(CommandLineTest, HelpNamesEveryKeyAndWhatEscapeKeeps) {
  const std::string help = HelpText();
  for (const char* key : {"Ctrl+Z", "Ctrl+Y", "F4", "F5", "Shift+F5", "F11", "--recover", "Ctrl+G",
                          "Ctrl+H", "Ctrl+U", "Ctrl+F", "Ctrl+R", "Ctrl+O", "Ctrl+I",
                          "Ctrl+Shift+I", "Ctrl+J", "Ctrl+K", "Ctrl+X", "Ctrl+V", "Ctrl+T",
                          "Ctrl+M", "Ctrl+Shift+M"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key << " missing from:\n" << help;
  }
  EXPECT_EQ(help.find("lost"), std::string::npos) << help;
  // The line breaks at both ends pin the whole line, its column spacing included.
  EXPECT_NE(help.find("\n  Escape                        quit, keeping unsaved changes in a recovery file\n"),
            std::string::npos) << help;
}

}  // namespace
}  // namespace cme
