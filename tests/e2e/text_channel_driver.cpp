// Test driver for the window's text channel: opens the window, shows a
// coloured frame, then asks for a line and a number twice each and prints
// what it got, one result per line, to standard output.
#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "platform/window.h"

namespace {

void Report(const char* what, cme::TextEntry entry, const std::string& value) {
  if (entry == cme::TextEntry::Cancelled) {
    std::printf("%s: cancelled\n", what);
  } else {
    std::printf("%s: [%s]\n", what, value.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::string error;
  if (!cme::OpenGraphicsWindow(1024, 768, 32, 2, true, error)) {
    std::fprintf(stderr, "driver: %s\n", error.c_str());
    return 1;
  }
  // A recognisable scene for the panel to sit on: a teal frame.
  glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  cme::PresentFrame();
  std::puts("ready");
  std::fflush(stdout);

  cme::TextWriteLine("Driver asks four questions");
  std::string name = "unchanged";
  Report("line", cme::TextReadLine("Enter cube map file to load: ", name), name);
  std::int64_t number = -999;
  cme::TextEntry entry = cme::TextReadInteger("Enter map X dimension (15): ", true, number);
  Report("integer", entry, std::to_string(number));
  std::string second = "unchanged";
  Report("line", cme::TextReadLine("Enter file name: ", second), second);
  number = -999;
  entry = cme::TextReadInteger("Enter map Y dimension (15): ", true, number);
  Report("integer", entry, std::to_string(number));
  cme::TextWriteLine("Done.");
  cme::WaitForKey();
  std::puts("key");
  std::fflush(stdout);
  // Keys consumed by the channel are not held for the frame commands.
  std::printf("enter-held: %lld\n", static_cast<long long>(cme::IsKeyHeld(cme::SC_ENTER)));
  std::fflush(stdout);
  cme::EndProgram(0);
}
