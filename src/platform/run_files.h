#pragma once
// Where the program's run-time files (the textures) are found: in the
// working folder first, then in the installed data folder beside the
// executable, `../share/cubemap-editor/`. Maps are not looked up: they are
// always named relative to the working folder.
#include <string>

namespace cme {

// The folder that holds the running executable, without a trailing "/";
// empty when it cannot be told.
std::string ExecutableFolder();

// The installed data folder, `<executable folder>/../share/cubemap-editor`;
// empty when the executable's folder cannot be told.
std::string InstalledDataFolder();

// The prefix to put before a run-time name inside `folder` (say
// "Textures"): "" when `folder` is a folder in the working folder, else the
// installed data folder and "/" when `folder` is a folder there, else "" (so
// that the names stay as they were and simply are not found).
std::string RunFilesPrefix(const std::string& folder);

}  // namespace cme
