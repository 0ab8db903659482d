// What the arguments of the command line ask for, and the answers that the
// program gives to them without opening any file.

#ifndef VALDRIN_APP_COMMAND_LINE_H_
#define VALDRIN_APP_COMMAND_LINE_H_

#include <ostream>
#include <string>
#include <vector>

// What the program is to do for the command line that it was given.
enum class CommandAction {
  kRun,             // no argument, or "--" alone: the dialogue over the files
  kShowUsage,       // "--help" or "-h" (and "/?" where that is the custom)
  kShowVersion,     // "--version" or "-V"
  kRejectUnknown,   // an argument that is none of the above
  kRejectFileName,  // one that reads as the name of a file (one dropped on the program)
  kRejectExtra,     // more than one argument
};

// The outcome of reading the command line.
struct CommandLine {
  CommandAction action = CommandAction::kRun;
  std::string argument;  // the argument rejected by kRejectUnknown or kRejectFileName, else empty
};

// Reads `arguments`, the command line without the program's own name. Takes
// "/?" for a request of the usage only when `slashQuestionIsHelp` is true, as
// on Windows. A first argument "--" ends the options: alone it asks for the
// run, and an argument after it is rejected as unknown, even one that names
// an option ("-- --help"). An argument rejected that does not start as an
// option does ("-", or "/" where that is the custom) and holds a ".", "/"
// or "\\" reads as a file's name: kRejectFileName. Looks at nothing but its
// parameters.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, bool slashQuestionIsHelp);

// The arguments of `main`, without the program's name; `argv` holds `argc`
// strings, and is empty or null when `argc` is 0 or less.
std::vector<std::string> argumentsOf(int argc, const char* const* argv);

// The program's version, as the build sets it once for the whole program.
const char* programVersion();

// The one-line ownership notice that the banner and the version show: the
// copyright line of LICENSE, which the build takes from there.
const char* ownershipNotice();

// Answers a command line whose action is not kRun: writes the usage or the
// version to `out` and flushes it, or the error line and a hint at the
// usage to `err`. Returns the exit status: 0 for the usage and the version,
// 1 when they could not be written whole to `out` (a message then goes to
// `err`), 2 for a rejected command line.
int answerCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err);

#endif  // VALDRIN_APP_COMMAND_LINE_H_
