// What the folder of "output.txt" does with the result: whether it opens
// to be flushed, and whether it takes a new file. Asked when "output.txt"
// is opened (app/files.h) and when the result is started
// (app/result_file.h), defined with the result's platform part (app/result_file_posix.cpp,
// app/result_file_windows.cpp) that makes its new files.

#ifndef VALDRIN_APP_FOLDER_FACTS_H_
#define VALDRIN_APP_FOLDER_FACTS_H_

// How a folder did when opened to be flushed.
enum class FolderOpening {
  kOpens,
  kMayNotBeRead,  // a drop box: a name can be given in it but not flushed
  kFailed,        // the system failed (too many open files, an input or output error)
};

// How the making of a new file in a folder went.
enum class NewFileTaken {
  kMade,
  kRefused,  // the folder takes no new file (a read-only folder or file system)
  kFailed,   // the system failed (a full disk, too many open files)
};

// How the folder of `path` opens to be flushed.
FolderOpening probeFolderOf(const char* path);

// Whether the folder of `path` takes a new file, found by making one there
// and removing it at once, which leaves no name behind; it refuses one
// exactly where the result's new file would be refused, by one rule.
NewFileTaken probeNewFile(const char* path);

#endif  // VALDRIN_APP_FOLDER_FACTS_H_
