// The command line: how its arguments are read, and what the built program
// does with each form, where it must answer without touching any file.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "app/testing/process_testing.h"
#include "app/testing/texts_testing.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

// The version comes from the build, as the program's own does.
const std::string kVersion = std::string("Valdrin ") + VALDRIN_VERSION +
                             "\n"
                             "Copyright (c) 2026 the Valdrin developers, all rights reserved.\n"
                             "License BSD-2-Clause: <https://spdx.org/licenses/BSD-2-Clause.html>\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n";
const std::string kCannotWrite =
    "valdrin: nao foi possivel escrever na saida padrao / cannot write to standard output\n";
const std::string kHint = "Veja / see: valdrin --help\n";
const std::string kTooMany = "valdrin: argumentos a mais / too many arguments\n" + kHint;

std::string unknown(const std::string& argument) {
  return "valdrin: argumento desconhecido / unknown argument: \"" + argument + "\"\n" + kHint;
}

TEST(ParseCommandLine, EachFormGivesItsAction) {
  struct Case {
    std::vector<std::string> arguments;
    bool slashQuestionIsHelp;
    CommandAction action;
    std::string argument;
  };
  const Case cases[] = {
      {{}, false, CommandAction::kRun, ""},
      {{}, true, CommandAction::kRun, ""},
      {{"--help"}, false, CommandAction::kShowUsage, ""},
      {{"-h"}, false, CommandAction::kShowUsage, ""},
      {{"/?"}, true, CommandAction::kShowUsage, ""},
      {{"/?"}, false, CommandAction::kRejectUnknown, "/?"},
      {{"--version"}, true, CommandAction::kShowVersion, ""},
      {{"-V"}, false, CommandAction::kShowVersion, ""},
      {{"-v"}, false, CommandAction::kRejectUnknown, "-v"},
      {{"--HELP"}, false, CommandAction::kRejectUnknown, "--HELP"},
      {{"--help=x"}, false, CommandAction::kRejectUnknown, "--help=x"},
      // A file's name, as a file dropped on the program gives it.
      {{"input.txt"}, false, CommandAction::kRejectFileName, "input.txt"},
      {{"C:\\Users\\Ana\\Desktop\\carta.txt"},
       true,
       CommandAction::kRejectFileName,
       "C:\\Users\\Ana\\Desktop\\carta.txt"},
      {{"/home/ana/carta"}, false, CommandAction::kRejectFileName, "/home/ana/carta"},
      {{"notas/carta"}, true, CommandAction::kRejectFileName, "notas/carta"},
      {{"/x.txt"}, true, CommandAction::kRejectUnknown, "/x.txt"},
      {{"-x.txt"}, false, CommandAction::kRejectUnknown, "-x.txt"},
      {{"12345"}, false, CommandAction::kRejectUnknown, "12345"},
      {{""}, false, CommandAction::kRejectUnknown, ""},
      {{"-"}, false, CommandAction::kRejectUnknown, "-"},
      // "--" ends the options: alone it is the run, and what follows it is
      // no option.
      {{"--"}, false, CommandAction::kRun, ""},
      {{"--"}, true, CommandAction::kRun, ""},
      {{"--", "--help"}, false, CommandAction::kRejectUnknown, "--help"},
      {{"--", "input.txt"}, false, CommandAction::kRejectFileName, "input.txt"},
      {{"--", "--"}, false, CommandAction::kRejectUnknown, "--"},
      {{"--", "a", "b"}, false, CommandAction::kRejectExtra, ""},
      {{"--help", "--"}, false, CommandAction::kRejectExtra, ""},
      {{"---"}, false, CommandAction::kRejectUnknown, "---"},
      {{"--help", "--help"}, false, CommandAction::kRejectExtra, ""},
      {{"--version", "x"}, true, CommandAction::kRejectExtra, ""},
      {{"a", "b", "c"}, false, CommandAction::kRejectExtra, ""},
  };
  for (const Case& c : cases) {
    const CommandLine command = parseCommandLine(c.arguments, c.slashQuestionIsHelp);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(command.action, c.action) << shown;
    EXPECT_EQ(command.argument, c.argument) << shown;
  }
}

TEST(ArgumentsOf, DropsTheProgramName) {
  const char* argv[] = {"valdrin", "-h", "x y", nullptr};
  EXPECT_EQ(argumentsOf(3, argv), (std::vector<std::string>{"-h", "x y"}));
  EXPECT_EQ(argumentsOf(1, argv), std::vector<std::string>{});
  EXPECT_EQ(argumentsOf(0, nullptr), std::vector<std::string>{});
}

