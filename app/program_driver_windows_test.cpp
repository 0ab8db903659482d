// Runs the built valdrin.exe in a fresh folder, with its standard streams
// in files, and checks what the text mode of Windows does to the files
// (CR LF is read as a line feed, reading ends at byte 26, and each line
// feed written is stored as CR LF), and how the result takes the place of
// "output.txt": whole or not at all, keeping what the file was.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/testing/names_changed_testing.h"
#include "app/testing/process_testing.h"
#include "app/testing/running_program_testing.h"
#include "app/testing/texts_testing.h"

namespace {

// How the system tells the file at `path` apart from others (volume and
// file index); empty when it cannot be opened.
std::string identityOf(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return "";
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
         ":" + std::to_string(info.nFileIndexLow) + " links " + std::to_string(info.nNumberOfLinks);
}

// The access rules (DACL) of the file at `path`, in the system's text
// form; empty when they cannot be read.
std::string accessRulesOf(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  DWORD size = 0;
  GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> rules(size == 0 ? 1 : size);
  std::string text;
  LPSTR converted = nullptr;
  if (size > 0 &&
      GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, rules.data(), size, &size) &&
      ConvertSecurityDescriptorToStringSecurityDescriptorA(
          rules.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &converted, nullptr)) {
    text = converted;
    LocalFree(converted);
  }
  CloseHandle(file);
  return text;
}

// Gives the file at `path` the access rules `rules` (a DACL in the
// system's text form) as they are.
void setAccessRules(const std::string& path, const std::string& rules) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(rules.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    giveUp("bad access rules " + rules);
  }
  const HANDLE file =
      CreateFileA(path.c_str(), WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const bool set = file != INVALID_HANDLE_VALUE &&
                   SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  LocalFree(descriptor);
  if (!set) giveUp("cannot set the access rules of " + path);
}

// The user that this process runs as, in the system's text form of a SID.
std::string currentUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) giveUp("no process token");
  unsigned char buffer[256];
  DWORD size = 0;
  std::string text;
  LPSTR converted = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &converted)) {
    text = converted;
    LocalFree(converted);
  }
  CloseHandle(token);
  if (text.empty()) giveUp("no user of the process");
  return text;
}

// Left out of random texts: byte 26 would end the reading of them here.
const std::string kEndsReading = "\x1A";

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
    EXPECT_EQ(result.err, consoleText(warning));
    // The pause prompt after the completion text is the command
    // interpreter's own.
    EXPECT_EQ(result.out.substr(0, consoleText(kFinished).size()), consoleText(kFinished));
    EXPECT_GT(result.out.size(), consoleText(kFinished).size()) << "the pause shows a prompt";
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
    std::string warning;
  } cases[] = {
      {"0107", std::string("\r\n "), kNotRestorable},  // 'a' ^ 107 is a line feed: CR LF
      {"0108", std::string("\r "), kNotRestorable},    // 13 alone stays as it is
      {"0123", std::string("\x1A "), kEndsOnWindows},  // 26 too, though it ends reading
      {"097", std::string("\0 ", 2), ""},              // and 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform("a", c.key, c.warning), c.stored) << "key " << c.key;
  }
}

TEST_F(WindowsRun, FirstWarningTellsWhiteSpaceFromByte26) {
  for (const SeparatorCase& c : kSeparatorCases) {
    SCOPED_TRACE(c.name);
    transform(c.text, c.key, c.warning ? *c.warning : "");
  }
}

TEST_F(WindowsRun, KeysOfWhichAPartCountsForNothingOrDependsOnTheCharacterSetAreWarned) {
  writeFile(file("input.txt"), kTwoLines);
  for (const KeyWarningCase& c : kKeyWarningCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = runProgramIn(dir_.path(), std::string(c.line) + "\n");
    EXPECT_EQ(result.status, 0);
    const std::string warnings = consoleText(keyWarningsOf(c, false));
    ASSERT_GE(result.err.size(), warnings.size());
    const std::string before = result.err.substr(0, result.err.size() - warnings.size());
    EXPECT_EQ(result.err.substr(before.size()), warnings);
    EXPECT_EQ(before.find("chave so contam"), std::string::npos);
    EXPECT_EQ(before.find("acentos"), std::string::npos);
    for (const std::string& part : {std::string(c.line), std::string(c.line).substr(1)}) {
      if (part.size() >= 3) {
        EXPECT_EQ(result.out.find(part), std::string::npos);
        EXPECT_EQ(result.err.find(part), std::string::npos);
      }
    }
  }
}

