#pragma once
// Where the program's run-time files (the textures) are found: in the
// working folder first, then in the installed data folder: on Linux
// `../share/cubemap-editor/` beside the executable, on Windows the
// executable's own folder (the textures and the demo map ship beside it).
// Maps are not looked up: they are always named relative to the working
// folder.
#include <string>

namespace cme {

// The character that separates folder names in the names the program
// makes: '/' on Linux, '\\' on Windows.
char FolderSeparator();

// The folder that holds the running executable, without a trailing
// separator; empty when it cannot be told.
std::string ExecutableFolder();

// The installed data folder (`<executable folder>/../share/cubemap-editor`
// on Linux, the executable's folder on Windows); empty when the
// executable's folder cannot be told.
std::string InstalledDataFolder();

// The prefix to put before a run-time name inside `folder` (say
// "Textures"): "" when `folder` is a folder in the working folder, else the
// installed data folder and the separator when `folder` is a folder there, else "" (so
// that the names stay as they were and simply are not found).
std::string RunFilesPrefix(const std::string& folder);

// The per-user folder of recovery files for maps whose own folder takes no
// new files, without a trailing separator (it may not exist yet). Linux:
// `$XDG_STATE_HOME/cubemap-editor/recovery` when XDG_STATE_HOME is an
// absolute path, else `~/.local/state/cubemap-editor/recovery`; Windows:
// `cubemap-editor\recovery` in the local application data folder
// (%LOCALAPPDATA%). Empty when neither the variable nor a home folder can be
// told.
std::string UserRecoveryFolder();

// The per-user configuration folder of the editor, without a trailing
// separator (it may not exist). Linux: `$XDG_CONFIG_HOME/cubemap-editor`
// when XDG_CONFIG_HOME is an absolute path, else
// `~/.config/cubemap-editor`; Windows: `cubemap-editor` in the roaming
// application data folder (%APPDATA%). Empty when neither the variable nor
// a home folder can be told.
std::string UserConfigFolder();

// The per-user folder of files the program may lose without harm (what it
// found once and keeps to start faster), without a trailing separator (it
// may not exist yet). Linux: `$XDG_CACHE_HOME/cubemap-editor` when
// XDG_CACHE_HOME is an absolute path, else `~/.cache/cubemap-editor`;
// Windows: `cubemap-editor\cache` in the local application data folder.
// Empty when neither the variable nor a home folder can be told.
std::string UserCacheFolder();

}  // namespace cme