TEST(AnswerCommandLine, WritesEachAnswerToItsStream) {
  struct Case {
    CommandAction action;
    std::string argument;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {CommandAction::kShowVersion, "", 0, kVersion, ""},
      {CommandAction::kRejectUnknown, "--x", 2, "", unknown("--x")},
      {CommandAction::kRejectFileName, "C:\\carta.txt", 2, "", fileNameRejected("C:\\carta.txt")},
      {CommandAction::kRejectExtra, "", 2, "", kTooMany},
  };
  for (const Case& c : cases) {
    CommandLine command;
    command.action = c.action;
    command.argument = c.argument;
    std::ostringstream out, err;
    EXPECT_EQ(answerCommandLine(command, out, err), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST(AnswerCommandLine, UsageNamesTheFilesTheFormsAndTheStatuses) {
  std::ostringstream out, err;
  EXPECT_EQ(answerCommandLine({CommandAction::kShowUsage, ""}, out, err), 0);
  const std::string usage = out.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(usage.rfind("Uso: valdrin [-h | --help | -V | --version]\n"
                        "Usage: valdrin [-h | --help | -V | --version]\n",
                        0),
            0u);
  for (const char* part :
       {"\"input.txt\"", "\"output.txt\"", "--help", "-h,", "--version", "-V,", "/?", "Exit status",
        "\n  0  ", "\n  1  ", "\n  2  ", "nenhuma chave dada,", "no key given,",
        // What a user would not guess: each on a line of its own, in
        // both languages.
        "\nA chave nao aparece no ecra enquanto e escrita.\n",
        "\nThe key is not shown on the screen while it is typed.\n",
        "\nO resultado substitui o ficheiro \"output.txt\" por inteiro.\n",
        "\nThe result replaces the file \"output.txt\" whole.\n",
        "\nDepois de \"...concluido.\" pode vir um aviso sobre o resultado ou a "
        "chave.\n",
        "\nA warning about the result or the key may follow \"...concluido.\".\n"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  for (char c : usage) {
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte < 127)) << "byte " << int(byte);
  }
  // It ends with where to report bugs and where the project lives.
  const std::string home = VALDRIN_HOMEPAGE;
  EXPECT_EQ(home.rfind("https://", 0), 0u) << home;
  const std::string ending =
      "\n\nComunicar erros / Report bugs: maintainers@valdrin.org\n"
      "Pagina do projecto / Home page: " +
      home + "\n";
  ASSERT_GE(usage.size(), ending.size());
  EXPECT_EQ(usage.substr(usage.size() - ending.size()), ending);
}

// A stream buffer that takes `room` bytes and fails on every byte after
// them; with `failFlush`, its flush fails too, as that of a full device
// does once the buffered text is handed on.
class FullBuffer : public std::streambuf {
 public:
  FullBuffer(std::size_t room, bool failFlush) : room_(room), failFlush_(failFlush) {}
  const std::string& taken() const { return taken_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (taken_.size() >= room_) return traits_type::eof();
    taken_ += traits_type::to_char_type(c);
    return c;
  }
  int sync() override { return failFlush_ ? -1 : 0; }

 private:
  std::size_t room_;
  bool failFlush_;
  std::string taken_;
};

TEST(AnswerCommandLine, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
  struct Case {
    CommandAction action;
    std::size_t room;
    bool failFlush;
    int status;
  };
  const Case cases[] = {
      // Nothing goes out at all.
      {CommandAction::kShowUsage, 0, false, 1},
      {CommandAction::kShowVersion, 0, false, 1},
      // The first line goes out, the rest does not.
      {CommandAction::kShowUsage, 10, false, 1},
      {CommandAction::kShowVersion, 12, false, 1},
      // Every byte is taken, but handing them on fails.
      {CommandAction::kShowUsage, 100000, true, 1},
      {CommandAction::kShowVersion, 100000, true, 1},
      // Room for everything and a flush that works: the usual answer.
      {CommandAction::kShowUsage, 100000, false, 0},
      {CommandAction::kShowVersion, 100000, false, 0},
  };
  for (const Case& c : cases) {
    const std::string shown =
        (c.action == CommandAction::kShowUsage ? "usage, room " : "version, room ") +
        std::to_string(c.room) + (c.failFlush ? ", failing flush" : "");
    FullBuffer buffer(c.room, c.failFlush);
    std::ostream out(&buffer);
    std::ostringstream err;
    EXPECT_EQ(answerCommandLine({c.action, ""}, out, err), c.status) << shown;
    EXPECT_EQ(err.str(), c.status == 0 ? "" : kCannotWrite) << shown;
    if (c.status == 0 && c.action == CommandAction::kShowVersion) {
      EXPECT_EQ(buffer.taken(), kVersion) << shown;
    }
  }
}

// The names and bytes of every file in `dir`.
std::vector<std::pair<std::string, std::string>> filesIn(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CommandLineRun, EachFormAnswersAndLeavesTheFolderAsItWas) {
  std::string usage;
  {
    std::ostringstream out, err;
    answerCommandLine({CommandAction::kShowUsage, ""}, out, err);
    usage = out.str();
  }
#ifdef _WIN32
  const bool slashQuestionIsHelp = true;
#else
  const bool slashQuestionIsHelp = false;
#endif
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, kVersion, ""},
      {{"-V"}, 0, kVersion, ""},
      {{"/?"},
       slashQuestionIsHelp ? 0 : 2,
       slashQuestionIsHelp ? usage : "",
       slashQuestionIsHelp ? "" : unknown("/?")},
      {{"input.txt"}, 2, "", fileNameRejected("input.txt")},
      {{"--verbose"}, 2, "", unknown("--verbose")},
      {{"-"}, 2, "", unknown("-")},
      {{"--", "--help"}, 2, "", unknown("--help")},
      {{"two words"}, 2, "", unknown("two words")},
      {{"--help", "--version"}, 2, "", kTooMany},
      {{"12345", "x"}, 2, "", kTooMany},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.arguments);
    // Once with both files present and holding text, once in an empty
    // folder, where nothing may be created.
    TempDir full;
    writeFile(full.file("input.txt"), "ab  cd\nef\n");
    writeFile(full.file("output.txt"), "an earlier result");
    const auto before = filesIn(full.path());
    TempDir empty;
    for (const std::string& dir : {full.path(), empty.path()}) {
      // A key on standard input, which a run of the dialogue would take.
      const ProcessResult result = runProgramIn(dir, "12345\n\n", c.arguments);
      EXPECT_EQ(result.status, c.status) << shown;
      EXPECT_EQ(result.out, consoleText(c.out)) << shown;
      EXPECT_EQ(result.err, consoleText(c.err)) << shown;
    }
    EXPECT_EQ(filesIn(full.path()), before) << shown;
    EXPECT_TRUE(filesIn(empty.path()).empty()) << shown;
  }
}

