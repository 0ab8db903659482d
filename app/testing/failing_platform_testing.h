// The system's calls with chosen ones failing, for the in-process tables
// of the result file and of the driver: a wrapper of the calls that a
// result is made with (app/result_file_platform.h), and one of the calls
// that a run is made with (app/platform.h), whose console is a fake that
// types a given key and keeps what is shown.

#ifndef VALDRIN_APP_TESTING_FAILING_PLATFORM_TESTING_H_
#define VALDRIN_APP_TESTING_FAILING_PLATFORM_TESTING_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/platform.h"
#include "app/result_file_platform.h"

// Which calls of the system fail in a run of the result's sequence, and
// how each answers: the answers name the classes of errors that the
// platform tells apart (a folder that denies, a read-only file system, a
// full disk, an input or output error, another device), each as the
// platform reports it.
struct ResultFailures {
  bool facts = false;  // the status of the open "output.txt": EIO
  std::optional<FolderOpening> folder;
  std::optional<NewFileTaken> newFile;
  std::optional<OutputFacts::Kept> kept;
  bool empty = false;         // emptying "output.txt" in place: EIO
  bool flushInPlace = false;  // fsync of "output.txt" in place: EIO
  bool flushNewFile = false;  // fsync of the new file: EIO, ENOSPC
  bool put = false;           // the rename over "output.txt": EXDEV, EIO
  bool folderFlush = false;   // fsync of the folder after the rename: EIO
};

// The system's calls of a result, but those that `failures` names, which
// fail as it says without reaching the system.
std::unique_ptr<ResultPlatform> makeFailingResultPlatform(const ResultFailures& failures);

// The answer given in place of the system's to one call of the platform,
// or to each: none leaves the call to the system.
template <typename Answer>
struct Answered {
  std::optional<Answer> answer;
  // Which call of it is answered, 1 for the first; 0 for every one.
  int onCall = 0;

  bool answers(int call) const { return answer && (onCall == 0 || onCall == call); }
};

// Which calls of the files fail, and with what: each answer is one that
// the system's call can give. An open answered with a failure gives no
// file; "output.txt" answered kNone is missing where a new one can be made.
struct PlatformFailures {
  Answered<OpenFailure> openForReading;
  Answered<OpenFailure> openForWritingUnemptied;
  Answered<bool> isStandardInput;
  Answered<bool> nameOfAnotherUser;
  Answered<bool> nameExists;
  Answered<std::string> currentFolder;
  Answered<bool> sameOpenFile;
  // Asked of "input.txt" first, then of "output.txt".
  Answered<bool> nameLeadsTo;
  Answered<StreamsOnFiles> standardStreamsOn;
  ResultFailures result;
};

// The console that a run meets: what is typed and how, and what the
// run showed there.
struct FakeConsole {
  // Everything standard input holds: at a terminal, the lines typed.
  std::string typed;
  // Whether standard input is a terminal, whose typing is hidden; and
  // whether its lines are read one at a time and edited by the program
  // (a POSIX terminal) rather than read as a stream (a Windows console).
  bool inputIsTerminal = false;
  bool editsLines = false;
  bool outputIsTerminal = false;
  // Whether the read of standard input fails (an input or output error)
  // once what is typed has been read.
  bool readFails = false;
  bool programsOwn = false;

  // What the run wrote to standard output and standard error.
  std::ostringstream out;
  std::ostringstream err;
  // Each interrupt notice recorded, in turn; "" for none.
  std::vector<std::string> notices;
  // Whether the hidden typing was put back by its end(), and how often
  // what was typed ahead was discarded.
  bool typingEnded = false;
  int discards = 0;
};

// The system's calls but those that `failures` answers, and `console` in
// place of the system's: its standard streams are the console's, and
// nothing of the test process's own console or signals is changed. The
// files are the system's, named relative to the current folder.
class FailingPlatform final : public Platform {
 public:
  FailingPlatform(const PlatformFailures& failures, FakeConsole& console);

  OpenedFile openForReading(const char* path) override;
  OpenedFile openForWritingUnemptied(const char* path) override;
  bool isStandardInput(const FileBuffer& file) override;
  bool nameOfAnotherUser(const char* path) override;
  bool nameExists(const char* path) override;
  std::string currentFolder() override;
  bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) override;
  bool nameLeadsTo(const char* path, const FileBuffer& file) override;
  StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) override;
  bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) override;

  std::istream& standardInput() override;
  std::ostream& standardOutput() override;
  std::ostream& standardError() override;
  bool standardInputFailed() override;
  void clearStandardInputEnd() override;
  void openClosedStandardStreams() override;
  void clearReadStandardInput() override;
  bool standardInputIsTerminal() override;
  bool standardOutputIsTerminal() override;
  bool consoleIsProgramsOwn() override;
  void discardTypedAhead() override;
  std::unique_ptr<KeyTyping> hideTyping(const char* promptAgain) override;
  void pauseForKeyPress(const char* prompt) override;
  bool slashQuestionAsksForUsage() override;

  std::unique_ptr<RunHold> handleRunSignals() override;
  void recordInterruptNotice(const char* notice) override;

  ResultFile startResult(const char* path, std::unique_ptr<FileBuffer> output,
                         const FileBuffer& input, std::uint64_t expectedSize) override;

 private:
  // How many times each call that a failure may answer has been made.
  struct Calls {
    int openForReading = 0;
    int openForWritingUnemptied = 0;
    int isStandardInput = 0;
    int nameOfAnotherUser = 0;
    int nameExists = 0;
    int currentFolder = 0;
    int sameOpenFile = 0;
    int nameLeadsTo = 0;
    int standardStreamsOn = 0;
  };

  PlatformFailures failures_;
  FakeConsole& console_;
  std::istringstream input_;
  // Whether the read of standard input has failed and not been cleared.
  bool inputFailed_ = false;
  Calls calls_;
  std::unique_ptr<Platform> system_;
};

#endif  // VALDRIN_APP_TESTING_FAILING_PLATFORM_TESTING_H_
