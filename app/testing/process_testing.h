// Helpers for the tests that run the built program as a user would.

#ifndef VALDRIN_APP_TESTING_PROCESS_TESTING_H_
#define VALDRIN_APP_TESTING_PROCESS_TESTING_H_

#include <chrono>
#include <set>
#include <string>
#include <vector>

// How long a test waits for the program to show a text, to stop, to end,
// or to reach any other point of a run: far past what any step takes on a
// loaded machine, under a sanitizer or under Wine, so that only a program
// that never gets there fails. The one limit of every such wait.
inline constexpr std::chrono::seconds kWaitLimit{60};

// A fresh, empty folder that is removed with everything in it on
// destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The full path of `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `bytes` to the file at `path`, replacing what it held.
void writeFile(const std::string& path, const std::string& bytes);

// Returns every byte of the file at `path`; empty when it cannot be read.
std::string readFile(const std::string& path);

// The names in the folder `dir` (none when it cannot be read).
std::set<std::string> namesIn(const std::string& dir);

// What a folder holds after a run that leaves no other file.
inline const std::set<std::string> kJustTheTwoFiles = {"input.txt", "output.txt"};

// `size` bytes (or one more) of random text from `seed`: words of every
// byte value but those in `leftOut`, a space after one in eight.
std::string randomTextOfSize(std::size_t size, unsigned seed, const std::string& leftOut = "");

// What a finished run of the program left behind.
struct ProcessResult {
  std::string out;          // every byte written to standard output
  std::string err;          // every byte written to standard error
  int status = -1;          // the exit status, or -1 when it did not exit normally
  long peakMemoryKiB = -1;  // its largest resident size, where the system tells it
};

// One way of leading standard output and error into the program's own
// files, as a shell's redirections would.
struct StreamsIntoFiles {
  const char* name;
  const char* outputTo;  // the file that standard output is led into, or ""
  const char* errorTo;   // the same for standard error
};

// Each file under each stream, and both at once.
inline constexpr StreamsIntoFiles kStreamsIntoFiles[] = {
    {"> output.txt", "output.txt", ""},
    {"> input.txt", "input.txt", ""},
    {"2> output.txt", "", "output.txt"},
    {"2> input.txt", "", "input.txt"},
    {"> input.txt 2> output.txt", "input.txt", "output.txt"},
};

// How the standard streams of a run are set up, and its command line.
struct StandardStreams {
  // The whole of standard input, through a pipe that is closed after it.
  std::string input;
  // When not empty, standard input is opened on this path instead.
  std::string inputFrom;
  // When not empty, standard output, or standard error, is opened on this
  // path instead (for appending, created when missing), and collects
  // nothing.
  std::string outputTo;
  std::string errorTo;
  // Streams that the program starts with closed (or, where streams are
  // handles, without).
  bool closeInput = false;
  bool closeOutput = false;
  bool closeError = false;
  // What follows the program's name on its command line.
  std::vector<std::string> arguments;
  // Added to the program's environment, each as NAME=value.
  std::vector<std::string> environment;
  // Where the system has users and the test may change them (as root),
  // the user and group the program runs as; -1 keeps the test's own.
  long user = -1;
  long group = -1;
};

// Runs the program once in `dir` with its standard streams set up as
// `streams` says, and collects what it wrote to the ones that are open.
ProcessResult runProgramIn(const std::string& dir, const StandardStreams& streams);

// Runs the program once in `dir`, with `arguments` after its name on the
// command line and `input` as the whole of its standard input (a pipe that
// is closed after it).
ProcessResult runProgramIn(const std::string& dir, const std::string& input,
                           const std::vector<std::string>& arguments = {});

// Ends the test run with `what` on standard error, for a failure of the
// machine (no folder, no process) that leaves nothing to test.
[[noreturn]] void giveUp(const std::string& what);
#endif  // VALDRIN_APP_TESTING_PROCESS_TESTING_H_
