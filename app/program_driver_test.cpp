// Runs the built program in a fresh folder, as a user would, with piped
// standard input, and checks every byte that it leaves behind.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/testing/names_changed_testing.h"
#include "app/testing/proc_testing.h"
#include "app/testing/process_testing.h"
#include "app/testing/running_program_testing.h"
#include "app/testing/stopped_runs_testing.h"
#include "app/testing/texts_testing.h"
#include "cipher/cipher_key.h"
#include "cipher/cipher_key_testing.h"
#include "cipher/literal_oracle_testing.h"

namespace {

// Streams for a run in a folder that refuses new files as `refused` says
// ("named" refuses unnamed files only as a system without them, and
// "unnamed-denied" as a folder that denies them, "none" every new file, ""
// nothing), where the calls `failing` names (see
// new_files_refused_testing.cpp) fail with `error`.
StandardStreams newFilesRefused(const std::string& refused, const std::string& failing = "",
                                int error = 0) {
  StandardStreams streams;
  if (refused.empty() && failing.empty()) return streams;
  streams.environment = {std::string(VALDRIN_PRELOAD_SETTING) + VALDRIN_NEW_FILES_REFUSED,
                         // Under AddressSanitizer, which wants to come first.
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  if (!refused.empty()) streams.environment.push_back("VALDRIN_TESTING_NEW_FILES=" + refused);
  if (!failing.empty()) {
    streams.environment.push_back("VALDRIN_TESTING_FAIL=" + failing);
    streams.environment.push_back("VALDRIN_TESTING_ERRNO=" + std::to_string(error));
  }
  return streams;
}

// The value of the extended attribute `name` of the file at `path`; false
// when it has none.
bool attributeOf(const std::string& path, const char* name, std::string& value) {
  const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
  if (size < 0) return false;
  value.assign(static_cast<std::size_t>(size), '\0');
  return getxattr(path.c_str(), name, value.data(), value.size()) == size;
}

// What the open file `fd` holds, read through the descriptor itself:
// opened again by its name in /proc, a file of mode 0200 could not be read
// but by root.
std::string contentOf(int fd) {
  std::string content;
  char chunk[4096];
  ssize_t got;
  while ((got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(content.size()))) > 0) {
    content.append(chunk, static_cast<std::size_t>(got));
  }
  return content;
}

// An access list as the system keeps it in system.posix_acl_*: version 2,
// then each entry as tag, permissions and id, little-endian.
struct AclEntry {
  std::uint16_t tag;  // 1 owner, 2 a user, 4 group, 8 a group, 0x10 mask, 0x20 others
  std::uint16_t permissions;
  std::uint32_t id;
};
std::string aclValue(std::initializer_list<AclEntry> entries) {
  std::string value;
  const auto put = [&value](std::uint32_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) value += static_cast<char>((number >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return value;
}
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
constexpr std::uint32_t kNobodyId = 65534;

// Whether the user and group `id` may run the program under test: a build
// inside a private folder (as one that mktemp -d makes) keeps it from them.
bool userMayRunTheProgram(long id) {
  const pid_t child = fork();
  if (child == 0) {
    const bool may = setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(id)) == 0 &&
                     setuid(static_cast<uid_t>(id)) == 0 && access(VALDRIN_PROGRAM, X_OK) == 0;
    _exit(may ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void makeFolder(const TempDir& dir, const char* name) {
  if (mkdir(dir.file(name).c_str(), 0755) != 0) giveUp("mkdir failed");
}

mode_t permissionsOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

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

TEST_F(ProgramRun, DoubleDashAloneRunsAsNoArgumentDoes) {
  write("input.txt", kTwoLines);
  write("output.txt", kOldOutput);
  StandardStreams streams;
  streams.input = "12345\n";
  streams.arguments = {"--"};
  const ProcessResult result = runProgramIn(dir_.path(), streams);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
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
  const CipherKey key = cipherKeyOfText("98765");
  const std::string expected = literalOracleRun(text, makeKeystream(key)).output;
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

TEST_F(ProgramRun, InputEndedBeforeAKeyWritesNothing) {
  struct Case {
    const char* name;
    std::string input;
    std::string inputFrom;
  } cases[] = {
      {"an empty pipe", "", ""},
      {"white space alone", "\n\n  \t\r\n", ""},
      {"the null device", "", "/dev/null"},
  };
  for (const Case& c : cases) {
    write("input.txt", kTwoLines);
    write("output.txt", kOldOutput);
    StandardStreams streams;
    streams.input = c.input;
    streams.inputFrom = c.inputFrom;
    const ProcessResult result = runProgramIn(dir_.path(), streams);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.out, kIntroduction + "\n" + kPressEnter) << c.name;
    EXPECT_EQ(result.err, kNoKey) << c.name;
    EXPECT_EQ(read("output.txt"), kOldOutput) << c.name;
    EXPECT_EQ(read("input.txt"), kTwoLines) << c.name;
    EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles) << c.name;
  }
  // A key that the end of the input follows at once is a key.
  write("input.txt", kTwoLines);
  const ProcessResult result = run("12345");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
}

TEST_F(ProgramRun, StoppedRunsLeaveBothFilesAsTheyWere) {
  for (const StoppedRun& c : kStoppedRuns) {
    const TempDir dir;
    c.setUp(dir);
    const std::string input = readFile(dir.file("input.txt"));
    const std::string output = readFile(dir.file("output.txt"));
    const std::set<std::string> names = namesIn(dir.path());
    const ProcessResult result = runProgramIn(dir.path(), "12345\n");
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.error(folderAsNamed(dir))) << c.name;
    EXPECT_EQ(readFile(dir.file("input.txt")), input) << c.name;
    EXPECT_EQ(readFile(dir.file("output.txt")), output) << c.name;
    EXPECT_EQ(namesIn(dir.path()), names) << c.name;
  }
}

TEST_F(ProgramRun, EachFileThatCannotBeOpenedIsNamedWithWhyAndNoOutputIsMade) {
  constexpr long kNobody = 65534;
  // Permissions do not hold root back: those cases run as the user nobody.
  const bool asRoot = geteuid() == 0;
  const bool nobodyMayRun = asRoot && userMayRunTheProgram(kNobody);
  struct Case {
    const char* name;
    void (*setUp)(const TempDir& dir);
    std::vector<std::pair<const char*, const char*>> reasons;
    bool byPermissions;    // whether only the permissions refuse it
    const char* newFiles;  // what the folder refuses (see newFilesRefused)
  };
  // Where Windows hides the extensions, a text saved as "input.txt" is
  // "input.txt.txt".
  const std::string inputDoubled = doubledExtension("input.txt");
  const std::string outputDoubled = doubledExtension("output.txt");
  const Case cases[] = {
      {"both missing", [](const TempDir&) {}, {{"input.txt", "nao existe."}}, false, ""},
      {"input.txt missing beside input.txt.txt",
       [](const TempDir& dir) { writeFile(dir.file("input.txt.txt"), kTwoLines); },
       {{"input.txt", inputDoubled.c_str()}},
       false,
       ""},
      {"both missing beside input.txt.txt and output.txt.txt",
       [](const TempDir& dir) {
         writeFile(dir.file("input.txt.txt"), kTwoLines);
         writeFile(dir.file("output.txt.txt"), kOldOutput);
       },
       {{"input.txt", inputDoubled.c_str()}, {"output.txt", outputDoubled.c_str()}},
       false,
       ""},
      {"input.txt missing, output.txt there beside output.txt.txt",
       [](const TempDir& dir) {
         writeFile(dir.file("output.txt"), kOldOutput);
         writeFile(dir.file("output.txt.txt"), kOldOutput);
       },
       {{"input.txt", "nao existe."}},
       false,
       ""},
      {"input.txt that may not be read",
       [](const TempDir& dir) {
         writeFile(dir.file("input.txt"), kTwoLines);
         chmod(dir.file("input.txt").c_str(), 0);
       },
       {{"input.txt", "nao pode ser lido."}},
       true,
       ""},
      {"input.txt a folder",
       [](const TempDir& dir) { makeFolder(dir, "input.txt"); },
       {{"input.txt", "e um directorio."}},
       false,
       ""},
      {"output.txt write-protected",
       [](const TempDir& dir) {
         writeFile(dir.file("input.txt"), kTwoLines);
         writeFile(dir.file("output.txt"), kOldOutput);
         chmod(dir.file("output.txt").c_str(), 0444);
       },
       {{"output.txt", "esta protegido contra escrita."}},
       true,
       ""},
      {"output.txt a folder",
       [](const TempDir& dir) {
         writeFile(dir.file("input.txt"), kTwoLines);
         makeFolder(dir, "output.txt");
       },
       {{"output.txt", "e um directorio."}},
       false,
       ""},
      {"a folder that takes no new file, by its permissions",
       [](const TempDir& dir) {
         writeFile(dir.file("input.txt"), kTwoLines);
         chmod(dir.path().c_str(), 0555);
       },
       {{"output.txt", "o directorio nao aceita ficheiros novos."}},
       true,
       ""},
      {"a folder that takes no new file",
       [](const TempDir& dir) { writeFile(dir.file("input.txt"), kTwoLines); },
       {{"output.txt", "o directorio nao aceita ficheiros novos."}},
       false,
       "none"},
      {"input.txt missing, output.txt a folder",
       [](const TempDir& dir) { makeFolder(dir, "output.txt"); },
       {{"input.txt", "nao existe."}, {"output.txt", "e um directorio."}},
       false,
       ""},
      {"output.txt a named pipe that nothing reads",
       [](const TempDir& dir) {
         writeFile(dir.file("input.txt"), kTwoLines);
         if (mkfifo(dir.file("output.txt").c_str(), 0644) != 0) giveUp("mkfifo failed");
       },
       {{"output.txt", "e um canal que ninguem esta a ler."}},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.byPermissions && asRoot && !nobodyMayRun) {
      std::printf("skipped \"%s\": the user nobody may not run the program\n", c.name);
      continue;
    }
    const TempDir dir;
    c.setUp(dir);
    StandardStreams streams = newFilesRefused(c.newFiles);
    streams.input = "12345\n";
    if (c.byPermissions && asRoot) {
      chmod(dir.path().c_str(), (permissionsOf(dir.path()) & 0222) ? 0777 : 0555);
      streams.user = kNobody;
      streams.group = kNobody;
    }
    // A named pipe is not read here: nothing writes to it.
    struct stat status {};
    const bool regular =
        lstat(dir.file("output.txt").c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const std::set<std::string> names = namesIn(dir.path());
    const std::string output = regular ? readFile(dir.file("output.txt")) : "";
    const ProcessResult result = runProgramIn(dir.path(), streams);
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPressEnter);
    EXPECT_EQ(result.err, missingFiles(folderAsNamed(dir), c.reasons));
    EXPECT_EQ(namesIn(dir.path()), names);
    if (regular) {
      EXPECT_EQ(readFile(dir.file("output.txt")), output);
    }
  }
}

TEST_F(ProgramRun, FailureOfTheFolderTryAtTheStartIsTheWriteError) {
  // No "output.txt": the folder is tried with a new file at the start, and
  // a failure of the system there says nothing of the folder.
  for (int error : {EMFILE, ENFILE, EIO, ENOSPC}) {
    SCOPED_TRACE(strerror(error));
    const TempDir dir;
    writeFile(dir.file("input.txt"), kTwoLines);
    StandardStreams streams = newFilesRefused("", "new-file", error);
    streams.input = "12345\n";
    const ProcessResult result = runProgramIn(dir.path(), streams);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPressEnter);
    EXPECT_EQ(result.err, kWriteFailed);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"input.txt"});
  }
}

