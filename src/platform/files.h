#pragma once
// Whole-file reads and safe replacement writes, one file at a time.
// Names are relative to the working directory unless absolute.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cme {

enum class FileReadStatus {
  Ok,
  Missing,     // no such file
  Unreadable,  // not a regular file (folder, FIFO, device, socket), or no permission
  NoMemory,    // the bytes asked for could not be held in memory
};

// Reads at most `maxBytes` from the start of the file into `bytes` (which is
// replaced) and the file's full length into `fileLength`. Never creates a
// file, and never waits: anything but a regular file is refused before a
// byte is read. On failure `bytes` is empty and `fileLength` 0.
FileReadStatus ReadFileBytes(const std::string& name, std::size_t maxBytes,
                             std::vector<std::uint8_t>& bytes,
                             std::uint64_t& fileLength);

// Replaces the file with exactly these bytes. The old file is untouched
// until the new contents are complete on disk: they go to a temporary file
// in the same folder named after the target (".NAME.cme-save", which also
// removes one an interrupted save left), which is flushed and renamed over
// the target; then the folder is flushed.
// - A symbolic link is followed: the file it names is replaced (or made).
// - A target that exists and is not a regular file is refused with the
//   reason "not a regular file"; so is one the user may not write.
// - The replaced file's permission bits are kept, and its owner and group
//   where the process may set them. The name gets a new file: other hard
//   links to the old one keep the old contents.
// - A file size limit makes the write fail ("File too large") instead of
//   ending the process: SIGXFSZ is ignored unless a handler is set.
// On failure returns false with a reason in `error`, and leaves no
// temporary file behind.
bool WriteFileReplacing(const std::string& name, const std::uint8_t* data,
                        std::size_t size, std::string& error);

// Removes the file; false when it could not be removed. (The Windows system
// header, which its OpenGL header brings in, makes DeleteFile a macro for
// one of its own functions; it must not rename this one.)
#ifdef DeleteFile
#undef DeleteFile
#endif
bool DeleteFile(const std::string& name);

}  // namespace cme
