#include "app/key_bindings.h"

#include <cstdint>
#include <string_view>

#include "platform/actions.h"
#include "platform/files.h"
#include "platform/run_files.h"

namespace cme {

std::string KeyBindingsFileName() {
  const std::string folder = UserConfigFolder();
  if (folder.empty()) return std::string();
  return folder + FolderSeparator() + "bindings";
}

std::vector<std::string> ApplyKeyBindingsFile(const std::string& name) {
  std::vector<std::string> errors;
  ActiveKeyBindings() = DefaultKeyBindings();
  if (name.empty()) return errors;
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  // One byte more than the limit tells a file that is too long.
  const FileReadStatus status = ReadFileBytes(name, MAX_BINDINGS_FILE_BYTES + 1, bytes, length);
  switch (status) {
    case FileReadStatus::Ok:
      break;
    case FileReadStatus::Missing:
      return errors;
    case FileReadStatus::Folder:
    case FileReadStatus::NoPermission:
    case FileReadStatus::NotRegular:
    case FileReadStatus::Unreadable:
      errors.push_back(name + ": " + FileReadProblem(status) + "; default keys used");
      return errors;
    case FileReadStatus::NoMemory:
      errors.push_back(name + ": not enough memory to read it; default keys used");
      return errors;
  }
  KeyBindings bindings;
  ParseKeyBindings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   name, bindings, errors);
  ActiveKeyBindings() = bindings;
  return errors;
}

}  // namespace cme
