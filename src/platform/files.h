#pragma once
// Whole-file reads and safe replacement writes, one file at a time, and the
// same piece by piece for files too large to hold twice in memory.
// Names are relative to the working directory unless absolute.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cme {

enum class FileReadStatus {
  Ok,
  Missing,       // no such file
  Folder,        // the name is a folder
  NoPermission,  // the user may not read the file
  NotRegular,    // not a regular file: a FIFO, a device, a socket
  Unreadable,    // it could not be read for another reason (an I/O error)
  NoMemory,      // the bytes asked for could not be held in memory
};

// What is wrong, in a few words for messages ("no such file", "it is a
// folder", "permission denied", "not a regular file", ...); empty for Ok.
const char* FileReadProblem(FileReadStatus status);

// Reads at most `maxBytes` from the start of the file into `bytes` (which is
// replaced) and the file's full length into `fileLength`. Never creates a
// file, and never waits: anything but a regular file is refused before a
// byte is read. On failure `bytes` is empty and `fileLength` 0.
FileReadStatus ReadFileBytes(const std::string& name, std::size_t maxBytes,
                             std::vector<std::uint8_t>& bytes,
                             std::uint64_t& fileLength);

// A regular file open for reading from its start, piece by piece.
struct FileStream {
  std::intptr_t handle = -1;  // the system's handle; -1 while closed
  std::uint64_t length = 0;   // the file's length when it was opened
};

// Opens the file for FileStreamRead with the checks of ReadFileBytes: never
// creates a file, never waits, refuses anything but a regular file. On
// failure the stream stays closed.
FileReadStatus OpenFileStream(const std::string& name, FileStream& stream);

// Reads the next `size` bytes, fewer only where the file ends. Returns the
// number read, or -1 when the read failed.
std::int64_t FileStreamRead(FileStream& stream, std::uint8_t* into, std::size_t size);

// Closes the stream; a closed stream is left as it is.
void CloseFileStream(FileStream& stream);

// Replaces the file with exactly these bytes. The old file is untouched
// until the new contents are complete on disk: they go to a temporary file
// of a name of its own in the same folder (".NAME.XXXXXX.cme-save": NAME is
// the target's name, cut at a character's boundary where the whole would
// not fit a folder entry, and XXXXXX six random letters and digits; the
// file is created only if no file of that name exists, with another name
// tried when one does), which is flushed and renamed over the target; then
// the folder is flushed. So two saves of one name at the same time (two
// threads, two editors) each write a file of their own, and the target
// always holds one save's bytes whole: the one renamed last.
// - Temporary files that interrupted saves left in the folder (a killed
//   editor, a power cut) are removed by the next save into that folder.
//   A save marks its temporary file as in use for as long as it holds it
//   (a lock on Linux; on Windows an open handle that shares no writing,
//   and a last write less than a minute ago), so only files that no
//   running save holds are removed, never another save's that is under
//   way. An earlier version's ".NAME.cme-save" of the same target goes
//   too.
// - A symbolic link is followed: the file it names is replaced (or made).
// - A target that exists and is not a regular file is refused with the
//   reason "not a regular file"; so is one the user may not write (on
//   Windows: one with the read-only attribute).
// - The replaced file's permission bits are kept, and its owner and group
//   where the process may set them; a new file gets 0666 less the umask
//   (the process umask itself is never changed). On Windows the replaced
//   file's attributes (hidden, system, archive, not indexed), creation
//   time and access rules (DACL) are given to the new file before the
//   rename. The name gets a new file: other hard links to the old one
//   keep the old contents.
// - On Windows a target that another program holds open for a moment (an
//   Explorer preview, a virus scanner: sharing or lock violations, denied
//   access) is tried again for up to 2 seconds; held longer, the reason
//   is "in use by another program".
// - A file size limit makes the write fail ("File too large") instead of
//   ending the process: SIGXFSZ is ignored unless a handler is set.
// On failure returns false with a reason in `error`, and leaves no
// temporary file behind.
bool WriteFileReplacing(const std::string& name, const std::uint8_t* data,
                        std::size_t size, std::string& error);

// The same replacement written piece by piece: BeginReplacingFile makes the
// temporary file (with every check above), ReplacementWrite appends to it,
// FinishReplacingFile flushes it and renames it over the target, and
// AbandonReplacingFile removes it. A failed Begin, Write or Finish has
// already abandoned the replacement, with the reason in `error`.
// Finish is FlushReplacingFile followed by CommitReplacingFile: a caller
// that replaces several files together flushes every one first and then
// commits them one after another, so that no rename happens before all
// the new contents are on disk. Between the two the temporary file stays
// open and marked in use.
struct FileReplacement {
  std::intptr_t handle = -1;  // the temporary file; -1 when none is open
  std::string target;         // the file that is replaced
  std::string temporary;
  bool flushed = false;       // FlushReplacingFile succeeded; nothing may be written since
};
bool BeginReplacingFile(const std::string& name, FileReplacement& replacement,
                        std::string& error);
bool ReplacementWrite(FileReplacement& replacement, const std::uint8_t* data,
                      std::size_t size, std::string& error);
bool FinishReplacingFile(FileReplacement& replacement, std::string& error);
bool FlushReplacingFile(FileReplacement& replacement, std::string& error);
bool CommitReplacingFile(FileReplacement& replacement, std::string& error);
void AbandonReplacingFile(FileReplacement& replacement);

// True for a folder entry's name that a replacement's temporary file has
// (".NAME.XXXXXX.cme-save"): the names that a later save may clean.
bool IsReplacementTemporaryName(const std::string& fileName);

// Removes the file; false when it could not be removed.
bool RemoveFile(const std::string& name);

}  // namespace cme
