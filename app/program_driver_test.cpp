// Runs the built program in a fresh folder, as a user would, with piped
// standard input, and checks every byte that it leaves behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "app/stopped_runs_testing.h"
#include "app/test_process.h"
#include "app/test_texts.h"
#include "cipher/cipher_key.h"
#include "cipher/literal_oracle_testing.h"

namespace {

class ProgramRun : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }
  void write(const std::string& name, const std::string& bytes) const {
    writeFile(file(name), bytes);
  }
  std::string read(const std::string& name) const { return readFile(file(name)); }
  ProcessResult run(const std::string& input) const { return runProgramIn(dir_.path(), input); }

  // A normal run over `text` with `key`; returns the bytes of "output.txt".
  std::string transform(const std::string& text, const std::string& key) const {
    write("input.txt", text);
    const ProcessResult result = run(key + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kCompleted);
    return read("output.txt");
  }

  TempDir dir_;
};

TEST_F(ProgramRun, TransformsTheWordsOfTwoLines) {
  write("input.txt", kTwoLines);
  write("output.txt", "old text that must go away");
  const ProcessResult result = run("12345\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
  EXPECT_EQ(read("input.txt"), kTwoLines);
}

TEST_F(ProgramRun, SecondRunWithTheSameKeyRestoresTheWords) {
  const std::string text = "Um texto  simples,\nem duas linhas.\n";
  const std::string enciphered = transform(text, "54321");
  std::size_t whiteSpace = 0;
  for (char c : enciphered) whiteSpace += std::string(" \t\n\v\f\r").find(c) != std::string::npos;
  ASSERT_EQ(whiteSpace, 6u) << "this key must give no white space of its own";
  EXPECT_EQ(transform(enciphered, "54321"), "Um texto simples, em duas linhas. ");
}

TEST_F(ProgramRun, LargeInputGivesTheBytesOfTheLiteralLoop) {
  // Several blocks of reading and of writing, with words of every byte
  // value across their boundaries.
  std::mt19937 random(5);
  std::string text;
  while (text.size() < 3 * 1024 * 1024) {
    for (std::size_t n = random() % 30; n > 0; --n) {
      unsigned char c;
      do {
        c = static_cast<unsigned char>(random() & 0xFF);
      } while (c == ' ' || (c >= 9 && c <= 13));
      text += static_cast<char>(c);
    }
    text += " \n\t"[random() % 3];
    if (random() % 10 == 0) text += "\r\n\n";
  }
  CipherKey key;
  deriveCipherKey("98765", key);
  const std::string expected = literalOracleRun(text, makeKeystream(key), false).output;
  write("input.txt", text);
  const ProcessResult result = run("98765\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_TRUE(read("output.txt") == expected) << "output.txt differs from the literal loop's";
}

TEST_F(ProgramRun, InputWithoutWords) {
  for (const char* text : {"", " \n\t\r\n  \v\f"}) {
    EXPECT_EQ(transform(text, "12345"), "") << '"' << text << '"';
  }
}

TEST_F(ProgramRun, LastWordWithoutLineEnd) {
  EXPECT_EQ(transform("ab\ncd", "12345"), "\x9D\x9E \x9E\x99 ");
}

TEST_F(ProgramRun, ZeroAndHighBytesAreWordCharacters) {
  // Key "0" is span 0 and key byte 0: the key bytes run 0, 1, 3, 4, 6.
  const std::string text("\x00\x80\xFF \xC3\xA7", 6);
  EXPECT_EQ(transform(text, "0"), std::string("\x00\x81\xFC \xC7\xA1 ", 7));
}

TEST_F(ProgramRun, KeyPromptSkipsBlankLinesAndReadsOneWord) {
  write("input.txt", kTwoLines);
  const ProcessResult result = run("\n\n   12345 99999\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
}

TEST_F(ProgramRun, InputEndedBeforeAKeyActsAsKeyZero) {
  const std::string withZero = transform(kTwoLines, "0");
  write("input.txt", kTwoLines);
  const ProcessResult result = run("");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(read("output.txt"), withZero);
}

TEST_F(ProgramRun, MissingInputCreatesAnEmptyOutput) {
  const ProcessResult result = run("x\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kPressEnter);
  EXPECT_EQ(result.err, kMissingFiles);
  EXPECT_EQ(access(file("output.txt").c_str(), F_OK), 0);
  EXPECT_EQ(read("output.txt"), "");
}

TEST_F(ProgramRun, StoppedRunsLeaveBothFilesAsTheyWere) {
  for (const StoppedRun& c : kStoppedRuns) {
    const TempDir dir;
    c.setUp(dir);
    const std::string input = readFile(dir.file("input.txt"));
    const std::string output = readFile(dir.file("output.txt"));
    const ProcessResult result = runProgramIn(dir.path(), "12345\n");
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.error) << c.name;
    EXPECT_EQ(readFile(dir.file("input.txt")), input) << c.name;
    EXPECT_EQ(readFile(dir.file("output.txt")), output) << c.name;
  }
}

TEST_F(ProgramRun, KeyReadErrorTakesItsOwnPath) {
  // A folder as standard input: reading it fails, where a pipe would end.
  write("input.txt", kTwoLines);
  write("output.txt", kOldOutput);
  StandardStreams streams;
  streams.inputFrom = dir_.path();
  const ProcessResult result = runProgramIn(dir_.path(), streams);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kIntroduction + "\n" + kPressEnter);
  EXPECT_EQ(result.err, kKeyReadFailed);
  EXPECT_EQ(read("output.txt"), kOldOutput);
}

TEST_F(ProgramRun, ClosedStandardStreamsAreNeverTheFiles) {
  const std::string withZero = transform(kTwoLines, "0");
  struct Case {
    bool input, output, error;
  } cases[] = {{true, false, false},
               {false, true, false},
               {true, true, false},
               {true, true, true},
               {false, false, true}};
  for (const Case& c : cases) {
    const std::string what =
        std::string(c.input ? "<&- " : "") + (c.output ? ">&- " : "") + (c.error ? "2>&-" : "");
    write("input.txt", kTwoLines);
    write("output.txt", kOldOutput);
    StandardStreams streams;
    streams.input = "12345\n";
    streams.closeInput = c.input;
    streams.closeOutput = c.output;
    streams.closeError = c.error;
    const ProcessResult result = runProgramIn(dir_.path(), streams);
    EXPECT_EQ(result.status, 0) << what;
    // A closed standard input reads as ended: the key is "0".
    EXPECT_EQ(read("output.txt"), c.input ? withZero : kTwoLinesOut) << what;
    EXPECT_EQ(read("input.txt"), kTwoLines) << what;
    EXPECT_EQ(result.out, c.output ? "" : kCompleted) << what;
    EXPECT_EQ(result.err, "") << what;
  }
}

TEST_F(ProgramRun, FailedWriteStopsTheRun) {
  // An endless input too: the run must stop at the first failed write.
  for (const char* input : {"", "/dev/zero"}) {
    unlink(file("input.txt").c_str());
    if (*input == '\0') {
      write("input.txt", kTwoLines);
    } else {
      ASSERT_EQ(symlink(input, file("input.txt").c_str()), 0);
    }
    unlink(file("output.txt").c_str());
    ASSERT_EQ(symlink("/dev/full", file("output.txt").c_str()), 0);
    const ProcessResult result = run("12345\n");
    EXPECT_EQ(result.status, 1) << input;
    EXPECT_EQ(result.out, kStoppedWorking) << input;
    EXPECT_EQ(result.err, kWriteFailed) << input;
  }
}

TEST_F(ProgramRun, FifoThatNeverSendsLeavesTheOutput) {
  ASSERT_EQ(mkfifo(file("input.txt").c_str(), 0644), 0);
  write("output.txt", kOldOutput);
  // Held open for writing here, so that the program's open returns and its
  // first read waits.
  const int fifo = open(file("input.txt").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  std::future<ProcessResult> finished =
      std::async(std::launch::async, [this] { return run("12345\n"); });
  EXPECT_EQ(finished.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  EXPECT_EQ(read("output.txt"), kOldOutput);
  ASSERT_EQ(::write(fifo, "ab  cd\nef\n", 10), 10);
  close(fifo);
  const ProcessResult result = finished.get();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
}

TEST_F(ProgramRun, SameFileCheckHoldsAgainstASwapper) {
  // Another process keeps swapping "output.txt" between a file of its own
  // and a link to "input.txt"; whichever the program opens, "input.txt"
  // must come through whole.
  write("input.txt", kTwoLines);
  std::atomic<bool> stop{false};
  std::thread swapper([this, &stop] {
    const std::string output = file("output.txt");
    const std::string aside = file("aside");
    while (!stop) {
      unlink(aside.c_str());
      if (symlink("input.txt", aside.c_str()) == 0) rename(aside.c_str(), output.c_str());
      writeFile(aside, "a file of its own");
      rename(aside.c_str(), output.c_str());
    }
  });
  int refused = 0;
  int done = 0;
  for (int i = 0; i < 300; ++i) {
    const ProcessResult result = run("12345\n");
    refused += result.status == 1 && result.err == kSameFile;
    done += result.status == 0;
    ASSERT_EQ(read("input.txt"), kTwoLines) << "run " << i << ": " << result.err;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(refused + done, 300);
  // Both names were seen, so the race was run.
  EXPECT_GT(refused, 0);
  EXPECT_GT(done, 0);
}

TEST_F(ProgramRun, LongKeyRunsInFixedMemory) {
  // 200 MB of digits, with a number that wraps many times over, from a
  // file. The text is let go before the runs: a child starts with the
  // resident size of the test at the time.
  CipherKey key;
  {
    std::string longKey = "3";
    while (longKey.size() < 200'000'000) longKey += "8017349265";
    writeFile(file("key"), longKey + "\n");
    deriveCipherKey(longKey, key);
  }
  const std::string expected = literalOracleRun(kTwoLines, makeKeystream(key), false).output;
  write("input.txt", kTwoLines);
  StandardStreams streams;
  streams.inputFrom = file("key");
  const ProcessResult large = runProgramIn(dir_.path(), streams);
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.out, kCompleted);
  EXPECT_EQ(read("output.txt"), expected);
  writeFile(file("key"), "31\n");
  const ProcessResult small = runProgramIn(dir_.path(), streams);
  EXPECT_EQ(small.status, 0);
  std::printf("peak resident size: key of 3 bytes %ld KiB, of 200 MB %ld KiB\n",
              small.peakMemoryKiB, large.peakMemoryKiB);
  EXPECT_LT(large.peakMemoryKiB, small.peakMemoryKiB + 4096);
}

TEST_F(ProgramRun, WarnsWhenTheOutputCannotBeRestored) {
  // Key "065" is span 0 and key byte 65, and 'a' ^ 65 is a space.
  write("input.txt", "ab cd");
  ProcessResult result = run("065\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(result.err, kNotRestorable);
  const std::string enciphered = read("output.txt");
  EXPECT_EQ(enciphered[0], ' ');

  // And indeed a second run does not give the words back.
  write("input.txt", enciphered);
  result = run("065\n");
  EXPECT_NE(read("output.txt"), "ab cd ");

  // Byte 26 ends nothing here: 'a' ^ 123 is 26, and no warning comes.
  write("input.txt", "ab");
  result = run("0123\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output.txt")[0], '\x1A');
}

}  // namespace
