/*
 * Lets a test choose which calls of a run and of its result fail. Each wrapper holds a copy of the
 * failures it was given and the system's own platform: a call that a failure names gets the chosen
 * answer, and the others go on to the system. The run's wrapper also counts the calls it can
 * answer, and builds a result wrapper from the same failures when a result is started. Console
 * questions, standard streams and key typing use the caller's FakeConsole, which must outlive the
 * platform.
 */
#include "app/testing/failing_platform_testing.h"

#include <istream>
#include <string>
#include <utility>

namespace {

class FailingResultPlatform final : public ResultPlatform {
 public:
  explicit FailingResultPlatform(const ResultFailures& failures)
      : failures_(failures), system_(makeSystemResultPlatform()) {}

  OutputFacts factsOfOutput(const char* path, const FileBuffer& output) override {
    // The system is asked even when a failure is wanted, so the other facts stay as it gave them.
    OutputFacts facts = system_->factsOfOutput(path, output);
    if (failures_.facts) facts.openFileDescribed = false;
    return facts;
  }
  FolderOpening probeFolderOf(const char* path) override {
    return failures_.folder ? *failures_.folder : system_->probeFolderOf(path);
  }
  NewFileTaken makeNewFile(const char* path, bool replacing, const FileBuffer& model,
                           ResultState& state) override {
    // Answered before the system is reached, so no file is made and `state` is left as it was.
    if (failures_.newFile) return *failures_.newFile;
    return system_->makeNewFile(path, replacing, model, state);
  }
  OutputFacts::Kept keepWhatOutputIs(const FileBuffer& output, ResultState& state) override {
    return failures_.kept ? *failures_.kept : system_->keepWhatOutputIs(output, state);
  }
  void emptyInPlace(std::unique_ptr<FileBuffer> output, ResultState& state) override {
    // When the failure is chosen the system never sees `output`, which is destroyed as the call
    // returns, and `state` is not changed.
    if (!failures_.empty) system_->emptyInPlace(std::move(output), state);
  }
  void prepareResultWriting(ResultState& state, std::uint64_t expectedSize) override {
    system_->prepareResultWriting(state, expectedSize);
  }
  void startWriteback(const FileBuffer& file, std::uint64_t offset, std::uint64_t length) override {
    system_->startWriteback(file, offset, length);
  }
  void releaseUnusedRoom(const FileBuffer& file) override { system_->releaseUnusedRoom(file); }
  bool flushInPlace(FileBuffer& words) override {
    return !failures_.flushInPlace && system_->flushInPlace(words);
  }
  bool flushNewFile(ResultState& state) override {
    return !failures_.flushNewFile && system_->flushNewFile(state);
  }
  Placing putInPlace(ResultState& state, const char* path) override {
    // Tested before the rename, so `path` still leads to what it did; this failure also wins over
    // folderFlush when both are set.
    if (failures_.put) return Placing::kNotPlaced;
    const Placing placing = system_->putInPlace(state, path);
    // The rename has been done by now, so only kPlaced becomes kFolderNotFlushed. An outcome such
    // as kNotPlaced from the system is passed on and not hidden.
    return failures_.folderFlush && placing == Placing::kPlaced ? Placing::kFolderNotFlushed
                                                                : placing;
  }
  void removeNewFile(ResultState& state) override { system_->removeNewFile(state); }

 private:
  ResultFailures failures_;
  std::unique_ptr<ResultPlatform> system_;
};

// The typing of the key at the fake console: lines taken from what is
// typed, as a terminal whose lines the program edits gives them, with
// nothing to edit.
class FakeKeyTyping final : public KeyTyping {
 public:
  FakeKeyTyping(FakeConsole& console, std::istream& typed) : console_(console), typed_(typed) {}

  bool active() const override { return console_.inputIsTerminal; }
  bool editsLines() const override { return console_.inputIsTerminal && console_.editsLines; }
  LineRead readLine(TypedLine& line) override {
    line.shorten(0);
    using Traits = std::istream::traits_type;
    std::streambuf& in = *typed_.rdbuf();
    // sgetc looks without taking, which tells the end from an empty line: "ab\n\n" gives "ab",
    // then an empty line, then kEnded. `line` was emptied first, so it holds nothing of an earlier
    // read at the end either.
    if (Traits::eq_int_type(in.sgetc(), Traits::eof())) {
      return console_.readFails ? LineRead::kFailed : LineRead::kEnded;
    }
    // The newline is taken but not stored, and a last line without one still counts: "ab" alone
    // gives kLine, and the next call finds the end.
    for (int c = in.sbumpc(); !Traits::eq_int_type(c, Traits::eof()) && c != '\n';
         c = in.sbumpc()) {
      // Where char is signed, a byte such as 0xE9 would be negative; the cast brings it back to
      // 233.
      line.append(static_cast<unsigned char>(Traits::to_char_type(c)));
    }
    return LineRead::kLine;
  }
  void keyTaken() override {}
  void end() override { console_.typingEnded = true; }

 private:
  FakeConsole& console_;
  std::istream& typed_;
};

// Nothing is put in place: the handlers of a run would stay in the test
// process, for every test after it.
class NoRunHold final : public RunHold {};

}  // namespace

std::unique_ptr<ResultPlatform> makeFailingResultPlatform(const ResultFailures& failures) {
  return std::make_unique<FailingResultPlatform>(failures);
}