TEST_F(ProgramRun, RunEndedAtThePromptWithNoOutputLeavesNone) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    for (const char* refused : {"", "named"}) {
      SCOPED_TRACE(std::string(strsignal(signalNumber)) + ", new files refused: " + refused);
      const TempDir dir;
      writeFile(dir.file("input.txt"), kTwoLines);
      RunningProgram program(dir.path(), newFilesRefused(refused));
      ASSERT_TRUE(program.waitForOutput("Insira a chave: "));
      kill(program.pid(), signalNumber);
      program.finish();
      EXPECT_EQ(program.endingSignal(), signalNumber);
      EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"input.txt"});
    }
  }
}

TEST_F(ProgramRun, ResultWithNoOldOutputTakesTheName) {
  struct Case {
    const char* refused;  // see newFilesRefused
    const char* failing;
    int error;
  } cases[] = {
      {"", "", 0},
      {"named", "", 0},
      // A folder that denies unnamed files alone takes the named one: the
      // try at the start answers as the result's new file does.
      {"unnamed-denied", "", 0},
      // A drop box, as found at the start: the new file is flushed itself,
      // and the folder is not opened again.
      {"", "folder-open", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("new files refused: ") + c.refused + ", failing: " + c.failing);
    unlink(file("output.txt").c_str());
    write("input.txt", kTwoLines);
    StandardStreams streams = newFilesRefused(c.refused, c.failing, c.error);
    streams.input = "12345\n";
    const ProcessResult result = runProgramIn(dir_.path(), streams);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kCompleted);
    EXPECT_EQ(read("output.txt"), kTwoLinesOut);
    EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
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

TEST_F(ProgramRun, ReadErrorOfTheInputLeavesTheOutputAsItWas) {
  // "input.txt" fails at its first read, before the result is started, or
  // after two of the word loop's blocks, once part of the result is
  // written: both are the read error, with nothing of the result left.
  for (const char* after : {"0", "200000"}) {
    SCOPED_TRACE(after);
    const TempDir dir;
    writeFile(dir.file("input.txt"), randomTextOfSize(600000, 21));
    writeFile(dir.file("output.txt"), kOldOutput);
    StandardStreams streams = newFilesRefused("", "read-input", EIO);
    streams.environment.push_back(std::string("VALDRIN_TESTING_READ_AFTER=") + after);
    streams.input = "12345\n";
    const ProcessResult result = runProgramIn(dir.path(), streams);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kStoppedWorking);
    EXPECT_EQ(result.err, kReadFailed);
    EXPECT_EQ(readFile(dir.file("output.txt")), kOldOutput);
    EXPECT_EQ(namesIn(dir.path()), kJustTheTwoFiles);
  }
}

TEST_F(ProgramRun, ClosedStandardStreamsAreNeverTheFiles) {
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
    // A closed standard input reads as ended before a key: no result.
    EXPECT_EQ(result.status, c.input ? 1 : 0) << what;
    EXPECT_EQ(read("output.txt"), c.input ? kOldOutput : kTwoLinesOut) << what;
    EXPECT_EQ(read("input.txt"), kTwoLines) << what;
    const std::string shown = c.input ? kIntroduction + "\n" + kPressEnter : kCompleted;
    EXPECT_EQ(result.out, c.output ? "" : shown) << what;
    EXPECT_EQ(result.err, c.input && !c.error ? kNoKey : "") << what;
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
  RunningProgram program(dir_.path(), StandardStreams());
  program.send("12345\n");
  // Shown before the first read of "input.txt": a pipe read after it is
  // that read, waiting.
  EXPECT_TRUE(program.waitForOutput("Criptando..."));
  if (!procOfProcessVisible(program.pid())) {
    close(fifo);
    GTEST_SKIP() << "needs root, to watch the program in /proc (it is not dumpable)";
  }
  EXPECT_TRUE(waitsInAPipeRead(program.pid())) << "the first read does not wait";
  EXPECT_EQ(read("output.txt"), kOldOutput);
  EXPECT_EQ(::write(fifo, "ab  cd\nef\n", 10), 10);
  close(fifo);
  const ProcessResult result = program.finish();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
}

