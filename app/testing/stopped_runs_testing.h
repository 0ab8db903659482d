// The runs that stop before a byte of "input.txt" has been read, shared by
// the piped and the pseudo-terminal suites: each must leave both files as
// they were.

#ifndef VALDRIN_APP_TESTING_STOPPED_RUNS_TESTING_H_
#define VALDRIN_APP_TESTING_STOPPED_RUNS_TESTING_H_

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "app/testing/process_testing.h"
#include "app/testing/texts_testing.h"

// The folder `dir` as the program names it: its absolute path, links
// resolved.
inline std::string folderAsNamed(const TempDir& dir) {
  char resolved[PATH_MAX];
  return realpath(dir.path().c_str(), resolved) != nullptr ? resolved : dir.path();
}

struct StoppedRun {
  const char* name;
  // Makes the files of the case in `dir`.
  void (*setUp)(const TempDir& dir);
  // Whether the run gets as far as the key prompt.
  bool asksForKey;
  int status;
  // The error it shows, for a run in `folder`.
  std::string (*error)(const std::string& folder);
  // What it shows on standard output when piped.
  std::string out;
};

inline const StoppedRun kStoppedRuns[] = {
    {"input.txt missing", [](const TempDir& dir) { writeFile(dir.file("output.txt"), kOldOutput); },
     false, 1,
     [](const std::string& folder) {
       return missingFiles(folder, {{"input.txt", "nao existe."}});
     },
     kPressEnter},
    {"input.txt a link to itself, which cannot be opened",
     [](const TempDir& dir) {
       writeFile(dir.file("output.txt"), kOldOutput);
       if (symlink("input.txt", dir.file("input.txt").c_str()) != 0) giveUp("symlink failed");
     },
     false, 1,
     [](const std::string& folder) {
       return missingFiles(folder, {{"input.txt", "nao pode ser lido."}});
     },
     kPressEnter},
    {"output.txt a link into a folder that does not exist",
     [](const TempDir& dir) {
       writeFile(dir.file("input.txt"), kTwoLines);
       if (symlink("no-such-folder/output.txt", dir.file("output.txt").c_str()) != 0) {
         giveUp("symlink failed");
       }
     },
     false, 1,
     [](const std::string& folder) {
       return missingFiles(folder, {{"output.txt", "nao existe."}});
     },
     kPressEnter},
    {"input.txt a folder",
     [](const TempDir& dir) {
       writeFile(dir.file("output.txt"), kOldOutput);
       if (mkdir(dir.file("input.txt").c_str(), 0755) != 0) giveUp("mkdir failed");
     },
     false, 1,
     [](const std::string& folder) {
       return missingFiles(folder, {{"input.txt", "e um directorio."}});
     },
     kPressEnter},
    {"output.txt a hard link to input.txt",
     [](const TempDir& dir) {
       writeFile(dir.file("input.txt"), kTwoLines);
       if (link(dir.file("input.txt").c_str(), dir.file("output.txt").c_str()) != 0) {
         giveUp("link failed");
       }
     },
     false, 1, [](const std::string&) { return kSameFile; }, kPressEnter},
    {"output.txt a symbolic link to input.txt",
     [](const TempDir& dir) {
       writeFile(dir.file("input.txt"), kTwoLines);
       if (symlink("input.txt", dir.file("output.txt").c_str()) != 0) giveUp("symlink failed");
     },
     false, 1, [](const std::string&) { return kSameFile; }, kPressEnter},
};

#endif  // VALDRIN_APP_TESTING_STOPPED_RUNS_TESTING_H_
