// Runs the built valdrin.exe in a fresh folder, with its standard streams
// in files, and checks what the text mode of Windows does to the files:
// CR LF is read as a line feed, reading ends at byte 26, and each line
// feed written is stored as CR LF.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/process_testing.h"
#include "app/texts_testing.h"

namespace {

// What text mode makes of console text written with bare line feeds.
std::string withCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

class WindowsRun : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return readFile(file(name)); }

  // A normal run over `text` with `key`; returns the bytes of "output.txt".
  std::string transform(const std::string& text, const std::string& key,
                        const std::string& warning = "") const {
    writeFile(file("input.txt"), text);
    const ProcessResult result = runProgramIn(dir_.path(), key + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, withCrLf(warning));
    // The pause prompt after the completion text is the command
    // interpreter's own.
    EXPECT_EQ(result.out.substr(0, withCrLf(kFinished).size()), withCrLf(kFinished));
    EXPECT_GT(result.out.size(), withCrLf(kFinished).size()) << "the pause shows a prompt";
    return read("output.txt");
  }

  TempDir dir_;
};

TEST_F(WindowsRun, CrLfIsReadAsALineFeed) {
  EXPECT_EQ(transform("ab  cd\r\nef\r\n", "12345"), kTwoLinesOut);
}

TEST_F(WindowsRun, ReadingEndsAtTheFirstByte26) {
  EXPECT_EQ(transform(std::string("ab cd\x1A"
                                  "ef gh"),
                      "12345"),
            "\x9D\x9E \x9E\x99 ");
  EXPECT_EQ(transform(std::string("ab\x1A cd"), "12345"), "\x9D\x9E ");
}

TEST_F(WindowsRun, StoredBytesOfTransformedCharacters) {
  struct Case {
    const char* key;
    std::string stored;
    bool warns;
  } cases[] = {
      {"0107", std::string("\r\n "), true},   // 'a' ^ 107 is a line feed: CR LF
      {"0108", std::string("\r "), true},     // 13 alone stays as it is
      {"0123", std::string("\x1A "), true},   // 26 too, though it ends reading
      {"097", std::string("\0 ", 2), false},  // and 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform("a", c.key, c.warns ? kNotRestorable : ""), c.stored) << "key " << c.key;
  }
}

TEST_F(WindowsRun, MissingInputCreatesAnEmptyOutput) {
  const ProcessResult result = runProgramIn(dir_.path(), "x\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, withCrLf(kPressEnter));
  EXPECT_EQ(result.err, withCrLf(kMissingFiles));
  EXPECT_EQ(GetFileAttributesA(file("output.txt").c_str()) != INVALID_FILE_ATTRIBUTES, true);
  EXPECT_EQ(read("output.txt"), "");
}

TEST_F(WindowsRun, SameFileUnderBothNamesIsLeftUntouched) {
  writeFile(file("input.txt"), kTwoLines);
  ASSERT_TRUE(CreateHardLinkA(file("output.txt").c_str(), file("input.txt").c_str(), nullptr));
  const ProcessResult result = runProgramIn(dir_.path(), "12345\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, withCrLf(kPressEnter));
  EXPECT_EQ(result.err, withCrLf("Erro - \"input.txt\" e \"output.txt\" sao o mesmo ficheiro.\n"));
  EXPECT_EQ(read("input.txt"), kTwoLines);
}

TEST_F(WindowsRun, MissingStandardHandlesAreNeverTheFiles) {
  const std::string withZero = transform(kTwoLines, "0");
  struct Case {
    bool input, output;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    const std::string what =
        std::string(c.input ? "no standard input " : "") + (c.output ? "no standard output" : "");
    writeFile(file("input.txt"), kTwoLines);
    writeFile(file("output.txt"), "old");
    StandardStreams streams;
    streams.input = "12345\n";
    streams.closeInput = c.input;
    streams.closeOutput = c.output;
    const ProcessResult result = runProgramIn(dir_.path(), streams);
    EXPECT_EQ(result.status, 0) << what << result.err;
    // Without standard input the key reads as ended: "0".
    EXPECT_EQ(read("output.txt"), c.input ? withZero : kTwoLinesOut) << what;
    EXPECT_EQ(read("input.txt"), kTwoLines) << what;
    if (c.output) {
      EXPECT_EQ(result.out, "") << what;
    }
  }
}

TEST_F(WindowsRun, StoppedRunsLeaveTheOldOutput) {
  // input.txt missing, then a folder, which cannot be opened as a file here.
  for (bool folder : {false, true}) {
    writeFile(file("output.txt"), "old");
    if (folder) {
      ASSERT_TRUE(CreateDirectoryA(file("input.txt").c_str(), nullptr));
    }
    const ProcessResult result = runProgramIn(dir_.path(), "12345\n");
    EXPECT_EQ(result.status, 0) << folder;
    EXPECT_EQ(result.err, withCrLf(kMissingFiles)) << folder;
    EXPECT_EQ(read("output.txt"), "old") << folder;
  }
  RemoveDirectoryA(file("input.txt").c_str());
}

}  // namespace