TEST_F(ProgramRun, FifoOutputWithAReaderIsWrittenThrough) {
  // More than a pipe holds, so that the writes wait for the reader.
  const std::string text = randomTextOfSize(1 << 20, 6);
  const CipherKey key = cipherKeyOfText("12345");
  const std::string expected = literalOracleRun(text, makeKeystream(key)).output;
  write("input.txt", text);
  ASSERT_EQ(mkfifo(file("output.txt").c_str(), 0644), 0);
  // Opened before the program starts, so that it finds a reader; until the
  // program has opened it, and after it has closed it, a read gives 0.
  const int fifo = open(file("output.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  std::atomic<bool> finished{false};
  std::future<std::string> received = std::async(std::launch::async, [fifo, &finished] {
    std::string bytes;
    char block[4096];
    for (;;) {
      const bool last = finished;
      const ssize_t n = ::read(fifo, block, sizeof block);
      if (n > 0) {
        bytes.append(block, static_cast<std::size_t>(n));
      } else if (last) {
        return bytes;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  const ProcessResult result = run("12345\n");
  finished = true;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_TRUE(received.get() == expected) << "the reader got other bytes";
  close(fifo);
}

TEST_F(ProgramRun, SameFileCheckHoldsAgainstASwapper) {
  // Another process keeps swapping "output.txt" between a file of its own
  // and a link to "input.txt"; whichever the program opens, "input.txt"
  // must come through whole.
  write("input.txt", kTwoLines);
  // Stopped and joined however the test ends, a failed assertion's return
  // included: a thread still joinable when it is destroyed ends the whole
  // suite.
  struct Swapper {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Swapper() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } swapper;
  swapper.thread = std::thread([this, &stop = swapper.stop] {
    const std::string output = file("output.txt");
    const std::string aside = file("aside");
    while (!stop) {
      unlink(aside.c_str());
      if (symlink("input.txt", aside.c_str()) == 0) rename(aside.c_str(), output.c_str());
      writeFile(aside, "a file of its own");
      rename(aside.c_str(), output.c_str());
    }
  });
  // A run gets through only when it meets the file of its own at each of
  // its checks, a few runs in a hundred, fewer on a loaded machine; so the
  // runs go on past the first 300 until both outcomes have been seen.
  int refused = 0;
  int done = 0;
  // A name swapped between its check and the start of the result stops
  // the run: the result never lands in a file that has lost the name.
  int lostTheName = 0;
  int runs = 0;
  while (runs < 300 || ((refused == 0 || done + lostTheName == 0) && runs < 5000)) {
    const ProcessResult result = run("12345\n");
    refused += result.status == 1 && result.err == kSameFile;
    lostTheName += result.status == 1 && result.err == kWriteFailed;
    done += result.status == 0;
    ASSERT_EQ(read("input.txt"), kTwoLines) << "run " << runs << ": " << result.err;
    ++runs;
  }
  EXPECT_EQ(refused + lostTheName + done, runs);
  // Both names were seen, so the race was run: a run that lost the name
  // had opened the file of its own.
  EXPECT_GT(refused, 0);
  EXPECT_GT(done + lostTheName, 0);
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
    key = cipherKeyOfText(longKey);
  }
  const std::string expected = literalOracleRun(kTwoLines, makeKeystream(key)).output;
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
  // Lines that fit a narrow console.
  std::size_t column = 0;
  for (char c : result.err) {
    column = c == '\n' ? 0 : column + 1;
    EXPECT_LE(column, 72u) << result.err;
  }
  const std::string enciphered = read("output.txt");
  EXPECT_EQ(enciphered[0], ' ');

  // And indeed a second run does not give the words back.
  write("input.txt", enciphered);
  result = run("065\n");
  EXPECT_NE(read("output.txt"), "ab cd ");

  // Byte 26, which ends the reading of a file on Windows, warns here too,
  // with what it does there and here: 'a' ^ 123 is 26.
  write("input.txt", "ab");
  result = run("0123\n");
  EXPECT_EQ(result.err, kEndsOnWindows);
  EXPECT_EQ(read("output.txt")[0], '\x1A');
}

TEST_F(ProgramRun, FirstWarningTellsWhiteSpaceFromByte26) {
  for (const SeparatorCase& c : kSeparatorCases) {
    write("input.txt", c.text);
    const ProcessResult result = run(std::string(c.key) + "\n");
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.out, kCompleted) << c.name;
    EXPECT_EQ(result.err, c.warning ? *c.warning : "") << c.name;
    std::size_t column = 0;
    for (char ch : result.err) {
      column = ch == '\n' ? 0 : column + 1;
      EXPECT_LE(column, 72u) << c.name;
    }
  }
}

TEST_F(ProgramRun, KeysOfWhichAPartCountsForNothingOrDependsOnTheCharacterSetAreWarned) {
  write("input.txt", kTwoLines);
  for (const KeyWarningCase& c : kKeyWarningCases) {
    const ProcessResult result = run(std::string(c.line) + "\n");
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.out, kCompleted) << c.name;
    // After the warnings about the result, which these keys may give.
    const std::string warnings = keyWarningsOf(c, false);
    ASSERT_GE(result.err.size(), warnings.size()) << c.name;
    const std::string before = result.err.substr(0, result.err.size() - warnings.size());
    EXPECT_EQ(result.err.substr(before.size()), warnings) << c.name;
    EXPECT_EQ(before.find("chave so contam"), std::string::npos) << c.name;
    EXPECT_EQ(before.find("acentos"), std::string::npos) << c.name;
    for (const std::string& part : {std::string(c.line), std::string(c.line).substr(1)}) {
      if (part.size() >= 3) {
        EXPECT_EQ(result.out.find(part), std::string::npos) << c.name;
        EXPECT_EQ(result.err.find(part), std::string::npos) << c.name;
      }
    }
  }
}

TEST_F(ProgramRun, ExampleWithAKeyThatGivesByte26IsWarned) {
  // The example text under 10051 gives two bytes 26 and no white space of
  // its own; 10051 (span 1, key byte 51) also hides little.
  write("input.txt", readFile(VALDRIN_SOURCE_DIR "/example/input.txt"));
  const ProcessResult result = run("10051\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(result.err, kEndsOnWindows + kWeakKey);
  const std::string enciphered = read("output.txt");
  std::size_t byte26 = 0;
  std::size_t spaces = 0;
  std::size_t words = 0;
  for (std::size_t i = 0; i < enciphered.size(); ++i) {
    const char c = enciphered[i];
    byte26 += c == '\x1A';
    spaces += std::string(" \t\n\v\f\r").find(c) != std::string::npos;
    words += c != ' ' && (i + 1 == enciphered.size() || enciphered[i + 1] == ' ');
  }
  EXPECT_EQ(byte26, 2u);
  EXPECT_EQ(spaces, words) << "white space beside the one space after each word";
}

TEST_F(ProgramRun, KeysThatHideLittleAreWarned) {
  struct Case {
    const char* key;
    std::string err;
  } cases[] = {
      {"10000", kWeakKey},  // span 1, key byte 0
      {"123", kWeakKey},    // span 1, key byte 23
      {"12345", ""},        // span 1, key byte 252
      {"1063", kWeakKey},   // span 1, key byte 63: half of them 64
      {"1255", kWeakKey},   // span 1, key byte 255: every other pair as it was
      {"54321", ""},
  };
  for (const Case& c : cases) {
    write("input.txt", "Ola, mundo");
    const ProcessResult result = run(std::string(c.key) + "\n");
    EXPECT_EQ(result.status, 0) << c.key;
    EXPECT_EQ(result.out, kCompleted) << c.key;
    EXPECT_EQ(result.err, c.err) << c.key;
  }
  // Decided from the key alone: a text without words is warned too.
  write("input.txt", "");
  EXPECT_EQ(run("10000\n").err, kWeakKey);
}

TEST_F(ProgramRun, StandardStreamsIntoEitherFileAreRefused) {
  for (const StreamsIntoFiles& c : kStreamsIntoFiles) {
    write("input.txt", kTwoLines);
    write("output.txt", kOldOutput);
    StandardStreams streams;
    streams.input = "12345\n";
    if (*c.outputTo != '\0') streams.outputTo = file(c.outputTo);
    if (*c.errorTo != '\0') streams.errorTo = file(c.errorTo);
    const ProcessResult result = runProgramIn(dir_.path(), streams);
    EXPECT_EQ(result.status, 1) << c.name;
    // The reason goes to standard output where standard error cannot take it.
    const std::string out = *c.errorTo != '\0' ? kStreamOnFile + kPressEnter : kPressEnter;
    EXPECT_EQ(result.out, *c.outputTo != '\0' ? "" : out) << c.name;
    EXPECT_EQ(result.err, *c.errorTo != '\0' ? "" : kStreamOnFile) << c.name;
    // Opened for appending, so that nothing but the program's own writes
    // could change them.
    EXPECT_EQ(read("input.txt"), kTwoLines) << c.name;
    EXPECT_EQ(read("output.txt"), kOldOutput) << c.name;
  }
}

TEST_F(ProgramRun, StandardStreamsIntoAFileRenamedAtThePromptAreRefused) {
  // Standard error led into a file that is renamed over "output.txt" while
  // the key is typed: checked again once the key is given, the result is
  // not written into it.
  write("input.txt", kTwoLines);
  write("output.txt", kOldOutput);
  StandardStreams streams;
  streams.errorTo = file("log.txt");
  RunningProgram program(dir_.path(), streams);
  ASSERT_TRUE(program.waitForOutput("Insira a chave: "));
  ASSERT_EQ(rename(file("log.txt").c_str(), file("output.txt").c_str()), 0);
  program.send("12345\n");
  const ProcessResult result = program.finish();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find(kStreamOnFile), std::string::npos) << result.out;
  EXPECT_EQ(read("output.txt"), "");
  EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
}

TEST_F(ProgramRun, FinishedRunReplacesOutputInOneStepAndLeavesNoOtherFile) {
  struct Case {
    const char* newFiles;  // what the folder refuses (see newFilesRefused)
    bool replaced;         // whether the old file is left as it was
  } cases[] = {{"", true}, {"named", true}, {"unnamed-denied", true}, {"none", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("new files refused: ") + c.newFiles);
    write("input.txt", kTwoLines);
    write("output.txt", kOldOutput);
    ASSERT_EQ(chmod(file("output.txt").c_str(), 0640), 0);
    // The old file, held open: replaced whole, it is never emptied or
    // written; written in place, it shows the result.
    const int old = open(file("output.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    StandardStreams streams = newFilesRefused(c.newFiles);
    streams.input = "12345\n";
    const ProcessResult result = runProgramIn(dir_.path(), streams);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kCompleted);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("output.txt"), kTwoLinesOut);
    EXPECT_EQ(contentOf(old), c.replaced ? kOldOutput : kTwoLinesOut);
    close(old);
    EXPECT_EQ(permissionsOf(file("output.txt")), 0640u);
    EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
  }
}

TEST_F(ProgramRun, FailuresOfTheReplaceNeverWriteInPlace) {
  // The old file carries an attribute, so that the attribute calls are
  // made; it is held open, so that a result written into it would show.
  // kInPlaceNotOnDisk: written in place, but its flush failed, which is
  // the write error. Each call failing with each class of error is a row
  // of the in-process table (result_file_posix_test.cpp); here, the real
  // program once for each way it ends, and the bits and attribute it
  // leaves.
  enum Outcome { kReplaced, kInPlace, kInPlaceNotOnDisk, kWriteError, kUnconfirmed };
  struct Case {
    const char* name;
    const char* failing;
    int error;
    mode_t oldMode;
    const char* newFiles;
    Outcome outcome;
    mode_t mode;                 // of "output.txt" after the run
    bool ownedByNobody = false;  // the old file's owner, which root's new file must be given
  };
  const Case cases[] = {
      {"new file ENOSPC", "new-file", ENOSPC, 0640, "", kWriteError, 0640},
      {"new file EROFS, a folder that takes none", "new-file", EROFS, 0640, "", kInPlace, 0640},
      {"fchmod EPERM, the same bits shown", "fchmod", EPERM, 0600, "", kReplaced, 0600},
      {"fchmod EPERM, fewer bits shown", "fchmod", EPERM, 0640, "", kReplaced, 0600},
      {"fchmod ENOSYS, more bits shown", "fchmod", ENOSYS, 0200, "", kInPlace, 0200},
      {"fchown EPERM", "fchown", EPERM, 0640, "named", kInPlace, 0640, true},
      {"fsetxattr EOPNOTSUPP", "fsetxattr", EOPNOTSUPP, 0640, "", kInPlace, 0640},
      {"fsync EIO", "fsync", EIO, 0640, "", kWriteError, 0640},
      {"fsync EROFS in place, in a folder that takes no new file", "new-file,fsync", EROFS, 0640,
       "", kInPlaceNotOnDisk, 0640},
      {"fsync ENOSPC, named, removal refused while open", "fsync,unlink-open", ENOSPC, 0640,
       "named", kWriteError, 0640},
      {"rename EIO", "rename", EIO, 0640, "", kWriteError, 0640},
      {"folder fsync EIO", "folder-fsync", EIO, 0640, "", kUnconfirmed, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ownedByNobody && geteuid() != 0) {
      std::printf("skipped \"%s\": needs root, to give a file another owner\n", c.name);
      continue;
    }
    const TempDir dir;
    writeFile(dir.file("input.txt"), kTwoLines);
    writeFile(dir.file("output.txt"), kOldOutput);
    if (setxattr(dir.file("output.txt").c_str(), "user.valdrin", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "the file system of the test folders has no user attributes: "
                   << strerror(errno);
    }
    const int old = open(dir.file("output.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    ASSERT_EQ(chmod(dir.file("output.txt").c_str(), c.oldMode), 0);
    if (c.ownedByNobody) {
      ASSERT_EQ(chown(dir.file("output.txt").c_str(), kNobodyId, kNobodyId), 0);
    }
    StandardStreams streams = newFilesRefused(c.newFiles, c.failing, c.error);
    streams.input = "12345\n";
    const ProcessResult result = runProgramIn(dir.path(), streams);
    const std::string heldOpen = contentOf(old);
    close(old);
    const bool done = c.outcome == kReplaced || c.outcome == kInPlace;
    EXPECT_EQ(result.status, done ? 0 : 1);
    EXPECT_EQ(result.out, done ? kCompleted : kStoppedWorking);
    EXPECT_EQ(result.err, c.outcome == kWriteError || c.outcome == kInPlaceNotOnDisk ? kWriteFailed
                          : c.outcome == kUnconfirmed                                ? kNotConfirmed
                                                                                     : "");
    EXPECT_EQ(permissionsOf(dir.file("output.txt")), c.mode)
        << std::oct << permissionsOf(dir.file("output.txt"));
    // Made readable for the checks that follow, which open it by its name.
    chmod(dir.file("output.txt").c_str(), 0600);
    EXPECT_EQ(readFile(dir.file("output.txt")),
              c.outcome == kWriteError ? kOldOutput : kTwoLinesOut);
    EXPECT_EQ(heldOpen,
              c.outcome == kInPlace || c.outcome == kInPlaceNotOnDisk ? kTwoLinesOut : kOldOutput);
    std::string attribute;
    EXPECT_TRUE(attributeOf(dir.file("output.txt"), "user.valdrin", attribute));
    EXPECT_EQ(attribute, "kept");
    EXPECT_EQ(namesIn(dir.path()), kJustTheTwoFiles);
  }
}

TEST_F(ProgramRun, NewOutputCarriesExactlyTheOldAccessListAndAttributes) {
  // A private text: its owner may read and write it, the group and the
  // others read it, but the user nobody may not. The mask is the group's.
  const std::string privateList = aclValue(
      {{1, 6, kNoId}, {2, 0, kNobodyId}, {4, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 4, kNoId}});
  // A folder that gives every new file in it a list that lets nobody in.
  const std::string openDefault = aclValue(
      {{1, 7, kNoId}, {2, 7, kNobodyId}, {4, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});
  struct Case {
    const char* name;
    bool oldHasList;
    bool folderHasDefault;
    const char* failing;
    int error;
    bool inPlace;     // the run writes in place
    bool writeError;  // the run fails, nothing changed
  };
  const Case cases[] = {
      {"a private list kept", true, false, "", 0, false, false},
      {"a private list kept, where the folder has its own", true, true, "", 0, false, false},
      {"no list, where the folder has one", false, true, "", 0, false, false},
      {"the folder's list cannot be taken off", false, true, "fremovexattr", EPERM, true, false},
      {"the folder's list fails to come off", false, true, "fremovexattr", EIO, false, true},
      {"the list cannot be given", true, false, "fsetxattr", EPERM, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    writeFile(dir.file("input.txt"), kTwoLines);
    writeFile(dir.file("output.txt"), kOldOutput);
    ASSERT_EQ(chmod(dir.file("output.txt").c_str(), 0640), 0);
    if (c.oldHasList && setxattr(dir.file("output.txt").c_str(), "system.posix_acl_access",
                                 privateList.data(), privateList.size(), 0) != 0) {
      GTEST_SKIP() << "the file system of the test folders has no access lists: "
                   << strerror(errno);
    }
    ASSERT_EQ(setxattr(dir.file("output.txt").c_str(), "user.note", "a note", 6, 0), 0);
    if (c.folderHasDefault) {
      ASSERT_EQ(setxattr(dir.path().c_str(), "system.posix_acl_default", openDefault.data(),
                         openDefault.size(), 0),
                0);
    }
    std::string oldList;
    const bool hadList = attributeOf(dir.file("output.txt"), "system.posix_acl_access", oldList);
    ASSERT_EQ(hadList, c.oldHasList);
    const mode_t oldMode = permissionsOf(dir.file("output.txt"));
    const int old = open(dir.file("output.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    StandardStreams streams = newFilesRefused("", c.failing, c.error);
    streams.input = "12345\n";
    const ProcessResult result = runProgramIn(dir.path(), streams);
    const std::string heldOpen = contentOf(old);
    close(old);
    EXPECT_EQ(result.status, c.writeError ? 1 : 0);
    EXPECT_EQ(result.err, c.writeError ? kWriteFailed : "");
    EXPECT_EQ(readFile(dir.file("output.txt")), c.writeError ? kOldOutput : kTwoLinesOut);
    EXPECT_EQ(heldOpen, c.inPlace ? kTwoLinesOut : kOldOutput);
    std::string list;
    EXPECT_EQ(attributeOf(dir.file("output.txt"), "system.posix_acl_access", list), hadList);
    EXPECT_EQ(list, oldList);
    std::string note;
    EXPECT_TRUE(attributeOf(dir.file("output.txt"), "user.note", note));
    EXPECT_EQ(note, "a note");
    EXPECT_EQ(permissionsOf(dir.file("output.txt")), oldMode) << std::oct << oldMode;
    EXPECT_EQ(namesIn(dir.path()), kJustTheTwoFiles);
  }
}

TEST_F(ProgramRun, OutputThatANewFileCouldNotBeIsWrittenInPlace) {
  // Run as another user than the owner of "output.txt" (which that user
  // may write): a new file could not be given its owner; in a folder that
  // user may not write to, no new file can be made at all.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  constexpr long kNobody = 65534;
  if (!userMayRunTheProgram(kNobody))
    GTEST_SKIP() << "the user nobody may not run " VALDRIN_PROGRAM;
  struct Case {
    const char* name;
    mode_t folder;
  } cases[] = {{"owner that cannot be kept", 0777}, {"folder that takes no new file", 0555}};
  for (const Case& c : cases) {
    const TempDir dir;
    writeFile(dir.file("input.txt"), kTwoLines);
    writeFile(dir.file("output.txt"), kOldOutput);
    ASSERT_EQ(chmod(dir.file("output.txt").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.file("input.txt").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), c.folder), 0);
    const int old = open(dir.file("output.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    StandardStreams streams;
    streams.input = "12345\n";
    streams.user = kNobody;
    streams.group = kNobody;
    const ProcessResult result = runProgramIn(dir.path(), streams);
    EXPECT_EQ(result.status, 0) << c.name << result.err;
    EXPECT_EQ(readFile(dir.file("output.txt")), kTwoLinesOut) << c.name;
    // The same file, root's still.
    EXPECT_EQ(contentOf(old), kTwoLinesOut) << c.name;
    struct stat status {};
    ASSERT_EQ(fstat(old, &status), 0);
    EXPECT_EQ(status.st_uid, 0u) << c.name;
    close(old);
    EXPECT_EQ(namesIn(dir.path()), kJustTheTwoFiles) << c.name;
    chmod(dir.path().c_str(), 0700);
  }
}

TEST_F(ProgramRun, OutputInAFolderThatCannotBeReadIsWrittenInPlace) {
  // A drop box (write and search, no read): a new file can be made and
  // renamed, but the folder cannot be opened to flush the rename. The run
  // must not report a failure with the new result already in place.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  constexpr long kNobody = 65534;
  if (!userMayRunTheProgram(kNobody))
    GTEST_SKIP() << "the user nobody may not run " VALDRIN_PROGRAM;
  writeFile(file("input.txt"), kTwoLines);
  writeFile(file("output.txt"), kOldOutput);
  for (const char* name : {"input.txt", "output.txt"}) {
    ASSERT_EQ(chown(file(name).c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(dir_.path().c_str(), 0333), 0);
  struct stat before {};
  ASSERT_EQ(stat(file("output.txt").c_str(), &before), 0);
  StandardStreams streams;
  streams.input = "12345\n";
  streams.user = kNobody;
  streams.group = kNobody;
  const ProcessResult result = runProgramIn(dir_.path(), streams);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0700), 0);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
  struct stat after {};
  ASSERT_EQ(stat(file("output.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
  EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
}

TEST_F(ProgramRun, OutputKeepsItsPermissionsAndANewOneTakesTheInputs) {
  struct Case {
    const char* name;
    mode_t input;
    int output;  // the mode of the old "output.txt"; -1 when there is none
    mode_t umask;
    mode_t expected;
  } cases[] = {
      {"existing 0640", 0644, 0640, 022, 0640},
      {"existing 0604, whatever the umask", 0600, 0604, 077, 0604},
      {"existing 0664", 0600, 0664, 022, 0664},
      {"new, private input", 0600, -1, 022, 0600},
      {"new, input 0644", 0644, -1, 022, 0644},
      {"new, input 0666 less the umask", 0666, -1, 027, 0640},
      {"new, input with execute bits", 0755, -1, 022, 0644},
  };
  for (const Case& c : cases) {
    unlink(file("output.txt").c_str());
    write("input.txt", kTwoLines);
    ASSERT_EQ(chmod(file("input.txt").c_str(), c.input), 0);
    if (c.output >= 0) {
      write("output.txt", kOldOutput);
      ASSERT_EQ(chmod(file("output.txt").c_str(), static_cast<mode_t>(c.output)), 0);
    }
    const mode_t before = umask(c.umask);
    const ProcessResult result = run("12345\n");
    umask(before);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(read("output.txt"), kTwoLinesOut) << c.name;
    EXPECT_EQ(permissionsOf(file("output.txt")), c.expected)
        << c.name << std::oct << " got " << permissionsOf(file("output.txt"));
  }
}

TEST_F(ProgramRun, LinksOfOutputAreWrittenThrough) {
  struct Case {
    const char* name;
    // Makes "output.txt" one more name of "kept.txt", which holds the old
    // text.
    std::function<int(const std::string& kept, const std::string& output)> makeName;
    bool symbolic;
  } cases[] = {
      {"a symbolic link",
       [](const std::string&, const std::string& output) {
         return symlink("kept.txt", output.c_str());
       },
       true},
      {"a second hard link",
       [](const std::string& kept, const std::string& output) {
         return link(kept.c_str(), output.c_str());
       },
       false},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    writeFile(dir.file("input.txt"), kTwoLines);
    writeFile(dir.file("kept.txt"), kOldOutput);
    ASSERT_EQ(c.makeName(dir.file("kept.txt"), dir.file("output.txt")), 0) << c.name;
    const ProcessResult result = runProgramIn(dir.path(), "12345\n");
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(readFile(dir.file("kept.txt")), kTwoLinesOut) << c.name;
    EXPECT_EQ(readFile(dir.file("output.txt")), kTwoLinesOut) << c.name;
    struct stat named {};
    ASSERT_EQ(lstat(dir.file("output.txt").c_str(), &named), 0);
    EXPECT_EQ(S_ISLNK(named.st_mode), c.symbolic) << c.name;
    if (!c.symbolic) {
      EXPECT_EQ(named.st_nlink, 2u) << c.name;
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"input.txt", "kept.txt", "output.txt"}))
        << c.name;
  }
}

TEST_F(ProgramRun, NamesChangedAtThePromptAreOpenedAgain) {
  const auto moved = [](const TempDir& dir, const char* from, const char* to) {
    if (rename(dir.file(from).c_str(), dir.file(to).c_str()) != 0) giveUp("rename failed");
  };
  const NamesChangedCase cases[] = {
      {"input.txt saved over by an editor",
       [&](const TempDir& dir) {
         writeFile(dir.file("input.new"), kTwoLines);
         moved(dir, "input.new", "input.txt");
       },
       0, "", kTwoLines, kTwoLinesOut, kJustTheTwoFiles},
      {"mv output.txt input.txt",
       [&](const TempDir& dir) { moved(dir, "output.txt", "input.txt"); }, 0, "", kTwoLines,
       kTwoLinesOut, kJustTheTwoFiles},
      {"mv output.txt guardado.txt",
       [&](const TempDir& dir) { moved(dir, "output.txt", "guardado.txt"); },
       0,
       "",
       kOtherText,
       kOtherTextOut,
       {"guardado.txt", "input.txt", "output.txt"}},
      {"output.txt saved over",
       [&](const TempDir& dir) {
         writeFile(dir.file("output.new"), "a new file");
         moved(dir, "output.new", "output.txt");
       },
       0, "", kOtherText, kOtherTextOut, kJustTheTwoFiles},
      {"input.txt removed",
       [](const TempDir& dir) { unlink(dir.file("input.txt").c_str()); },
       1,
       kReadFailed,
       "",
       kTwoLines,
       {"output.txt"}},
      {"output.txt now a link to input.txt",
       [](const TempDir& dir) {
         unlink(dir.file("output.txt").c_str());
         if (symlink("input.txt", dir.file("output.txt").c_str()) != 0) giveUp("symlink failed");
       },
       1, kSameFile, kOtherText, kOtherText, kJustTheTwoFiles},
  };
  for (const NamesChangedCase& c : cases) expectNamesChangedAtThePrompt(c);
}

TEST_F(ProgramRun, OutputMadeAtThePromptIsTakenAsTheOldOne) {
  // None at the start: one made while the run waits for the key is what
  // the result replaces, and keeps its permissions, not those of a new one.
  write("input.txt", kTwoLines);
  ASSERT_EQ(chmod(file("input.txt").c_str(), 0644), 0);
  RunningProgram program(dir_.path(), StandardStreams());
  ASSERT_TRUE(program.waitForOutput("Insira a chave: "));
  EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"input.txt"});
  write("output.txt", kOldOutput);
  ASSERT_EQ(chmod(file("output.txt").c_str(), 0600), 0);
  const int old = open(file("output.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old, 0);
  program.send("12345\n");
  const ProcessResult result = program.finish();
  const std::string heldOpen = contentOf(old);
  close(old);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCompleted);
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
  EXPECT_EQ(heldOpen, kOldOutput) << "replaced, not written in place";
  EXPECT_EQ(permissionsOf(file("output.txt")), 0600u);
  EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
}

TEST_F(ProgramRun, OutputRenamedWhileTheFirstReadWaitsIsOpenedAgain) {
  // "input.txt" a pipe that sends nothing yet: the run waits in its first
  // read, after the key, while "output.txt" is renamed.
  struct Case {
    const char* name;
    const char* from;  // renamed to "to" while the read waits
    const char* to;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"mv output.txt guardado.txt",
       "output.txt",
       "guardado.txt",
       {"guardado.txt", "input.txt", "output.txt"}},
      {"output.txt saved over", "output.new", "output.txt", kJustTheTwoFiles},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("input.txt").c_str(), 0644), 0);
    writeFile(dir.file("output.txt"), kOldOutput);
    if (std::string(c.from) == "output.new") writeFile(dir.file("output.new"), "a new file");
    const int fifo = open(dir.file("input.txt").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    RunningProgram program(dir.path(), StandardStreams());
    ASSERT_TRUE(program.waitForOutput("Insira a chave: ")) << c.name;
    program.send("12345\n");
    ASSERT_TRUE(program.waitForOutput("Criptando...")) << c.name;
    if (!procOfProcessVisible(program.pid())) {
      close(fifo);
      GTEST_SKIP() << "needs root, to watch the program in /proc (it is not dumpable)";
    }
    // Past every check made before the read, whatever the machine's pace.
    ASSERT_TRUE(waitsInAPipeRead(program.pid())) << c.name << ": the first read does not wait";
    ASSERT_EQ(rename(dir.file(c.from).c_str(), dir.file(c.to).c_str()), 0) << c.name;
    ASSERT_EQ(::write(fifo, kTwoLines.data(), kTwoLines.size()),
              static_cast<ssize_t>(kTwoLines.size()));
    close(fifo);
    const ProcessResult result = program.finish();
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.out, kCompleted) << c.name;
    EXPECT_EQ(readFile(dir.file("output.txt")), kTwoLinesOut) << c.name;
    if (c.names.count("guardado.txt") != 0) {
      EXPECT_EQ(readFile(dir.file("guardado.txt")), kOldOutput) << c.name;
    }
    EXPECT_EQ(namesIn(dir.path()), c.names) << c.name;
  }
}

TEST_F(ProgramRun, TwoRunsAtOnceInOneFolderLeaveOneWholeResult) {
  // Both at the prompt, then both given a key at once: each writes a result
  // of its own, and "output.txt" is one of them, whole, never a mixture.
  const std::string text = randomTextOfSize(8 << 20, 5);
  write("input.txt", text);
  const std::string withFirst = transform(text, "12345");
  const std::string withSecond = transform(text, "98765");
  ASSERT_NE(withFirst, withSecond);
  for (int round = 0; round < 3; ++round) {
    write("output.txt", kOldOutput);
    RunningProgram first(dir_.path(), StandardStreams());
    RunningProgram second(dir_.path(), StandardStreams());
    ASSERT_TRUE(first.waitForOutput("Insira a chave: "));
    ASSERT_TRUE(second.waitForOutput("Insira a chave: "));
    first.send("12345\n");
    second.send("98765\n");
    EXPECT_EQ(first.finish().status, 0);
    EXPECT_EQ(second.finish().status, 0);
    const std::string output = read("output.txt");
    EXPECT_TRUE(output == withFirst || output == withSecond) << "round " << round;
    EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
  }
}

// The size of the new result that the program `pid` has open in `dir`
// (a file there other than the two), or -1 when it has none open.
long long newResultSize(pid_t pid, const std::string& dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  long long size = -1;
  for (const std::string& fd : namesIn(fds)) {
    char target[4096];
    const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string path(target, static_cast<std::size_t>(n));
    if (path.rfind(dir + "/", 0) != 0 || path == dir + "/input.txt" ||
        path == dir + "/output.txt") {
      continue;
    }
    struct stat status {};
    if (stat((fds + "/" + fd).c_str(), &status) == 0) size = status.st_size;
  }
  return size;
}

TEST_F(ProgramRun, RunEndedMidWayLeavesTheOldOutputWhole) {
  // Fed through a FIFO that is held open, the run waits part-way through
  // its result for more of "input.txt", where the signal reaches it.
  const std::string oldOutput = randomTextOfSize(8 << 20, 1);
  const std::string text = randomTextOfSize(4 << 20, 2);
  for (const char* refused : {"", "named"}) {
    for (int signalNumber : {SIGTERM, SIGKILL, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(strsignal(signalNumber)) + ", new files refused: " + refused);
      const TempDir dir;
      ASSERT_EQ(mkfifo(dir.file("input.txt").c_str(), 0644), 0);
      writeFile(dir.file("output.txt"), oldOutput);
      const int fifo = open(dir.file("input.txt").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      RunningProgram program(dir.path(), newFilesRefused(refused));
      program.send("12345\n");
      ASSERT_TRUE(program.waitForOutput("Criptando..."));
      if (!procOfProcessVisible(program.pid())) {
        close(fifo);
        GTEST_SKIP() << "needs root, to watch the program in /proc (it is not dumpable)";
      }
      if (::write(fifo, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        giveUp("write to the FIFO failed");
      }
      // Most of the text is through by now; the rest of a block may still
      // wait to be written.
      const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
      while (newResultSize(program.pid(), dir.path()) < (2 << 20) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_GE(newResultSize(program.pid(), dir.path()), 2 << 20) << "no result under way";
      const std::string pendingName =
          "output.txt.valdrin-" + std::to_string(program.pid()) + ".incompleto";
      kill(program.pid(), signalNumber);
      program.finish();
      close(fifo);
      EXPECT_EQ(program.endingSignal(), signalNumber);
      EXPECT_TRUE(readFile(dir.file("output.txt")) == oldOutput) << "the old output.txt changed";
      // Nothing can remove a named file after SIGKILL.
      std::set<std::string> left = kJustTheTwoFiles;
      if (signalNumber == SIGKILL && *refused != '\0') left.insert(pendingName);
      EXPECT_EQ(namesIn(dir.path()), left);
    }
  }
}

TEST_F(ProgramRun, FullDiskLeavesTheOldOutputWhole) {
  // A folder on a small file system of its own, "input.txt" a link to a
  // text too large for what is left of it.
  const std::string small = file("small");
  ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
  if (mount("valdrin-test", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no small tmpfs can be mounted here (it needs root): " << strerror(errno);
  }
  // Unmounted however the test ends, before its folder is removed.
  struct Unmount {
    std::string path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{small};
  const std::string oldOutput = randomTextOfSize(256 << 10, 3);
  write("text", randomTextOfSize(4 << 20, 4));
  writeFile(small + "/output.txt", oldOutput);
  ASSERT_EQ(symlink(file("text").c_str(), (small + "/input.txt").c_str()), 0);
  const ProcessResult result = runProgramIn(small, "12345\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kStoppedWorking);
  EXPECT_EQ(result.err, kWriteFailed);
  EXPECT_TRUE(readFile(small + "/output.txt") == oldOutput) << "the old output.txt changed";
  EXPECT_EQ(namesIn(small), kJustTheTwoFiles);
}

// A user other than the one the program runs as, who shares its folders;
// it need not exist: its names are made by root and given to it.
constexpr uid_t kOtherUser = 65533;

// The error of a run refused for a name of another user's in `folder`.
std::string refusedAsOthers(const std::string& folder, const char* name = "output.txt") {
  return missingFiles(folder, {{name, "pertence a outro utilizador."}});
}

// The error of a run refused for a file of more than one name in the
// shared `folder`, which another user may have given it.
std::string refusedForNames(const std::string& folder) {
  return missingFiles(
      folder, {{"output.txt", "tem mais de um nome, num directorio onde outros escrevem."}});
}

TEST_F(ProgramRun, NamesOfAnotherUserInASharedFolderAreNeverFollowedOrWritten) {
  // The user nobody runs the program in a folder that another user may
  // write; "output.txt" is that user's link to nobody's private file, its
  // pipe with a reader waiting, its empty file open to all, or a second
  // name of nobody's private file, which that user could make where the
  // system lets anyone link to a file of another's. Each is refused with
  // "output.txt" as it was, planted before the run or swapped in at the key
  // prompt for nobody's own "output.txt".
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  if (!userMayRunTheProgram(kNobodyId))
    GTEST_SKIP() << "the user nobody may not run " VALDRIN_PROGRAM;
  struct Folder {
    const char* name;
    mode_t mode;
    bool byAccessList;  // others may write it by an entry of its access list
  } folders[] = {{"folder 0777", 0777, false},
                 {"sticky folder 1777", 01777, false},
                 {"folder 0755 with an entry for another user", 0755, true}};
  enum class Planted { kLink, kFifo, kFile, kSecondName };
  const std::pair<const char*, Planted> kinds[] = {{"a link", Planted::kLink},
                                                   {"a pipe", Planted::kFifo},
                                                   {"a file", Planted::kFile},
                                                   {"a second name", Planted::kSecondName}};
  for (const Folder& folder : folders) {
    for (const auto& [kindName, kind] : kinds) {
      for (const bool atThePrompt : {false, true}) {
        SCOPED_TRACE(std::string(folder.name) + ", " + kindName +
                     (atThePrompt ? " swapped in at the prompt" : " there before the run"));
        const TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string home = dir.file("home");
        const std::string shared = dir.file("shared");
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        const std::string thesis = home + "/thesis.txt";
        writeFile(thesis, "nobody's thesis\n");
        for (const std::string& path : {home, thesis, shared}) {
          ASSERT_EQ(chown(path.c_str(), kNobodyId, kNobodyId), 0);
        }
        ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
        ASSERT_EQ(chmod(shared.c_str(), folder.mode), 0);
        if (folder.byAccessList) {
          const std::string list = aclValue({{1, 7, kNoId},
                                             {2, 7, kOtherUser},
                                             {4, 5, kNoId},
                                             {0x10, 7, kNoId},
                                             {0x20, 5, kNoId}});
          if (setxattr(shared.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) !=
              0) {
            std::printf("skipped \"%s\": no access lists here: %s\n", folder.name, strerror(errno));
            break;
          }
        }
        const std::string input = shared + "/input.txt";
        const std::string output = shared + "/output.txt";
        writeFile(input, kTwoLines);
        ASSERT_EQ(chown(input.c_str(), kNobodyId, kNobodyId), 0);
        ASSERT_EQ(chmod(input.c_str(), 0600), 0);
        int reader = -1;
        const auto plant = [&, kind = kind] {
          if (kind == Planted::kLink) {
            ASSERT_EQ(symlink(thesis.c_str(), output.c_str()), 0);
          } else if (kind == Planted::kFifo) {
            ASSERT_EQ(mkfifo(output.c_str(), 0666), 0);
            reader = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
          } else if (kind == Planted::kSecondName) {
            ASSERT_EQ(link(thesis.c_str(), output.c_str()), 0);
            return;
          } else {
            writeFile(output, "");
          }
          ASSERT_EQ(lchown(output.c_str(), kOtherUser, kOtherUser), 0);
          if (kind != Planted::kLink) {
            ASSERT_EQ(chmod(output.c_str(), 0666), 0);
          }
        };
        StandardStreams streams;
        streams.user = kNobodyId;
        streams.group = kNobodyId;
        ProcessResult result;
        if (atThePrompt) {
          writeFile(output, kOldOutput);
          ASSERT_EQ(chown(output.c_str(), kNobodyId, kNobodyId), 0);
          RunningProgram program(shared, streams);
          ASSERT_TRUE(program.waitForOutput("Insira a chave: "));
          ASSERT_EQ(rename(output.c_str(), (shared + "/moved.txt").c_str()), 0);
          plant();
          program.send("12345\n");
          result = program.finish();
          EXPECT_EQ(result.out, kStoppedWorking);
          EXPECT_EQ(readFile(shared + "/moved.txt"), kOldOutput);
        } else {
          plant();
          streams.input = "12345\n";
          result = runProgramIn(shared, streams);
          EXPECT_EQ(result.out, kPressEnter);
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  kind == Planted::kSecondName ? refusedForNames(shared) : refusedAsOthers(shared));
        EXPECT_EQ(readFile(thesis), "nobody's thesis\n");
        struct stat named {};
        ASSERT_EQ(lstat(output.c_str(), &named), 0);
        EXPECT_EQ(named.st_uid, kind == Planted::kSecondName ? kNobodyId : kOtherUser);
        if (kind == Planted::kFile) {
          EXPECT_EQ(named.st_size, 0);
        }
        if (reader >= 0) {
          char got[64];
          EXPECT_LE(::read(reader, got, sizeof got), 0) << "the pipe was written";
          close(reader);
        }
        std::set<std::string> names = {"input.txt", "output.txt"};
        if (atThePrompt) names.insert("moved.txt");
        EXPECT_EQ(namesIn(shared), names);
      }
    }
  }
}

TEST_F(ProgramRun, OwnNamesInASharedFolderAreUsedAsElsewhere) {
  // In a folder that others may write, the names of the user who runs the
  // program, and those of the folder's owner, are followed and written as
  // in any folder.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  if (!userMayRunTheProgram(kNobodyId))
    GTEST_SKIP() << "the user nobody may not run " VALDRIN_PROGRAM;
  struct Case {
    const char* name;
    uid_t folderOwner;
    uid_t nameOwner;
    bool link;  // "output.txt" a link to "kept.txt", or the file itself
  } cases[] = {
      {"the user's own link", kOtherUser, kNobodyId, true},
      {"the user's own file", kOtherUser, kNobodyId, false},
      {"a link of the folder's owner", kOtherUser, kOtherUser, true},
      {"a file of the folder's owner", kOtherUser, kOtherUser, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chown(dir.path().c_str(), c.folderOwner, c.folderOwner), 0);
    writeFile(dir.file("input.txt"), kTwoLines);
    const std::string written = dir.file(c.link ? "kept.txt" : "output.txt");
    writeFile(written, kOldOutput);
    ASSERT_EQ(chmod(written.c_str(), 0666), 0);
    ASSERT_EQ(chown(written.c_str(), c.nameOwner, c.nameOwner), 0);
    if (c.link) {
      ASSERT_EQ(symlink("kept.txt", dir.file("output.txt").c_str()), 0);
      ASSERT_EQ(lchown(dir.file("output.txt").c_str(), c.nameOwner, c.nameOwner), 0);
    }
    StandardStreams streams;
    streams.input = "12345\n";
    streams.user = kNobodyId;
    streams.group = kNobodyId;
    const ProcessResult result = runProgramIn(dir.path(), streams);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kCompleted);
    EXPECT_EQ(readFile(written), kTwoLinesOut);
    struct stat named {};
    ASSERT_EQ(lstat(dir.file("output.txt").c_str(), &named), 0);
    EXPECT_EQ(S_ISLNK(named.st_mode), c.link);
  }
}

TEST_F(ProgramRun, InputThatIsTheStandardInputIsRefusedBeforeTheKey) {
  struct Case {
    const char* name;
    bool link;  // "input.txt" a link to /dev/stdin, or standard input read from it
  } cases[] = {{"input.txt a link to /dev/stdin, key and text in one pipe", true},
               {"standard input read from input.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    writeFile(dir.file("output.txt"), kOldOutput);
    StandardStreams streams;
    if (c.link) {
      ASSERT_EQ(symlink("/dev/stdin", dir.file("input.txt").c_str()), 0);
      streams.input = "12345\n" + kTwoLines;
    } else {
      writeFile(dir.file("input.txt"), "12345\n" + kTwoLines);
      streams.inputFrom = dir.file("input.txt");
    }
    const ProcessResult result = runProgramIn(dir.path(), streams);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPressEnter);
    EXPECT_EQ(result.err, missingFiles(dir.path(), {{"input.txt", "e a entrada padrao."}}));
    EXPECT_EQ(readFile(dir.file("output.txt")), kOldOutput);
    EXPECT_EQ(namesIn(dir.path()), kJustTheTwoFiles);
  }
}

TEST_F(ProgramRun, NewOutputIsReadableByNoOneWhoCouldNotReadTheInput) {
  // "input.txt" 0640 of group 2001; the folder gives a new file its group
  // 3000 (setgid), or a default access list with an entry that lets the
  // user 65533 read. The user nobody is in neither group, so cannot give
  // the new file the input's group; root can.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files other groups";
  constexpr gid_t kInputGroup = 2001;
  constexpr gid_t kFolderGroup = 3000;
  struct Case {
    const char* name;
    bool asNobody;
    bool defaultList;
    mode_t expectedMode;
    gid_t expectedGroup;
  } cases[] = {
      {"setgid folder, run by root", false, false, 0640, kInputGroup},
      {"setgid folder, run by nobody", true, false, 0600, kFolderGroup},
      {"default access list naming another user", false, true, 0640, kInputGroup},
  };
  const bool nobodyMayRun = userMayRunTheProgram(kNobodyId);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asNobody && !nobodyMayRun) {
      std::printf("skipped \"%s\": the user nobody may not run the program\n", c.name);
      continue;
    }
    const TempDir dir;
    writeFile(dir.file("input.txt"), kTwoLines);
    const uid_t owner = c.asNobody ? kNobodyId : 0;
    ASSERT_EQ(chown(dir.file("input.txt").c_str(), owner, kInputGroup), 0);
    ASSERT_EQ(chmod(dir.file("input.txt").c_str(), 0640), 0);
    if (c.defaultList) {
      const std::string list = aclValue(
          {{1, 7, kNoId}, {2, 7, kOtherUser}, {4, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});
      if (setxattr(dir.path().c_str(), "system.posix_acl_default", list.data(), list.size(), 0) !=
          0) {
        std::printf("skipped \"%s\": no access lists here: %s\n", c.name, strerror(errno));
        continue;
      }
    } else {
      ASSERT_EQ(chown(dir.path().c_str(), owner, kFolderGroup), 0);
      ASSERT_EQ(chmod(dir.path().c_str(), 02775), 0);
    }
    StandardStreams streams;
    streams.input = "12345\n";
    if (c.asNobody) {
      streams.user = kNobodyId;
      streams.group = kNobodyId;
    }
    const mode_t before = umask(022);
    const ProcessResult result = runProgramIn(dir.path(), streams);
    umask(before);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(dir.file("output.txt")), kTwoLinesOut);
    struct stat made {};
    ASSERT_EQ(stat(dir.file("output.txt").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.expectedMode) << std::oct << (made.st_mode & 07777);
    EXPECT_EQ(made.st_gid, c.expectedGroup);
    std::string list;
    EXPECT_FALSE(attributeOf(dir.file("output.txt"), "system.posix_acl_access", list))
        << "an access list from the folder";
  }
}

// Whether the program under test was built with AddressSanitizer, which
// maps its memory at the start and cannot run under a limit on it.
constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// Makes "output.txt" in `dir` as a case says: the old output itself (the
// result replaces it) or a link to "kept.txt" holding it (written in
// place); returns the path of the file that holds the old output.
std::string oldOutputIn(const TempDir& dir, bool inPlace) {
  const std::string kept = dir.file(inPlace ? "kept.txt" : "output.txt");
  writeFile(kept, kOldOutput);
  if (inPlace && symlink("kept.txt", dir.file("output.txt").c_str()) != 0) giveUp("no link");
  return kept;
}

TEST_F(ProgramRun, FileSizeLimitGivesTheWriteError) {
  // As under "ulimit -f 100": writes past 100 KiB fail (EFBIG) rather than
  // end the process; the old output stays whole where it is replaced.
  const std::string text = randomTextOfSize(1200 * 1000, 5);
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "replaced");
    const TempDir dir;
    writeFile(dir.file("input.txt"), text);
    const std::string kept = oldOutputIn(dir, inPlace);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    RunningProgram program(dir.path(), StandardStreams());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    program.send("12345\n");
    const ProcessResult result = program.finish();
    EXPECT_EQ(program.endingSignal(), 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kStoppedWorking);
    EXPECT_EQ(result.err, kWriteFailed);
    if (!inPlace) {
      EXPECT_EQ(readFile(kept), kOldOutput);
    }
    EXPECT_EQ(namesIn(dir.path()).size(), inPlace ? 3u : 2u);
  }
}

// The size of the address space of the process `pid`, in bytes, from
// /proc; 0 when it cannot be read.
std::uint64_t addressSpaceOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  while (status >> name) {
    if (name == "VmSize:") {
      std::uint64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
    status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

TEST_F(ProgramRun, RunShortOfMemoryStopsWithAnErrorBeforeWriting) {
  // As under a low "ulimit -v": at the key prompt the program's address
  // space is limited to what it has and a little more, a little more in
  // each round. Each run either ends in order or stops with an error of
  // its own, status 1, the old output as it was; never an abort.
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under a memory limit";
  if (VALDRIN_UNDER_EMULATOR) {
    GTEST_SKIP() << "under the emulator, the memory limit binds the emulator, not the program";
  }
  const std::string text = randomTextOfSize(300 * 1000, 6);
  const std::string expected =
      literalOracleRun(text, makeKeystream(cipherKeyOfText("12345"))).output;
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "replaced");
    bool stoppedForMemory = false;
    bool ended = false;
    for (std::uint64_t more = 0; more <= (4u << 20) && !ended; more += 32 << 10) {
      SCOPED_TRACE("room " + std::to_string(more));
      const TempDir dir;
      writeFile(dir.file("input.txt"), text);
      const std::string kept = oldOutputIn(dir, inPlace);
      RunningProgram program(dir.path(), StandardStreams());
      ASSERT_TRUE(program.waitForOutput("Insira a chave: "));
      const std::uint64_t size = addressSpaceOf(program.pid());
      ASSERT_GT(size, 0u);
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = size + more;
      ASSERT_EQ(prlimit(program.pid(), RLIMIT_AS, &limit, nullptr), 0);
      program.send("12345\n");
      const ProcessResult result = program.finish();
      ASSERT_EQ(program.endingSignal(), 0) << result.err;
      if (result.status == 0) {
        ended = true;
        EXPECT_EQ(result.out, kCompleted);
        EXPECT_TRUE(readFile(dir.file("output.txt")) == expected);
        continue;
      }
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, kStoppedWorking);
      ASSERT_EQ(result.err, "Erro - Nao ha memoria suficiente para transformar o texto.\n");
      stoppedForMemory = true;
      EXPECT_EQ(readFile(kept), kOldOutput);
      EXPECT_EQ(namesIn(dir.path()).size(), inPlace ? 3u : 2u);
    }
    EXPECT_TRUE(stoppedForMemory) << "no limit stopped the run";
    EXPECT_TRUE(ended) << "no limit let the run end";
  }
}

TEST_F(ProgramRun, SignalThatDumpsCoreLeavesNone) {
  // With no limit on the size of a core file, SIGSEGV at the key prompt
  // (the key typed, not yet ended) and mid-way through a run.
  if (VALDRIN_UNDER_EMULATOR) {
    GTEST_SKIP() << "the emulator writes a core file of its own for the program it runs";
  }
  const std::string core = readFile("/proc/sys/kernel/core_pattern");
  if (core.rfind("core", 0) != 0 || core.find('/') != std::string::npos) {
    GTEST_SKIP() << "core files go elsewhere than the current folder here: " << core;
  }
  for (const bool midWay : {false, true}) {
    SCOPED_TRACE(midWay ? "mid-way" : "at the key prompt");
    const TempDir dir;
    writeFile(dir.file("output.txt"), kOldOutput);
    int fifo = -1;
    if (midWay) {
      ASSERT_EQ(mkfifo(dir.file("input.txt").c_str(), 0644), 0);
      fifo = open(dir.file("input.txt").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      ASSERT_EQ(::write(fifo, "plain text ", 11), 11);
    } else {
      writeFile(dir.file("input.txt"), kTwoLines);
    }
    RunningProgram program(dir.path(), StandardStreams());
    ASSERT_TRUE(program.waitForOutput("Insira a chave: "));
    struct rlimit unlimited {};
    unlimited.rlim_cur = unlimited.rlim_max = RLIM_INFINITY;
    ASSERT_EQ(prlimit(program.pid(), RLIMIT_CORE, &unlimited, nullptr), 0);
    program.send(midWay ? "98765\n" : "98765");
    if (midWay) {
      ASSERT_TRUE(program.waitForOutput("Criptando..."));
    }
    kill(program.pid(), SIGSEGV);
    program.finish();
    if (fifo >= 0) close(fifo);
    EXPECT_EQ(program.endingSignal(), SIGSEGV);
    EXPECT_EQ(namesIn(dir.path()), kJustTheTwoFiles);
    EXPECT_EQ(readFile(dir.file("output.txt")), kOldOutput);
  }
}

}  // namespace
