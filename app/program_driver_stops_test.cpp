// Every way the driver stops a run, in process: each call of the system
// that it makes failing with each answer that the call can give, through
// the failing platform of app/testing/, on the real files of a fresh
// folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/program_driver.h"
#include "app/testing/failing_platform_testing.h"
#include "app/testing/process_testing.h"
#include "app/testing/texts_testing.h"

namespace {

// The current folder, as the failing platform tells it to the run.
constexpr char kFolder[] = "/pasta/de/teste";

// The current folder of the test process is `folder` while this lives.
class InFolder {
 public:
  // The folder to go back to is taken in the initialiser, before the body changes it. Were the
  // change to throw, the object would not be complete, its destructor would not run, and the
  // process would still be in the old folder.
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // An exception cannot leave a destructor: a failure to go back ends the process, so no later
  // test runs in the wrong folder.
  ~InFolder() { std::filesystem::current_path(before_); }
  // A copy would go back to the old folder at the end of its own life too, perhaps while the first
  // is still meant to hold.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// Sets two switches of the console together, `inputIsTerminal` and `editsLines`. It also decides
// whether a stopped run is expected to throw typed text away.
enum class Typed { kPiped, kAtTerminal };

// Rows are filled by position, so a field added anywhere but at the end shifts the values of the
// rows below. A row holds plain pointers (`name`, `typing`, `after`), which must lead to text that
// outlives the tests: literals and constants of the namespace, never a local string.
struct StopRow {
  // The test's name.
  const char* name;
  // Whether there is an "output.txt" (kOldOutput) before the run.
  bool old;
  // How the key is typed, and what is typed.
  Typed typed;
  // An empty text is not yet a failure: with `readFails` false it is input that ends before a key
  // (kNoKey), with `readFails` true it is a read error (kKeyReadFailed).
  const char* typing;
  // Whether the read of standard input fails once that has been read.
  bool readFails;
  // The calls that fail, and how.
  void (*fail)(PlatformFailures& failures);
  // Also used by the check of the discards: at a terminal, a status other than 0 means that the
  // run waited for ENTER.
  int status;
  // What standard output and standard error show.
  std::string out;
  std::string err;
  // What "output.txt" holds afterwards; null where there is none.
  const std::string* after;
};

// GoogleTest prints a parameter with this when a row fails. Without it the row would be shown as
// raw bytes. It has to stay in the namespace of StopRow to be found.
std::ostream& operator<<(std::ostream& os, const StopRow& row) { return os << row.name; }

// For a stream that stays silent. That there is no "output.txt" is said otherwise, by a null
// `after`.
const std::string kNone;
// What a run stopped before the introduction shows on standard output.
const std::string kStoppedAtStart = kPressEnter;
// ... stopped at the key, piped or at a terminal alike: the line of the
// prompt is ended.
const std::string kStoppedAtKey = kIntroduction + "\n" + kPressEnter;
// ... stopped after "Criptando...", at a terminal.
const std::string kStoppedWorkingAtTerminal = kIntroduction + "\n" + kWorking + "\n" + kPressEnter;
// Here the completion goes on in the line of "Criptando...", where a stopped run ends that line
// first. The line end after the introduction is the run's own, since the ENTER typed after the key
// is not echoed.
const std::string kCompletedAtTerminal = kIntroduction + "\n" + kWorking + "...concluido.\n" +
                                         "Prima qualquer tecla para continuar . . .";

// The rows are built without knowing the fresh folder of any test, so the expected text names
// kFolder, which the test makes the platform answer. The pairs are a file's name and its reason,
// in the order in which the run shows them.
std::string inFolder(const std::vector<std::pair<const char*, const char*>>& reasons) {
  return missingFiles(kFolder, reasons);
}

// The texts expected of completed runs hold for this key alone: kTwoLinesOut is kTwoLines
// transformed with it.
constexpr char kKey[] = "12345\n";

// The test calls `fail` without a check for null, so a row in which no call fails still needs a
// function.
void nothingFails(PlatformFailures&) {}

// The number beside an answer counts the calls of that kind, and so picks the moment of the
// failure. `sameOpenFile = {true, 1}` over an old output stops the run at the start, before the
// introduction; `{true, 2}` lets the first check pass and stops it once the key is given, after
// "Criptando...".
const std::vector<StopRow>& stopRows() {
  static const std::vector<StopRow> rows = {
      {"NothingFails", true, Typed::kPiped, kKey, false, nothingFails, 0, kCompleted, kNone,
       &kTwoLinesOut},
      {"NothingFailsNoOutput", false, Typed::kPiped, kKey, false, nothingFails, 0, kCompleted,
       kNone, &kTwoLinesOut},
      {"NothingFailsAtTerminal", true, Typed::kAtTerminal, kKey, false, nothingFails, 0,
       kCompletedAtTerminal, kNone, &kTwoLinesOut},

      // The files as they are opened at the start.
      {"InputMissing", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForReading.answer = OpenFailure::kMissing; }, 1,
       kStoppedAtStart, inFolder({{"input.txt", "nao existe."}}), &kOldOutput},
      {"InputUnreadable", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForReading.answer = OpenFailure::kUnreadable; }, 1,
       kStoppedAtStart, inFolder({{"input.txt", "nao pode ser lido."}}), &kOldOutput},
      {"InputAFolder", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForReading.answer = OpenFailure::kFolder; }, 1,
       kStoppedAtStart, inFolder({{"input.txt", "e um directorio."}}), &kOldOutput},
      {"InputTheStandardInput", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.isStandardInput.answer = true; }, 1, kStoppedAtStart,
       inFolder({{"input.txt", "e a entrada padrao."}}), &kOldOutput},
      {"OutputWriteProtected", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForWritingUnemptied.answer = OpenFailure::kWriteProtected; },
       1, kStoppedAtStart, inFolder({{"output.txt", "esta protegido contra escrita."}}),
       &kOldOutput},
      {"OutputAFolder", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForWritingUnemptied.answer = OpenFailure::kFolder; }, 1,
       kStoppedAtStart, inFolder({{"output.txt", "e um directorio."}}), &kOldOutput},
      {"OutputInAFolderThatTakesNoNewFile", false, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForWritingUnemptied.answer = OpenFailure::kNoNewFile; }, 1,
       kStoppedAtStart, inFolder({{"output.txt", "o directorio nao aceita ficheiros novos."}}),
       nullptr},
      {"OutputAPipeThatNothingReads", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForWritingUnemptied.answer = OpenFailure::kNoReader; }, 1,
       kStoppedAtStart, inFolder({{"output.txt", "e um canal que ninguem esta a ler."}}),
       &kOldOutput},
      {"OutputAnotherUsersName", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForWritingUnemptied.answer = OpenFailure::kOthersName; }, 1,
       kStoppedAtStart, inFolder({{"output.txt", "pertence a outro utilizador."}}), &kOldOutput},
      {"OutputOfSharedNames", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForWritingUnemptied.answer = OpenFailure::kSharedNames; },
       1, kStoppedAtStart,
       inFolder({{"output.txt", "tem mais de um nome, num directorio onde outros escrevem."}}),
       &kOldOutput},
      {"OutputOpenFailedBySystem", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForWritingUnemptied.answer = OpenFailure::kFailed; }, 1,
       kStoppedAtStart, kWriteFailed, &kOldOutput},
      {"BothFilesRefused", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // Both answers are set in one row to show that the first refusal does not end the checks:
         // one message names both files, "input.txt" first.
         f.openForReading.answer = OpenFailure::kUnreadable;
         f.openForWritingUnemptied.answer = OpenFailure::kWriteProtected;
       },
       1, kStoppedAtStart,
       inFolder({{"input.txt", "nao pode ser lido."}, {"output.txt", "esta protegido contra escrita."}}),
       &kOldOutput},
      {"BothMissingBesideDoubledNames", false, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // A missing "output.txt" alone is no error, but here it is named too: `nameExists`
         // answers true for the doubled name of each file, so both get the doubled extension as
         // their reason.
         f.openForReading.answer = OpenFailure::kMissing;
         f.nameExists.answer = true;
       },
       1, kStoppedAtStart,
       kMissingFiles + "Erro - \"input.txt\" no directorio \"" + kFolder +
           "\": " + doubledExtension("input.txt") + "\nErro - \"output.txt\" no directorio \"" +
           kFolder + "\": " + doubledExtension("output.txt") + "\n",
       nullptr},
      {"StandardOutputOnAFile", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.standardStreamsOn = {StreamsOnFiles{true, false}, 1}; }, 1,
       kNone, kStreamOnFile, &kOldOutput},
      {"StandardErrorOnAFile", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.standardStreamsOn = {StreamsOnFiles{false, true}, 1}; }, 1,
       kStreamOnFile + kPressEnter, kNone, &kOldOutput},
      {"BothStreamsOnTheFiles", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.standardStreamsOn = {StreamsOnFiles{true, true}, 1}; }, 1,
       kNone, kNone, &kOldOutput},
      {"OneFileAtTheStart", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.sameOpenFile = {true, 1}; }, 1, kStoppedAtStart, kSameFile,
       &kOldOutput},

      // The key.
      {"NoKeyPiped", true, Typed::kPiped, "", false, nothingFails, 1, kStoppedAtKey, kNoKey,
       &kOldOutput},
      {"OnlyWhiteSpacePiped", true, Typed::kPiped, " \n\t\n", false, nothingFails, 1,
       kStoppedAtKey, kNoKey, &kOldOutput},
      {"KeyReadFailsPiped", true, Typed::kPiped, "", true, nothingFails, 1, kStoppedAtKey,
       kKeyReadFailed, &kOldOutput},
      {"NoKeyAtTerminal", true, Typed::kAtTerminal, "", false, nothingFails, 1, kStoppedAtKey,
       kNoKey, &kOldOutput},
      {"EmptyLinesThenEndAtTerminal", true, Typed::kAtTerminal, "\n  \n", false, nothingFails, 1,
       kStoppedAtKey, kNoKey, &kOldOutput},
      {"LineReadFailsAtTerminal", true, Typed::kAtTerminal, "", true, nothingFails, 1,
       kStoppedAtKey, kKeyReadFailed, &kOldOutput},

      // The files again, once the key is given.
      {"InputRenamedAndUnreadable", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // The first question whether a name still leads to its open file is about "input.txt",
         // the second about "output.txt". So 1 here makes the run open the input again, and that
         // second open fails. At the start the same answer gives a reason of its own; after the
         // key it is the read error.
         f.nameLeadsTo = {false, 1};
         f.openForReading = {OpenFailure::kUnreadable, 2};
       },
       1, kStoppedWorking, kReadFailed, &kOldOutput},
      {"InputRenamedToTheStandardInput", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // The first check, at the start, must pass for the run to reach the key. The second is
         // made on the file opened again.
         f.nameLeadsTo = {false, 1};
         f.isStandardInput = {true, 2};
       },
       1, kStoppedWorking, inFolder({{"input.txt", "e a entrada padrao."}}), &kOldOutput},
      {"OutputRenamedToAnotherUsersName", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // "input.txt" still leads to its file, and only the second question, about "output.txt",
         // is answered no. The second open for writing then meets the refusal.
         f.nameLeadsTo = {false, 2};
         f.openForWritingUnemptied = {OpenFailure::kOthersName, 2};
       },
       1, kStoppedWorking, inFolder({{"output.txt", "pertence a outro utilizador."}}),
       &kOldOutput},
      {"OutputRenamedToSharedNames", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         f.nameLeadsTo = {false, 2};
         f.openForWritingUnemptied = {OpenFailure::kSharedNames, 2};
       },
       1, kStoppedWorking,
       inFolder({{"output.txt", "tem mais de um nome, num directorio onde outros escrevem."}}),
       &kOldOutput},
      {"OutputRenamedAndWriteProtected", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // Unlike another user's name or shared names, which keep their reason after the key,
         // write protection found this late is shown as the plain write error.
         f.nameLeadsTo = {false, 2};
         f.openForWritingUnemptied = {OpenFailure::kWriteProtected, 2};
       },
       1, kStoppedWorking, kWriteFailed, &kOldOutput},
      {"OutputMadeSinceRefused", false, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.openForWritingUnemptied = {OpenFailure::kFailed, 2}; }, 1,
       kStoppedWorking, kWriteFailed, nullptr},
      {"OutputNowAnotherUsersName", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.nameOfAnotherUser.answer = true; }, 1, kStoppedWorking,
       inFolder({{"output.txt", "pertence a outro utilizador."}}), &kOldOutput},
      {"StandardOutputOnAFileSince", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.standardStreamsOn = {StreamsOnFiles{true, false}, 2}; }, 1,
       kIntroduction + kWorking, kStreamOnFile, &kOldOutput},
      {"StandardErrorOnAFileSince", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.standardStreamsOn = {StreamsOnFiles{false, true}, 2}; }, 1,
       kIntroduction + kWorking + "\n" + kStreamOnFile + kPressEnter, kNone, &kOldOutput},
      {"OneFileSince", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.sameOpenFile = {true, 2}; }, 1, kStoppedWorking, kSameFile,
       &kOldOutput},
      // Missing at the start, "output.txt" made since is the old file.
      {"OutputMadeSinceIsTheInput", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // The first open finds no "output.txt", though the file is there, so there are no two
         // files to compare at the start. The first comparison is then made after the key, which
         // is why the number is 1 here and 2 in OneFileSince.
         f.openForWritingUnemptied = {OpenFailure::kNone, 1};
         f.sameOpenFile = {true, 1};
       },
       1, kStoppedWorking, kSameFile, &kOldOutput},

      // The result.
      {"ResultCannotStart", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.result.facts = true; }, 1, kStoppedWorking, kWriteFailed,
       &kOldOutput},
      {"ResultCannotStartAtTerminal", true, Typed::kAtTerminal, kKey, false,
       [](PlatformFailures& f) { f.result.facts = true; }, 1, kStoppedWorkingAtTerminal,
       kWriteFailed, &kOldOutput},
      {"NewFileFailed", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.result.newFile = NewFileTaken::kFailed; }, 1, kStoppedWorking,
       kWriteFailed, &kOldOutput},
      {"NewFileRefusedNoOutput", false, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.result.newFile = NewFileTaken::kRefused; }, 1,
       kStoppedWorking, kWriteFailed, nullptr},
      {"WrittenInPlace", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.result.newFile = NewFileTaken::kRefused; }, 0, kCompleted,
       kNone, &kTwoLinesOut},
      {"EmptyingInPlaceFailed", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // Refusing the new file is what sends the run to writing in place. Emptying then fails
         // before anything is written, so the old text is still there.
         f.result.newFile = NewFileTaken::kRefused;
         f.result.empty = true;
       },
       1, kStoppedWorking, kWriteFailed, &kOldOutput},
      {"FlushInPlaceFailed", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) {
         // The flush comes after the words are written into the old file, so the run reports the
         // write error although "output.txt" already holds the whole result. When the flush of a
         // new file fails, the old text stays.
         f.result.newFile = NewFileTaken::kRefused;
         f.result.flushInPlace = true;
       },
       1, kStoppedWorking, kWriteFailed, &kTwoLinesOut},
      {"NewFileFlushFailed", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.result.flushNewFile = true; }, 1, kStoppedWorking,
       kWriteFailed, &kOldOutput},
      {"RenameFailed", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.result.put = true; }, 1, kStoppedWorking, kWriteFailed,
       &kOldOutput},
      {"RenameFailedNoOutput", false, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.result.put = true; }, 1, kStoppedWorking, kWriteFailed,
       nullptr},
      {"FolderFlushFailed", true, Typed::kPiped, kKey, false,
       [](PlatformFailures& f) { f.result.folderFlush = true; }, 1, kStoppedWorking,
       kNotConfirmed, &kTwoLinesOut},
  };
  return rows;
}