TEST_F(WindowsRun, InputEndedBeforeAKeyWritesNothing) {
  for (const char* input : {"", "\r\n\r\n  \t"}) {
    writeFile(file("input.txt"), kTwoLines);
    writeFile(file("output.txt"), kOldOutput);
    const ProcessResult result = runProgramIn(dir_.path(), input);
    EXPECT_EQ(result.status, 1) << '"' << input << '"';
    EXPECT_EQ(result.out, consoleText(kIntroduction + "\n" + kPressEnter)) << '"' << input << '"';
    EXPECT_EQ(result.err, consoleText(kNoKey)) << '"' << input << '"';
    EXPECT_EQ(read("output.txt"), kOldOutput) << '"' << input << '"';
  }
}

TEST_F(WindowsRun, KeysThatHideLittleAreWarned) {
  // Span 1, key byte 0: the key bytes 0, 0, 1, 1 leave the letters letters.
  EXPECT_EQ(transform("Ola, mundo", "10000", kWeakKey), "Ol`- muoeo ");
  // Key byte 252: no warning (transform expects none).
  transform("Ola, mundo", "12345");
}

TEST_F(WindowsRun, DoubleDashAloneRunsAsNoArgumentDoes) {
  writeFile(file("input.txt"), kTwoLines);
  StandardStreams streams;
  streams.input = "12345\n";
  streams.arguments = {"--"};
  const ProcessResult result = runProgramIn(dir_.path(), streams);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
}

// The current folder as the program names it.
std::string folderAsNamed(const std::string& dir) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(dir.c_str(), sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full, length) : dir;
}

