#pragma once
// Runs the map tool as from the command line, with its standard output and
// standard error caught in files, for the cli tests.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/map_tool.h"

namespace cme::test {

struct ToolRun {
  int status;
  std::string out, err;
};

inline std::string ReadAndClose(std::FILE* f) {
  std::string s;
  std::rewind(f);
  for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
  std::fclose(f);
  return s;
}

// `cbm ARGS...`: the exit status and what it wrote.
inline ToolRun Cbm(std::vector<const char*> args) {
  args.insert(args.begin(), "cbm");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ToolRun run;
  run.status = RunMapTool(static_cast<int>(args.size()), args.data(), out, err);
  run.out = ReadAndClose(out);
  run.err = ReadAndClose(err);
  return run;
}

}  // namespace cme::test