#ifndef _WIN32
// The built program with its standard output on a full device, where every
// write fails: the answers that go to standard output must say so.
TEST(CommandLineRun, AnswerIntoAFullDeviceEndsWithStatusOne) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  struct Case {
    std::string argument;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"--help", 1, kCannotWrite},
      {"-h", 1, kCannotWrite},
      {"--version", 1, kCannotWrite},
      {"-V", 1, kCannotWrite},
      // A refusal goes to standard error alone, which still works.
      {"--bogus", 2, unknown("--bogus")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string command = "cd '" + dir.path() + "' && '" + VALDRIN_PROGRAM + "' " +
                                c.argument + " </dev/null >/dev/full 2>err.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.argument;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.argument;
    EXPECT_EQ(readFile(dir.file("err.txt")), c.err) << c.argument;
    // No file but the one the shell made for standard error.
    const auto files = filesIn(dir.path());
    ASSERT_EQ(files.size(), 1u) << c.argument;
    EXPECT_EQ(files[0].first, "err.txt") << c.argument;
  }
}

// The same with standard output closed: nothing can be written there.
TEST(CommandLineRun, AnswerIntoAClosedStandardOutputEndsWithStatusOne) {
  for (const char* argument : {"--help", "--version"}) {
    TempDir dir;
    const std::string command = "cd '" + dir.path() + "' && '" + VALDRIN_PROGRAM + "' " + argument +
                                " </dev/null >&- 2>err.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << argument;
    EXPECT_EQ(WEXITSTATUS(raw), 1) << argument;
    EXPECT_EQ(readFile(dir.file("err.txt")), kCannotWrite) << argument;
  }
}
#endif

}  // namespace