class DriverStops : public testing::TestWithParam<StopRow> {};

// Runs one row: real files in a fresh folder, a console that types the row's text and a platform
// that fails as the row says. Then it compares the status, both streams, the names left in the
// folder and the bytes of "output.txt".
TEST_P(DriverStops, ShowItsTextAndLeaveTheFilesAsSaid) {
  const StopRow& row = GetParam();
  // Declared before the block with InFolder, so that the process has left the folder before it is
  // removed.
  const TempDir dir;
  writeFile(dir.file("input.txt"), kTwoLines);
  if (row.old) writeFile(dir.file("output.txt"), kOldOutput);
  PlatformFailures failures;
  // Set before `row.fail`, so that a row could still change it. The texts made by inFolder hold
  // only with this answer.
  failures.currentFolder.answer = kFolder;
  row.fail(failures);
  FakeConsole console;
  console.typed = row.typing;
  console.inputIsTerminal = row.typed == Typed::kAtTerminal;
  console.editsLines = console.inputIsTerminal;
  console.readFails = row.readFails;
  // No row expects -1, so it cannot pass for a result of the run.
  int status = -1;
  {
    // The run names its files relative to the current folder, so this must come before runProgram.
    // The block ends before the checks: the platform goes first, then the process returns to its
    // old folder.
    const InFolder in(dir.path());
    FailingPlatform platform(failures, console);
    // The program's name alone, so `argc` is 1: with any further argument the run would answer the
    // command line and open no file.
    const char* const argv[] = {"valdrin", nullptr};
    status = runProgram(platform, 1, argv);
  }
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(console.out.str(), row.out);
  EXPECT_EQ(console.err.str(), row.err);
  // The whole set of names is compared, so a new file left behind by a failed flush or rename
  // fails the row, as does an "output.txt" made by a run that should leave none.
  EXPECT_EQ(namesIn(dir.path()),
            row.after != nullptr ? kJustTheTwoFiles : std::set<std::string>{"input.txt"});
  if (row.after != nullptr) {
    EXPECT_EQ(readFile(dir.file("output.txt")), *row.after);
  }
  // Once the run has ended, a Ctrl-C says nothing of "output.txt"; and
  // the typing hidden from the prompt on was put back by the run itself.
  if (!console.notices.empty()) {
    // The last notice is the one in force when the run returns; earlier ones are not checked. Runs
    // that set none are passed over, since back() needs an element.
    EXPECT_EQ(console.notices.back(), "");
  }
  // Holds both ways: a run that showed the prompt must have put the typing back, and one stopped
  // earlier, such as InputMissing, must not have touched it.
  EXPECT_EQ(console.typingEnded, console.out.str().find("Insira a chave: ") != std::string::npos);
  // At a terminal, what was typed ahead is thrown away before the wait of
  // a stop, so that only an ENTER pressed once it shows ends it.
  EXPECT_EQ(console.discards, console.inputIsTerminal && row.status != 0 ? 1 : 0);
}

// The row's name becomes the end of the test's name, so GoogleTest needs it to be unique and made
// of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(EachCallFailing, DriverStops, testing::ValuesIn(stopRows()),
                         [](const testing::TestParamInfo<StopRow>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
