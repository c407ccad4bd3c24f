#pragma once
// The user's key bindings file: read once at start-up, before the window
// opens, into the action table's active bindings.
#include <string>
#include <vector>

namespace cme {

// `bindings` in the per-user configuration folder (UserConfigFolder), or
// empty when that folder cannot be told.
std::string KeyBindingsFileName();

// Reads the bindings file `name` and makes its bindings the active ones.
// A missing file leaves the default keys, silently. Gives one message per
// problem, each naming the file (and the line for a bad line); the lines
// that can be used are used, and every other action keeps its defaults.
std::vector<std::string> ApplyKeyBindingsFile(const std::string& name);

}  // namespace cme
