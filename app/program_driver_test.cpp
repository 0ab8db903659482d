// Runs the built program in a fresh folder, as a user would, with piped
// standard input, and checks every byte that it leaves behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "app/test_process.h"
#include "app/test_texts.h"
#include "app/word_loop_model.h"
#include "cipher/cipher_key.h"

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
  const std::string expected = literalWordLoop(text, makeKeystream(key), false).output;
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

TEST_F(ProgramRun, MissingInputTakesTheErrorPath) {
  write("output.txt", "old");
  const ProcessResult result = run("x\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kPressEnter);
  EXPECT_EQ(result.err, kMissingFiles);
  EXPECT_EQ(read("output.txt"), "");
  EXPECT_EQ(access(file("output.txt").c_str(), F_OK), 0);
}

TEST_F(ProgramRun, UnopenableFilesTakeTheErrorPath) {
  // A link that leads to itself cannot be opened, even by root.
  ASSERT_EQ(symlink("input.txt", file("input.txt").c_str()), 0);
  ProcessResult result = run("");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kPressEnter);
  EXPECT_EQ(result.err, kMissingFiles);

  ASSERT_EQ(unlink(file("input.txt").c_str()), 0);
  write("input.txt", kTwoLines);
  ASSERT_EQ(unlink(file("output.txt").c_str()), 0);
  ASSERT_EQ(symlink("no-such-folder/output.txt", file("output.txt").c_str()), 0);
  result = run("12345\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kPressEnter);
  EXPECT_EQ(result.err, kMissingFiles);
  EXPECT_EQ(read("input.txt"), kTwoLines);
}

TEST_F(ProgramRun, FailedWriteIsReported) {
  write("input.txt", kTwoLines);
  ASSERT_EQ(symlink("/dev/full", file("output.txt").c_str()), 0);
  const ProcessResult result = run("12345\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kIntroduction + kWorking + kPressEnter);
  EXPECT_EQ(result.err, "Erro - Nao foi possivel escrever o ficheiro \"output.txt\".\n");
}

TEST_F(ProgramRun, FailedReadIsReported) {
  ASSERT_EQ(mkdir(file("input.txt").c_str(), 0755), 0);
  const ProcessResult result = run("12345\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kIntroduction + kWorking + kPressEnter);
  EXPECT_EQ(result.err, "Erro - Nao foi possivel ler o ficheiro \"input.txt\".\n");
}

TEST_F(ProgramRun, SameFileUnderBothNamesIsLeftUntouched) {
  for (bool hard : {true, false}) {
    write("input.txt", kTwoLines);
    unlink(file("output.txt").c_str());
    if (hard) {
      ASSERT_EQ(link(file("input.txt").c_str(), file("output.txt").c_str()), 0);
    } else {
      ASSERT_EQ(symlink("input.txt", file("output.txt").c_str()), 0);
    }
    const ProcessResult result = run("12345\n");
    EXPECT_EQ(result.status, 1) << (hard ? "hard link" : "symbolic link");
    EXPECT_EQ(result.out, kPressEnter);
    EXPECT_EQ(result.err, "Erro - \"input.txt\" e \"output.txt\" sao o mesmo ficheiro.\n");
    EXPECT_EQ(read("input.txt"), kTwoLines);
  }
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
