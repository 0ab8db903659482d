// A folder for a result in a test of the result's sequence: "input.txt"
// and, where there is one, the old "output.txt", written and opened as a
// run opens them.

#ifndef VALDRIN_APP_TESTING_RESULT_FOLDER_TESTING_H_
#define VALDRIN_APP_TESTING_RESULT_FOLDER_TESTING_H_

#include <memory>
#include <string>

#include "app/file_buffer.h"
#include "app/files.h"
#include "app/testing/process_testing.h"

// A fresh folder with "input.txt" holding `inputText` and, unless
// `oldText` is null, "output.txt" holding `oldText`, both opened as the
// driver hands them to ResultFile::start (the old "output.txt" with its
// buffer made). A file that does not open is left null.
struct ResultFolder {
  ResultFolder(const std::string& inputText, const char* oldText) : old(oldText != nullptr) {
    writeFile(dir.file("input.txt"), inputText);
    if (old) writeFile(output, oldText);
    input = openForReading(dir.file("input.txt").c_str()).file;
    if (old) {
      existing = openForWritingUnemptied(output.c_str()).file;
      if (existing) existing->makeBuffer();
    }
  }

  const bool old;
  TempDir dir;
  // The path of "output.txt".
  std::string output = dir.file("output.txt");
  std::unique_ptr<FileBuffer> input;
  // The old "output.txt", open; null where there is none.
  std::unique_ptr<FileBuffer> existing;
};

#endif  // VALDRIN_APP_TESTING_RESULT_FOLDER_TESTING_H_
