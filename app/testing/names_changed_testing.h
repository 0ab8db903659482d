// The runs in which the names of the two files change while the program
// waits for the key, shared by the POSIX and the Windows suites: each
// suite gives the changes its system can make, and every case is run and
// checked here in the same way.

#ifndef VALDRIN_APP_TESTING_NAMES_CHANGED_TESTING_H_
#define VALDRIN_APP_TESTING_NAMES_CHANGED_TESTING_H_

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "app/testing/process_testing.h"
#include "app/testing/running_program_testing.h"
#include "app/testing/texts_testing.h"

// What "input.txt" holds at the start of each case; key "12345" (key bytes
// 252, 252, 253, 253) makes it kOtherTextOut.
inline const std::string kOtherText = "zz yy";
inline const std::string kOtherTextOut = "\x86\x86 \x84\x84 ";

struct NamesChangedCase {
  const char* name;
  // Done in `dir` while the program waits for the key.
  std::function<void(const TempDir& dir)> atThePrompt;
  int status;
  std::string error;
  std::string input;   // what "input.txt" holds after the run
  std::string output;  // and "output.txt"
  std::set<std::string> names;
  std::string oldOutput = kTwoLines;  // what "output.txt" holds before
};

// Runs the case in a fresh folder, the key "12345" given once the names
// have changed, and checks the run's status, what it showed, and each file
// it left ("guardado.txt", where the case makes it, keeps the old output).
inline void expectNamesChangedAtThePrompt(const NamesChangedCase& c) {
  SCOPED_TRACE(c.name);
  const TempDir dir;
  writeFile(dir.file("input.txt"), kOtherText);
  writeFile(dir.file("output.txt"), c.oldOutput);
  RunningProgram program(dir.path(), StandardStreams());
  ASSERT_TRUE(program.waitForOutput("Insira a chave: "));
  c.atThePrompt(dir);
  program.send("12345\n");
  const ProcessResult result = program.finish();
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, consoleText(c.error));
  if (c.status == 0) {
    EXPECT_TRUE(showsCompletedRun(result.out)) << result.out;
  } else {
    EXPECT_EQ(result.out, consoleText(kStoppedWorking));
  }
  EXPECT_EQ(readFile(dir.file("input.txt")), c.input);
  EXPECT_EQ(readFile(dir.file("output.txt")), c.output);
  if (c.names.count("guardado.txt") != 0) {
    EXPECT_EQ(readFile(dir.file("guardado.txt")), c.oldOutput);
  }
  EXPECT_EQ(namesIn(dir.path()), c.names);
}

#endif  // VALDRIN_APP_TESTING_NAMES_CHANGED_TESTING_H_
