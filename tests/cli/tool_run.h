#pragma once
// Runs the map tool as from the command line, with its standard output and
// standard error caught in files, and reads and writes the files it works
// on, for the cli tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A file's bytes (none when it cannot be read), and a file made of bytes.
inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace cme::test