TEST_F(WindowsRun, EachFileThatCannotBeOpenedIsNamedWithWhyAndNoOutputIsMade) {
  // A read-only "output.txt" is not among them: Wine, run as root here,
  // lets it be written.
  struct Case {
    const char* name;
    void (*setUp)(const TempDir& dir);
    std::vector<std::pair<const char*, const char*>> reasons;
  };
  // Where the extensions are hidden, a text saved as "input.txt" is
  // "input.txt.txt".
  const std::string inputDoubled = doubledExtension("input.txt");
  const std::string outputDoubled = doubledExtension("output.txt");
  const Case cases[] = {
      {"both missing", [](const TempDir&) {}, {{"input.txt", "nao existe."}}},
      {"input.txt missing beside input.txt.txt",
       [](const TempDir& dir) { writeFile(dir.file("input.txt.txt"), kTwoLines); },
       {{"input.txt", inputDoubled.c_str()}}},
      {"both missing beside input.txt.txt and output.txt.txt",
       [](const TempDir& dir) {
         writeFile(dir.file("input.txt.txt"), kTwoLines);
         writeFile(dir.file("output.txt.txt"), kOldOutput);
       },
       {{"input.txt", inputDoubled.c_str()}, {"output.txt", outputDoubled.c_str()}}},
      {"input.txt missing, output.txt there",
       [](const TempDir& dir) { writeFile(dir.file("output.txt"), kOldOutput); },
       {{"input.txt", "nao existe."}}},
      {"input.txt a folder",
       [](const TempDir& dir) {
         writeFile(dir.file("output.txt"), kOldOutput);
         CreateDirectoryA(dir.file("input.txt").c_str(), nullptr);
       },
       {{"input.txt", "e um directorio."}}},
      {"output.txt a folder",
       [](const TempDir& dir) {
         writeFile(dir.file("input.txt"), kTwoLines);
         CreateDirectoryA(dir.file("output.txt").c_str(), nullptr);
       },
       {{"output.txt", "e um directorio."}}},
      {"input.txt missing, output.txt a folder",
       [](const TempDir& dir) { CreateDirectoryA(dir.file("output.txt").c_str(), nullptr); },
       {{"input.txt", "nao existe."}, {"output.txt", "e um directorio."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    c.setUp(dir);
    const std::set<std::string> names = namesIn(dir.path());
    const std::string output = readFile(dir.file("output.txt"));
    const ProcessResult result = runProgramIn(dir.path(), "12345\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, consoleText(kPressEnter));
    EXPECT_EQ(result.err, consoleText(missingFiles(folderAsNamed(dir.path()), c.reasons)));
    EXPECT_EQ(namesIn(dir.path()), names);
    EXPECT_EQ(readFile(dir.file("output.txt")), output);
    RemoveDirectoryA(dir.file("input.txt").c_str());
    RemoveDirectoryA(dir.file("output.txt").c_str());
  }
}

TEST_F(WindowsRun, InputThatIsTheStandardInputIsRefusedBeforeTheKey) {
  writeFile(file("input.txt"), "12345\r\n" + kTwoLines);
  writeFile(file("output.txt"), kOldOutput);
  StandardStreams streams;
  streams.inputFrom = file("input.txt");
  const ProcessResult result = runProgramIn(dir_.path(), streams);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, consoleText(kPressEnter));
  EXPECT_EQ(result.err, consoleText(missingFiles(folderAsNamed(dir_.path()),
                                                 {{"input.txt", "e a entrada padrao."}})));
  EXPECT_EQ(read("output.txt"), kOldOutput);
  EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
}

TEST_F(WindowsRun, RunEndedAtThePromptWithNoOutputLeavesNone) {
  writeFile(file("input.txt"), kTwoLines);
  RunningProgram program(dir_.path(), StandardStreams());
  ASSERT_TRUE(program.waitForOutput("Insira a chave: "));
  program.terminate();
  program.finish();
  EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"input.txt"});
}

TEST_F(WindowsRun, ResultWithNoOldOutputTakesTheName) {
  writeFile(file("input.txt"), kTwoLines);
  const ProcessResult result = runProgramIn(dir_.path(), "12345\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
  EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
}

TEST_F(WindowsRun, SameFileUnderBothNamesIsLeftUntouched) {
  writeFile(file("input.txt"), kTwoLines);
  ASSERT_TRUE(CreateHardLinkA(file("output.txt").c_str(), file("input.txt").c_str(), nullptr));
  const ProcessResult result = runProgramIn(dir_.path(), "12345\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, consoleText(kPressEnter));
  EXPECT_EQ(result.err,
            consoleText("Erro - \"input.txt\" e \"output.txt\" sao o mesmo ficheiro.\n"));
  EXPECT_EQ(read("input.txt"), kTwoLines);
}

TEST_F(WindowsRun, MissingStandardHandlesAreNeverTheFiles) {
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
    // Without standard input the key reads as ended before a key: no
    // result.
    EXPECT_EQ(result.status, c.input ? 1 : 0) << what << result.err;
    EXPECT_EQ(read("output.txt"), c.input ? "old" : kTwoLinesOut) << what;
    EXPECT_EQ(result.err, c.input ? consoleText(kNoKey) : "") << what;
    EXPECT_EQ(read("input.txt"), kTwoLines) << what;
    if (c.output) {
      EXPECT_EQ(result.out, "") << what;
    }
  }
}

TEST_F(WindowsRun, FinishedRunReplacesOutputInOneStepAndLeavesNoOtherFile) {
  struct Case {
    const char* name;
    std::string oldOutput;
    DWORD attributes;  // of the old "output.txt", to be kept
  } cases[] = {
      {"a short old output.txt", kOldOutput, FILE_ATTRIBUTE_ARCHIVE},
      {"a long old output.txt", randomTextOfSize(3 << 20, 7, kEndsReading), FILE_ATTRIBUTE_ARCHIVE},
      {"a hidden old output.txt", kOldOutput, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
  };
  for (const Case& c : cases) {
    SetFileAttributesA(file("output.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    writeFile(file("input.txt"), kTwoLines);
    writeFile(file("output.txt"), c.oldOutput);
    ASSERT_TRUE(SetFileAttributesA(file("output.txt").c_str(), c.attributes)) << c.name;
    const std::string before = identityOf(file("output.txt"));
    const ProcessResult result = runProgramIn(dir_.path(), "12345\n");
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(read("output.txt"), kTwoLinesOut) << c.name;
    // A new file in its place, never the old one emptied and written.
    EXPECT_NE(identityOf(file("output.txt")), before) << c.name;
    EXPECT_EQ(GetFileAttributesA(file("output.txt").c_str()) &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              c.attributes)
        << c.name;
    EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles) << c.name;
  }
  SetFileAttributesA(file("output.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsRun, OutputKeepsItsAccessRulesAndANewOneTakesTheInputs) {
  const std::string user = currentUser();
  // Only the user may read and write; the system's own form of the rules
  // may differ from this text, so the expectation is read back from a file
  // that was given them.
  const std::string privateRules = "D:(A;;FA;;;" + user + ")";
  struct Case {
    const char* name;
    bool privateInput;
    bool oldOutput;  // whether there is one, and then with private rules
  } cases[] = {
      {"existing private output.txt, open input.txt", false, true},
      {"new output.txt, private input.txt", true, false},
  };
  for (const Case& c : cases) {
    DeleteFileA(file("output.txt").c_str());
    DeleteFileA(file("input.txt").c_str());
    writeFile(file("input.txt"), kTwoLines);
    const std::string openRules = accessRulesOf(file("input.txt"));
    if (c.privateInput) setAccessRules(file("input.txt"), privateRules);
    if (c.oldOutput) {
      writeFile(file("output.txt"), kOldOutput);
      setAccessRules(file("output.txt"), privateRules);
    }
    const std::string expected =
        c.oldOutput ? accessRulesOf(file("output.txt")) : accessRulesOf(file("input.txt"));
    ASSERT_NE(expected, openRules) << c.name << ": the rules could not be made private";
    const ProcessResult result = runProgramIn(dir_.path(), "12345\n");
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(read("output.txt"), kTwoLinesOut) << c.name;
    EXPECT_EQ(accessRulesOf(file("output.txt")), expected) << c.name;
  }
}

// Runs the program in a folder where "output.txt" is one more name of
// "kept.txt", which holds the old text, made by `makeName`: both names
// show the result, written through into the one file.
void expectWrittenThrough(const std::function<bool(const TempDir& dir)>& makeName) {
  const TempDir dir;
  writeFile(dir.file("input.txt"), kTwoLines);
  writeFile(dir.file("kept.txt"), kOldOutput);
  ASSERT_TRUE(makeName(dir));
  const std::string before = identityOf(dir.file("output.txt"));
  const ProcessResult result = runProgramIn(dir.path(), "12345\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir.file("kept.txt")), kTwoLinesOut);
  EXPECT_EQ(readFile(dir.file("output.txt")), kTwoLinesOut);
  EXPECT_EQ(identityOf(dir.file("output.txt")), before);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"input.txt", "kept.txt", "output.txt"}));
}

TEST_F(WindowsRun, SecondHardLinkOfOutputIsWrittenThrough) {
  expectWrittenThrough([](const TempDir& dir) {
    return CreateHardLinkA(dir.file("output.txt").c_str(), dir.file("kept.txt").c_str(), nullptr) !=
           0;
  });
}

TEST_F(WindowsRun, SymbolicLinkOfOutputIsWrittenThrough) {
  {
    // Wine answers yes and makes nothing, and Windows makes one only with
    // the privilege for it or in developer mode.
    const TempDir probe;
    const std::string link = probe.file("link");
    const DWORD made =
        CreateSymbolicLinkA(link.c_str(), "kept.txt", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
            ? GetFileAttributesA(link.c_str())
            : INVALID_FILE_ATTRIBUTES;
    if (made == INVALID_FILE_ATTRIBUTES || (made & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      GTEST_SKIP() << "this system makes no symbolic links here";
    }
  }
  expectWrittenThrough([](const TempDir& dir) {
    return CreateSymbolicLinkA(dir.file("output.txt").c_str(), "kept.txt",
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
  });
}

TEST_F(WindowsRun, StandardStreamsIntoEitherFileAreRefused) {
  for (const StreamsIntoFiles& c : kStreamsIntoFiles) {
    writeFile(file("input.txt"), kTwoLines);
    writeFile(file("output.txt"), kOldOutput);
    StandardStreams streams;
    streams.input = "12345\n";
    if (*c.outputTo != '\0') streams.outputTo = file(c.outputTo);
    if (*c.errorTo != '\0') streams.errorTo = file(c.errorTo);
    const ProcessResult result = runProgramIn(dir_.path(), streams);
    EXPECT_EQ(result.status, 1) << c.name;
    const std::string out = *c.errorTo != '\0' ? kStreamOnFile + kPressEnter : kPressEnter;
    EXPECT_EQ(result.out, *c.outputTo != '\0' ? "" : consoleText(out)) << c.name;
    EXPECT_EQ(result.err, *c.errorTo != '\0' ? "" : consoleText(kStreamOnFile)) << c.name;
    // Opened for appending, so that nothing but the program's own writes
    // could change them.
    EXPECT_EQ(read("input.txt"), kTwoLines) << c.name;
    EXPECT_EQ(read("output.txt"), kOldOutput) << c.name;
    EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles) << c.name;
  }
}

TEST_F(WindowsRun, NamesChangedAtThePromptAreOpenedAgain) {
  // The files are open in the program at the prompt, so that Windows
  // renames them but replaces neither. (A removed "input.txt" keeps its
  // name under Wine as long as it is open, and Wine does not tell that it
  // is removed.)
  const auto moved = [](const TempDir& dir, const char* from, const char* to) {
    if (!MoveFileA(dir.file(from).c_str(), dir.file(to).c_str())) giveUp("rename failed");
  };
  const NamesChangedCase cases[] = {
      {"input.txt saved anew, the old one kept aside",
       [&](const TempDir& dir) {
         moved(dir, "input.txt", "input.bak");
         writeFile(dir.file("input.txt"), kTwoLines);
       },
       0,
       "",
       kTwoLines,
       kTwoLinesOut,
       {"input.bak", "input.txt", "output.txt"}},
      {"output.txt moved to input.txt, the old input.txt aside",
       [&](const TempDir& dir) {
         moved(dir, "input.txt", "antigo.txt");
         moved(dir, "output.txt", "input.txt");
       },
       0,
       "",
       // The enciphered text of the old output.txt, deciphered.
       kTwoLinesOut,
       "ab cd ef ",
       {"antigo.txt", "input.txt", "output.txt"},
       kTwoLinesOut},
      {"output.txt moved to guardado.txt",
       [&](const TempDir& dir) { moved(dir, "output.txt", "guardado.txt"); },
       0,
       "",
       kOtherText,
       kOtherTextOut,
       {"guardado.txt", "input.txt", "output.txt"}},
      {"output.txt saved anew",
       [&](const TempDir& dir) {
         moved(dir, "output.txt", "output.bak");
         writeFile(dir.file("output.txt"), "a new file");
       },
       0,
       "",
       kOtherText,
       kOtherTextOut,
       {"input.txt", "output.bak", "output.txt"}},
  };
  for (const NamesChangedCase& c : cases) expectNamesChangedAtThePrompt(c);
}

TEST_F(WindowsRun, TwoRunsAtOnceNeverMixTheirResults) {
  writeFile(file("input.txt"), kTwoLines);
  writeFile(file("output.txt"), kOldOutput);
  RunningProgram first(dir_.path(), StandardStreams());
  ASSERT_TRUE(first.waitForOutput("Insira a chave: "));
  RunningProgram second(dir_.path(), StandardStreams());
  ASSERT_TRUE(second.waitForOutput("Insira a chave: "));
  // Windows renames over no file that is open, and the second run holds
  // "output.txt" open at its prompt: the first result cannot take its
  // place, and goes, leaving the old one whole.
  first.send("12345\n");
  const ProcessResult stopped = first.finish();
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.err, consoleText(kWriteFailed));
  EXPECT_EQ(read("output.txt"), kOldOutput);
  EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
  second.send("12345\n");
  const ProcessResult done = second.finish();
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(read("output.txt"), kTwoLinesOut);
  EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
}

// The size of the new result under way in `dir` (a file there other than
// the two), or -1 when there is none.
long long newResultSize(const std::string& dir) {
  for (const std::string& name : namesIn(dir)) {
    if (name == "input.txt" || name == "output.txt") continue;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA((dir + "\\" + name).c_str(), GetFileExInfoStandard, &data)) {
      continue;
    }
    return static_cast<long long>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) |
                                  data.nFileSizeLow);
  }
  return -1;
}

TEST_F(WindowsRun, RunEndedMidWayLeavesTheOldOutputWhole) {
  // Ended outright, as a process that is killed, or whose console is
  // closed, is ended: nothing of the program runs any more, and what it
  // left must take care of itself.
  const std::string oldOutput = randomTextOfSize(4 << 20, 1, kEndsReading);
  writeFile(file("input.txt"), randomTextOfSize(96 << 20, 2, kEndsReading));
  writeFile(file("output.txt"), oldOutput);
  RunningProgram program(dir_.path(), StandardStreams());
  program.send("12345\n");
  ASSERT_TRUE(program.waitForOutput("Criptando..."));
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (newResultSize(dir_.path()) < (1 << 20) && program.running() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(program.running()) << "the run ended before it could be ended mid-way";
  ASSERT_GE(newResultSize(dir_.path()), 1 << 20) << "no result under way";
  program.terminate();
  program.finish();
  EXPECT_TRUE(read("output.txt") == oldOutput) << "the old output.txt changed";
  EXPECT_EQ(namesIn(dir_.path()), kJustTheTwoFiles);
}

}  // namespace
