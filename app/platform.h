// What the driver asks of the system, behind one interface in the way of
// a file system's driver: the two files and their checks (app/files.h),
// the console (app/console.h), the record of the signals
// (app/run_signals.h) and the start of a result on the calls that it is
// made with (app/result_file_platform.h). The system's own
// (makeSystemPlatform) is the one that runProgram runs on: on each
// platform, the free functions of that platform's files. The tests run
// the driver on a wrapper of it that fails any chosen call and types at a
// console of their own.

#ifndef VALDRIN_APP_PLATFORM_H_
#define VALDRIN_APP_PLATFORM_H_

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/console.h"
#include "app/file_buffer.h"
#include "app/files.h"
#include "app/result_file.h"

// The typing of the key hidden, as HiddenTyping (app/console.h) does it
// while it lives; each call as HiddenTyping's of its name.
class KeyTyping {
 public:
  virtual ~KeyTyping() = default;
  virtual bool active() const = 0;
  virtual bool editsLines() const = 0;
  virtual LineRead readLine(TypedLine& line) = 0;
  virtual void keyTaken() = 0;
  virtual void end() = 0;
};

// What the system keeps in place for a run while it lives (the signals'
// handlers), given back when it goes.
class RunHold {
 public:
  virtual ~RunHold() = default;
};

// The calls of the system that a run is made with. Each does as the free
// function of its name says (app/files.h, app/console.h, app/run_signals.h)
// unless said below.
class Platform {
 public:
  virtual ~Platform() = default;

  // The files.
  virtual OpenedFile openForReading(const char* path) = 0;
  virtual OpenedFile openForWritingUnemptied(const char* path) = 0;
  virtual bool isStandardInput(const FileBuffer& file) = 0;
  virtual bool nameOfAnotherUser(const char* path) = 0;
  virtual bool nameExists(const char* path) = 0;
  virtual std::string currentFolder() = 0;
  virtual bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) = 0;
  virtual bool nameLeadsTo(const char* path, const FileBuffer& file) = 0;
  virtual StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) = 0;
  virtual bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) = 0;

  // The console. The standard streams as the program reads and writes
  // them: std::cin, std::cout and std::cerr.
  virtual std::istream& standardInput() = 0;
  virtual std::ostream& standardOutput() = 0;
  virtual std::ostream& standardError() = 0;
  // Whether a read of standard input failed (rather than found its end),
  // and forgetting that it did, or that it ended: what the C library's
  // stdin, which std::cin reads through, tells and clears.
  virtual bool standardInputFailed() = 0;
  virtual void clearStandardInputEnd() = 0;
  virtual void openClosedStandardStreams() = 0;
  virtual void clearReadStandardInput() = 0;
  virtual bool standardInputIsTerminal() = 0;
  virtual bool standardOutputIsTerminal() = 0;
  virtual bool consoleIsProgramsOwn() = 0;
  virtual void discardTypedAhead() = 0;
  // The typing hidden from now until the KeyTyping goes: a HiddenTyping
  // made with `promptAgain`.
  virtual std::unique_ptr<KeyTyping> hideTyping(const char* promptAgain) = 0;
  virtual void pauseForKeyPress(const char* prompt) = 0;
  virtual bool slashQuestionAsksForUsage() = 0;

  // The signals: a RunSignals that lives as long as the RunHold.
  virtual std::unique_ptr<RunHold> handleRunSignals() = 0;
  virtual void recordInterruptNotice(const char* notice) = 0;

  // The result of this run, started as ResultFile::start starts it, on
  // the calls of the system that this platform makes results with
  // (app/result_file_platform.h).
  virtual ResultFile startResult(const char* path, std::unique_ptr<FileBuffer> output,
                                 const FileBuffer& input, std::uint64_t expectedSize) = 0;
};

// The system's calls, the free functions of this platform's files
// (app/platform.cpp).
std::unique_ptr<Platform> makeSystemPlatform();

#endif  // VALDRIN_APP_PLATFORM_H_
