/*
 * Finds the folders for the program's data and for the user's recovery, config and cache files.
 * Data is sought from the working folder first, then relative to the executable; user folders come
 * from an environment variable, then the home folder. Nothing is created here.
 */
#include "platform/run_files.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace cme {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

char FolderSeparator() { return '/'; }

std::string ExecutableFolder() {
  // Linux names the running executable here, with links resolved.
  std::vector<char> path(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminating zero, so the length comes from its result.
  const std::string exe(path.data(), static_cast<std::size_t>(n));
  const auto slash = exe.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  // "/usr/bin/x" gives "/usr/bin". For "/x" the cut would be empty, which callers take as failure,
  // so the root is returned by name.
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string InstalledDataFolder() {
  const std::string exe = ExecutableFolder();
  if (exe.empty()) return std::string();
  // The root is dropped before joining, which avoids a doubled slash at the front.
  return (exe == "/" ? std::string() : exe) + "/../share/cubemap-editor";
}

// An empty result means either that the folder is there as named or that neither place has it.
std::string RunFilesPrefix(const std::string& folder) {
  if (IsFolder(folder)) return std::string();
  const std::string data = InstalledDataFolder();
  if (!data.empty() && IsFolder(data + "/" + folder)) return data + "/";
  return std::string();
}

namespace {

// The folder `$VARIABLE/cubemap-editor`, else `~/FALLBACK/cubemap-editor`:
// the base directory rules ignore a variable that is not an absolute path.
std::string UserFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return std::string(value) + "/cubemap-editor";
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    home = user->pw_dir;
  }
  if (home.empty()) return std::string();
  // "/home/u/" becomes "/home/u", so the join below adds the only slash.
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  return home + "/" + fallback + "/cubemap-editor";
}

}  // namespace

std::string UserRecoveryFolder() {
  const std::string folder = UserFolder("XDG_STATE_HOME", ".local/state");
  // Empty must stay empty: adding the suffix would name "/recovery" at the root.
  return folder.empty() ? folder : folder + "/recovery";
}

std::string UserConfigFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }
std::string UserCacheFolder() { return UserFolder("XDG_CACHE_HOME", ".cache"); }

}  // namespace cme
