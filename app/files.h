// The two files of a run: opened at its start, told apart from each other
// and from the standard streams, and checked against their names again
// once the key has been typed. One implementation file per platform
// (app/files_posix.cpp, app/files_windows.cpp), which also gives the calls
// under FileBuffer (app/file_buffer.h).

#ifndef VALDRIN_APP_FILES_H_
#define VALDRIN_APP_FILES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "app/file_buffer.h"
#include "app/folder_facts.h"

// Why a file named at the start of a run could not be opened.
enum class OpenFailure {
  kNone,            // opened; or, for "output.txt", missing where a new one can be made
  kMissing,         // no such file, or a link that leads to none
  kUnreadable,      // it may not be read, or the system would not open it for reading
  kFolder,          // a folder, not a file
  kWriteProtected,  // it may not be written
  kNoNewFile,       // missing, in a folder that takes no new file
  kNoReader,        // a named pipe that nothing reads
  kOthersName,      // in a folder that others may write, a link, pipe or file of another user
  kSharedNames,     // in a folder that others may write, a file of more than one name
  kStandardInput,   // the file, pipe or terminal that standard input reads
  kFailed,          // the system failed (too many open files, an input or output error)
};

// How a missing "output.txt" stands, from whether its folder took a new
// file (probeNewFile).
constexpr OpenFailure failureOfMissing(NewFileTaken taken) {
  switch (taken) {
    case NewFileTaken::kMade:
      return OpenFailure::kNone;
    case NewFileTaken::kRefused:
      return OpenFailure::kNoNewFile;
    case NewFileTaken::kFailed:
      break;
  }
  return OpenFailure::kFailed;
}

// A file opened at the start of a run, or why it is not open.
struct OpenedFile {
  // Null when it is not open: see `failure`.
  std::unique_ptr<FileBuffer> file;
  OpenFailure failure = OpenFailure::kNone;
};

// Opens the file at `path` for reading, in text mode. A folder is not
// opened (kFolder); every failure but kMissing and kFolder is kUnreadable.
OpenedFile openForReading(const char* path);

// Opens the file at `path` for writing, in text mode, leaving what it holds
// as it is; a named pipe that nothing reads is not waited for (kNoReader).
// In a folder that anyone but the user running the program and root may
// write (by its mode or its access list, sticky or not), a name there that
// another user may have put there is never followed or opened: a symbolic
// link, a named pipe or a file owned by anyone but that user or the
// folder's owner is refused (kOthersName), and so is a file of the user's
// own that has more than one name (kSharedNames), which someone else may
// have given it there. Elsewhere, and on Windows, links are followed.
// When it is missing, nothing is created: `file` is null and `failure`
// says whether its folder takes a new file (kNone) or not (kNoNewFile), as
// found by making one there and removing it at once, which leaves no name
// behind.
OpenedFile openForWritingUnemptied(const char* path);

// Whether the open `file` is the file, pipe or terminal that standard
// input reads, where the key is read from.
bool isStandardInput(const FileBuffer& file);

// Whether the name `path` is now one that openForWritingUnemptied would
// refuse as another user's (kOthersName); false for a name that is
// missing.
bool nameOfAnotherUser(const char* path);

// Whether a file or folder is named `path` now (followed through links),
// without opening it.
bool nameExists(const char* path);

// The current folder, as an absolute path; "." when the system cannot
// tell it.
std::string currentFolder();

// Whether the open files `a` and `b` are one and the same file, as the
// system identifies files (device and inode, or volume and file index),
// whatever names led to them.
bool sameOpenFile(const FileBuffer& a, const FileBuffer& b);

// Whether the name `path` leads now to the open `file` itself. False when
// it leads to another file or to none.
bool nameLeadsTo(const char* path, const FileBuffer& file);

// Which of the standard streams lead into one of two open files, where
// nothing of the dialogue may go.
struct StreamsOnFiles {
  // Whether standard output is one of them.
  bool output = false;
  // Whether standard error is one of them.
  bool error = false;
};

// Which of standard output and standard error are the open file `a` or `b`
// itself; a null file is none. Each stream and file is asked for its
// status once.
StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b);

// The size in bytes of the open `file`; false when it has none that is
// known (a device, a pipe).
bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size);

#endif  // VALDRIN_APP_FILES_H_
