// The command line: how its arguments are read, and what the built program
// does with each form, where it must answer without touching any file.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/process_testing.h"

namespace {

const std::string kVersion =
    "Valdrin 2.0\nCopyright (c) 2026 the Valdrin developers, all rights reserved.\n";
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
      {{"input.txt"}, false, CommandAction::kRejectUnknown, "input.txt"},
      {{""}, false, CommandAction::kRejectUnknown, ""},
      {{"-"}, false, CommandAction::kRejectUnknown, "-"},
      {{"--"}, false, CommandAction::kRejectUnknown, "--"},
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
  for (const char* part : {"\"input.txt\"", "\"output.txt\"", "--help", "-h,", "--version", "-V,",
                           "/?", "Exit status", "\n  0  ", "\n  1  ", "\n  2  "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  for (char c : usage) {
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte < 127)) << "byte " << int(byte);
  }
}

// What the console streams of the program show for `text` written with
// bare line feeds.
std::string consoleText(const std::string& text) {
#ifdef _WIN32
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
#else
  return text;
#endif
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
      {{"input.txt"}, 2, "", unknown("input.txt")},
      {{"--verbose"}, 2, "", unknown("--verbose")},
      {{"-"}, 2, "", unknown("-")},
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

}  // namespace
