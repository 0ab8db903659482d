#include "app/platform.h"

#include <cstdio>
#include <iostream>
#include <utility>

#include "app/run_signals.h"

namespace {

class SystemKeyTyping final : public KeyTyping {
 public:
  explicit SystemKeyTyping(const char* promptAgain) : hidden_(promptAgain) {}

  bool active() const override { return hidden_.active(); }
  bool editsLines() const override { return hidden_.editsLines(); }
  LineRead readLine(TypedLine& line) override { return hidden_.readLine(line); }
  void keyTaken() override { hidden_.keyTaken(); }
  void end() override { hidden_.end(); }

 private:
  HiddenTyping hidden_;
};

class SystemRunHold final : public RunHold {
 private:
  RunSignals signals_;
};

// Each call is the free function of its name, which this platform's files
// give.
class SystemPlatform final : public Platform {
 public:
  OpenedFile openForReading(const char* path) override { return ::openForReading(path); }
  OpenedFile openForWritingUnemptied(const char* path) override {
    return ::openForWritingUnemptied(path);
  }
  bool isStandardInput(const FileBuffer& file) override { return ::isStandardInput(file); }
  bool nameOfAnotherUser(const char* path) override { return ::nameOfAnotherUser(path); }
  bool nameExists(const char* path) override { return ::nameExists(path); }
  std::string currentFolder() override { return ::currentFolder(); }
  bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) override {
    return ::sameOpenFile(a, b);
  }
  bool nameLeadsTo(const char* path, const FileBuffer& file) override {
    return ::nameLeadsTo(path, file);
  }
  StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) override {
    return ::standardStreamsOn(a, b);
  }
  bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) override {
    return ::sizeOfOpenFile(file, size);
  }

  std::istream& standardInput() override { return std::cin; }
  std::ostream& standardOutput() override { return std::cout; }
  std::ostream& standardError() override { return std::cerr; }
  bool standardInputFailed() override { return std::ferror(stdin) != 0; }
  void clearStandardInputEnd() override { std::clearerr(stdin); }
  void openClosedStandardStreams() override { ::openClosedStandardStreams(); }
  void clearReadStandardInput() override { ::clearReadStandardInput(); }
  bool standardInputIsTerminal() override { return ::standardInputIsTerminal(); }
  bool standardOutputIsTerminal() override { return ::standardOutputIsTerminal(); }
  bool consoleIsProgramsOwn() override { return ::consoleIsProgramsOwn(); }
  void discardTypedAhead() override { ::discardTypedAhead(); }
  std::unique_ptr<KeyTyping> hideTyping(const char* promptAgain) override {
    return std::make_unique<SystemKeyTyping>(promptAgain);
  }
  void pauseForKeyPress(const char* prompt) override { ::pauseForKeyPress(prompt); }
  bool slashQuestionAsksForUsage() override { return ::slashQuestionAsksForUsage(); }

  std::unique_ptr<RunHold> handleRunSignals() override { return std::make_unique<SystemRunHold>(); }
  void recordInterruptNotice(const char* notice) override { ::recordInterruptNotice(notice); }

  ResultFile startResult(const char* path, std::unique_ptr<FileBuffer> output,
                         const FileBuffer& input, std::uint64_t expectedSize) override {
    return ResultFile::start(path, std::move(output), input, expectedSize);
  }
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<SystemPlatform>(); }