// `console.typed` is copied into the input stream here, so it must be filled in beforehand. The
// flags of `console` are read through the reference at each call and may change later.
FailingPlatform::FailingPlatform(const PlatformFailures& failures, FakeConsole& console)
    : failures_(failures),
      console_(console),
      input_(console.typed),
      system_(makeSystemPlatform()) {}

OpenedFile FailingPlatform::openForReading(const char* path) {
  // The count goes up whether or not the call is answered, and starts at 1 for the first. With
  // onCall 2, the first call reaches the system, the second gets the answer and the third reaches
  // the system again.
  if (failures_.openForReading.answers(++calls_.openForReading)) {
    OpenedFile failed;
    failed.failure = *failures_.openForReading.answer;
    return failed;
  }
  return system_->openForReading(path);
}

OpenedFile FailingPlatform::openForWritingUnemptied(const char* path) {
  if (failures_.openForWritingUnemptied.answers(++calls_.openForWritingUnemptied)) {
    OpenedFile failed;
    failed.failure = *failures_.openForWritingUnemptied.answer;
    return failed;
  }
  return system_->openForWritingUnemptied(path);
}

bool FailingPlatform::isStandardInput(const FileBuffer& file) {
  if (failures_.isStandardInput.answers(++calls_.isStandardInput)) {
    return *failures_.isStandardInput.answer;
  }
  return system_->isStandardInput(file);
}

bool FailingPlatform::nameOfAnotherUser(const char* path) {
  if (failures_.nameOfAnotherUser.answers(++calls_.nameOfAnotherUser)) {
    return *failures_.nameOfAnotherUser.answer;
  }
  return system_->nameOfAnotherUser(path);
}

bool FailingPlatform::nameExists(const char* path) {
  if (failures_.nameExists.answers(++calls_.nameExists)) return *failures_.nameExists.answer;
  return system_->nameExists(path);
}

std::string FailingPlatform::currentFolder() {
  if (failures_.currentFolder.answers(++calls_.currentFolder)) {
    return *failures_.currentFolder.answer;
  }
  return system_->currentFolder();
}

bool FailingPlatform::sameOpenFile(const FileBuffer& a, const FileBuffer& b) {
  if (failures_.sameOpenFile.answers(++calls_.sameOpenFile)) return *failures_.sameOpenFile.answer;
  return system_->sameOpenFile(a, b);
}

bool FailingPlatform::nameLeadsTo(const char* path, const FileBuffer& file) {
  // The count takes no notice of `path`, so which file an onCall picks depends on the order in
  // which the caller asks.
  if (failures_.nameLeadsTo.answers(++calls_.nameLeadsTo)) return *failures_.nameLeadsTo.answer;
  return system_->nameLeadsTo(path, file);
}

StreamsOnFiles FailingPlatform::standardStreamsOn(const FileBuffer* a, const FileBuffer* b) {
  if (failures_.standardStreamsOn.answers(++calls_.standardStreamsOn)) {
    return *failures_.standardStreamsOn.answer;
  }
  // The test process's own streams are none of the run's files.
  return system_->standardStreamsOn(a, b);
}

bool FailingPlatform::sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) {
  return system_->sizeOfOpenFile(file, size);
}

std::istream& FailingPlatform::standardInput() { return input_; }
std::ostream& FailingPlatform::standardOutput() { return console_.out; }
std::ostream& FailingPlatform::standardError() { return console_.err; }

bool FailingPlatform::standardInputFailed() {
  using Traits = std::istream::traits_type;
  // Failed once all that was typed has been read, until cleared.
  if (console_.readFails && Traits::eq_int_type(input_.rdbuf()->sgetc(), Traits::eof())) {
    inputFailed_ = true;
    console_.readFails = false;
  }
  return inputFailed_;
}

void FailingPlatform::clearStandardInputEnd() { inputFailed_ = false; }
void FailingPlatform::openClosedStandardStreams() {}
void FailingPlatform::clearReadStandardInput() {}
bool FailingPlatform::standardInputIsTerminal() { return console_.inputIsTerminal; }
bool FailingPlatform::standardOutputIsTerminal() { return console_.outputIsTerminal; }
bool FailingPlatform::consoleIsProgramsOwn() { return console_.programsOwn; }
void FailingPlatform::discardTypedAhead() { ++console_.discards; }

std::unique_ptr<KeyTyping> FailingPlatform::hideTyping(const char*) {
  // Each typing reads from the same stream as standardInput(), so it carries on where the last
  // read stopped. It refers to this platform's stream and must not outlive it.
  return std::make_unique<FakeKeyTyping>(console_, input_);
}

void FailingPlatform::pauseForKeyPress(const char* prompt) {
  console_.out << prompt;
  // One typed character is used up as the key pressed, and is gone for later reads.
  input_.get();
}

bool FailingPlatform::slashQuestionAsksForUsage() { return false; }

std::unique_ptr<RunHold> FailingPlatform::handleRunSignals() {
  return std::make_unique<NoRunHold>();
}

void FailingPlatform::recordInterruptNotice(const char* notice) {
  // A std::string must not be built from a null pointer, so null is kept as "" and still takes its
  // place in the order.
  console_.notices.emplace_back(notice != nullptr ? notice : "");
}

ResultFile FailingPlatform::startResult(const char* path, std::unique_ptr<FileBuffer> output,
                                        const FileBuffer& input, std::uint64_t expectedSize) {
  // Each result gets a wrapper of its own with the same failures; these are not counted, so they
  // apply to every result started.
  return ResultFile::start(makeFailingResultPlatform(failures_.result), path, std::move(output),
                           input, expectedSize);
}
