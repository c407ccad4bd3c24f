#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/key_bindings.h"
#include "platform/actions.h"
#include "support/test_paths.h"

namespace cme {
namespace {

// One line of the controls: its keys, what the action does and (in the
// README) the action's name in the bindings file.
struct ControlRow {
  std::string keys;
  std::string help;
  std::string name;
  friend bool operator==(const ControlRow&, const ControlRow&) = default;
};

std::ostream& operator<<(std::ostream& out, const ControlRow& row) {
  return out << "[" << row.keys << "] [" << row.help << "] [" << row.name << "]";
}

std::string Trim(const std::string& s) {
  const std::size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

// What the action table says the controls are: every action a command acts
// on, with its default keys.
std::vector<ControlRow> TableRows(bool withNames) {
  std::vector<ControlRow> rows;
  for (const ActionRow& row : ActionTable()) {
    if (!row.acted) continue;
    std::string name;
    if (withNames) name.append("`").append(row.name).append("`");
    rows.push_back(ControlRow{KeyListText(DefaultKeyBindings().of(row.action)), row.help, name});
  }
  return rows;
}

// The rows of the table under the README's "## Controls" heading:
// | keys | what it does | `name` |
std::vector<ControlRow> ReadmeRows() {
  std::ifstream file(std::filesystem::path(cme::test::TestDataDir()) / ".." / ".." / "README.md");
  std::vector<ControlRow> rows;
  std::string line;
  bool inSection = false;
  int tableLine = 0;
  while (std::getline(file, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Controls";
    if (!inSection) continue;
    if (line.rfind("|", 0) != 0) {
      if (tableLine > 0) break;  // the table has ended
      continue;
    }
    if (++tableLine <= 2) continue;  // heading and rule
    std::vector<std::string> cells;
    std::stringstream cellText(line.substr(1));
    std::string cell;
    while (std::getline(cellText, cell, '|')) cells.push_back(Trim(cell));
    cells.resize(3);
    rows.push_back(ControlRow{cells[0], cells[1], cells[2]});
  }
  return rows;
}

// The controls part of --help: "  KEYS   what it does" up to the blank line.
std::vector<ControlRow> HelpRows() {
  std::stringstream help(HelpText());
  std::vector<ControlRow> rows;
  std::string line;
  bool inControls = false;
  while (std::getline(help, line)) {
    if (line.rfind("Controls", 0) == 0) {
      inControls = true;
      std::getline(help, line);  // the heading's second line
      continue;
    }
    if (!inControls) continue;
    if (line.empty()) break;
    const std::size_t gap = line.find("  ", 2);
    if (gap == std::string::npos) {
      rows.push_back(ControlRow{Trim(line), "", ""});
    } else {
      rows.push_back(ControlRow{Trim(line.substr(0, gap)), Trim(line.substr(gap)), ""});
    }
  }
  return rows;
}

TEST(ControlsText, ReadmeTableIsTheActionTable) {
  const std::vector<ControlRow> readme = ReadmeRows();
  ASSERT_FALSE(readme.empty()) << "no table under ## Controls in README.md";
  EXPECT_EQ(readme, TableRows(true));
}

TEST(ControlsText, HelpIsTheActionTable) {
  EXPECT_EQ(HelpRows(), TableRows(false));
  // Each line fits a terminal of 80 columns (but the one that names the
  // bindings file, whose length is the user's folder's).
  std::stringstream help(HelpText());
  std::string line;
  while (std::getline(help, line)) {
    if (line.find(KeyBindingsFileName()) == std::string::npos) {
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

}  // namespace
}  // namespace cme
