#include "app/program_driver.h"

#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/platform.h"
#include "app/progress.h"
#include "app/result_file.h"
#include "app/word_loop.h"
#include "cipher/cipher_key.h"
#include "cipher/keystream.h"

namespace {

constexpr char kInputName[] = "input.txt";
constexpr char kOutputName[] = "output.txt";

constexpr const char* kIntroduction[] = {
    "\nEste programa permite-lhe encriptar/desencriptar um texto.",
    "Deve colar no ficheiro \"input.txt\", o codigo a desencriptar, ",
    "ou o texto a encriptar. O processo de codificacao exige uma chave, ",
    "sendo que e aconselhavel que seja um numero no minimo de 5 algarismos.",
    "Note que so e possivel desencripar um texto com a chave certa.\n\n",
};
constexpr char kKeyPrompt[] = "Insira a chave: ";
// After a stop and a continue at the prompt, where what was typed of the
// key is gone.
constexpr char kKeyPromptAgain[] = "Insira de novo a chave inteira: ";
constexpr char kWorking[] = "\nCriptando...";
constexpr char kDone[] = "...concluido.";
constexpr char kPausePrompt[] = "Prima qualquer tecla para continuar . . .";

constexpr char kMissingFiles[] =
    "Erro - Devem estar presentes no directorio do programa os ficheiros: "
    "\"input.txt\" e \"output.txt.\"";
constexpr char kPressEnter[] = "Prima ENTER para continuar...";
constexpr char kSameFile[] = "Erro - \"input.txt\" e \"output.txt\" sao o mesmo ficheiro.";
constexpr char kKeyReadFailed[] = "Erro - Nao foi possivel ler a chave.";
constexpr char kNoKey[] = "Erro - Nao foi dada nenhuma chave.";
constexpr char kReadFailed[] = "Erro - Nao foi possivel ler o ficheiro \"input.txt\".";
constexpr char kWriteFailed[] = "Erro - Nao foi possivel escrever o ficheiro \"output.txt\".";
constexpr char kNotConfirmed[] =
    "Erro - \"output.txt\" tem o novo resultado, mas nao foi possivel confirmar que esta no "
    "disco.";
constexpr char kNoMemory[] = "Erro - Nao ha memoria suficiente para transformar o texto.";
constexpr char kStreamOnFile[] =
    "Erro - A saida do programa nao pode ir para \"input.txt\" nem para \"output.txt\".";
// The warnings after the run, on lines that fit a narrow console.
constexpr char kNotRestorable[] =
    "Aviso - Este resultado nao pode ser desencriptado por inteiro: contem\n"
    "caracteres de espacamento, e as palavras a partir do primeiro deles nao\n"
    "voltam. Se estava a encriptar, guarde o original e escolha outra chave;\n"
    "se estava a desencriptar, a chave estava provavelmente errada.";
constexpr char kEndsOnWindows[] =
    "Aviso - Este resultado contem o byte 26, que termina um texto no\n"
    "Windows: desencriptado no Windows, so volta ate ao primeiro byte 26;\n"
    "desencriptado no Linux, volta por inteiro. Se estava a encriptar e o\n"
    "texto vai ser desencriptado no Windows, guarde o original e escolha\n"
    "outra chave; se estava a desencriptar, a chave estava provavelmente\n"
    "errada.";
constexpr char kWeakKey[] =
    "Aviso - Esta chave quase nao esconde o texto: a maior parte das letras\n"
    "continua a ser letra, e o resultado le-se em parte. Escolha outra chave.";
constexpr char kKeyBeyondAscii[] =
    "Aviso - Uma chave com acentos pode dar outro resultado noutro\n"
    "computador ou noutra consola, onde os seus caracteres tem outro codigo.\n"
    "Use so algarismos e letras sem acento.";
constexpr char kKeyPartIgnored[] =
    "Aviso - Da chave so contam o primeiro caracter e o numero logo a seguir,\n"
    "ate ao primeiro espaco: o resto nao conta, e esta chave da o resultado\n"
    "de uma mais curta. Use um numero de 5 algarismos ou mais.";
// What a run broken off by Ctrl-C leaves in "output.txt".
constexpr char kInterruptedKept[] = "Interrompido - \"output.txt\" ficou como estava.";
constexpr char kInterruptedInPlace[] =
    "Interrompido - \"output.txt\" tem so parte do novo resultado; o anterior perdeu-se.";

// Why a file could not be opened, in the line that follows the missing-files
// error; null when there is no such line.
const char* reasonFor(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::kMissing:
      return "nao existe.";
    case OpenFailure::kUnreadable:
      return "nao pode ser lido.";
    case OpenFailure::kFolder:
      return "e um directorio.";
    case OpenFailure::kWriteProtected:
      return "esta protegido contra escrita.";
    case OpenFailure::kNoNewFile:
      return "o directorio nao aceita ficheiros novos.";
    case OpenFailure::kNoReader:
      return "e um canal que ninguem esta a ler.";
    case OpenFailure::kOthersName:
      return "pertence a outro utilizador.";
    case OpenFailure::kSharedNames:
      return "tem mais de um nome, num directorio onde outros escrevem.";
    case OpenFailure::kStandardInput:
      return "e a entrada padrao.";
    case OpenFailure::kNone:
    case OpenFailure::kFailed:
      break;
  }
  return nullptr;
}

// The missing-files error, then a line for each file that could not be
// opened, naming the current folder and why. A missing file beside which
// its name with ".txt" once more exists was most likely saved under that
// name where Windows hides the extensions: the line says so, and a line
// says it of a missing "output.txt" too.
std::string missingFilesError(Platform& system, OpenFailure input, OpenFailure output,
                              bool outputMissing = false) {
  std::string text = kMissingFiles;
  const std::string folder = system.currentFolder();
  const struct {
    const char* name;
    OpenFailure failure;
    bool missing;
  } files[] = {{kInputName, input, input == OpenFailure::kMissing},
               {kOutputName, output, outputMissing}};
  for (const auto& [name, failure, missing] : files) {
    const std::string doubled = std::string(name) + ".txt";
    const char* reason = reasonFor(failure);
    if (missing && system.nameExists(doubled.c_str())) {
      text += "\nErro - \"" + std::string(name) + "\" no directorio \"" + folder +
              "\": nao existe, mas existe \"" + doubled +
              "\": o Windows esconde a extensao \".txt\"; mude-lhe o nome para \"" + name + "\".";
    } else if (reason != nullptr) {
      text += "\nErro - \"" + std::string(name) + "\" no directorio \"" + folder + "\": " + reason;
    }
  }
  return text;
}

// The error `error` of a run that ends without its result: the result
// discarded first, so that nothing of it waits with the message, and when
// its pending file could not be removed, a line that names it (emptied)
// for the user to remove.
std::string withLeftover(Platform& system, const char* error, ResultFile& result) {
  result.discard();
  std::string text = error;
  const std::string leftover = result.leftover();
  if (!leftover.empty()) {
    text += "\nErro - \"" + leftover + "\" no directorio \"" + system.currentFolder() +
            "\": ficou vazio, mas nao foi possivel apaga-lo.";
  }
  return text;
}

// Where a run stands when it stops: whether standard output is in the
// middle of a line, and the typing still hidden, if any, to be put back.
struct StopPoint {
  bool midLine = false;
  KeyTyping* typing = nullptr;
};

// Shows "Prima ENTER para continuar..." unless `showPrompt` is false, and
// waits for ENTER pressed once it shows: at a terminal, what was typed
// ahead is discarded before it shows, so that an ENTER pressed as soon as
// it is seen counts; piped, one character is read.
void waitForEnter(Platform& system, bool showPrompt = true) {
  std::istream& in = system.standardInput();
  if (system.standardInputIsTerminal()) {
    system.clearStandardInputEnd();
    in.clear();
    system.discardTypedAhead();
  }
  if (showPrompt) system.standardOutput() << kPressEnter << std::endl;
  in.get();
}

// Shows `message` on standard error, on a line of its own, and waits for
// ENTER, as every path that stops the run does; returns `status` for the
// caller to end with. The typing is shown again first, and a Ctrl-C from
// then on says nothing of "output.txt": the message has. Nothing is
// written to a stream that leads into one of the files (`on`); a message
// that cannot go to standard error for that goes to standard output.
int stopRun(Platform& system, const std::string& message, int status, StopPoint at = {},
            StreamsOnFiles on = {}) {
  system.recordInterruptNotice(nullptr);
  if (at.typing != nullptr) at.typing->end();
  std::ostream& out = system.standardOutput();
  if (!on.output && at.midLine) out << std::endl;
  // A standard error led into one of the files must not be written, but
  // the reason must still be seen: on standard output, where that is not
  // one of them.
  if (!on.error) {
    system.standardError() << message << std::endl;
  } else if (!on.output) {
    out << message << std::endl;
  }
  waitForEnter(system, !on.output);
  return status;
}

// Stops the run when standard output or standard error leads into `input`
// or `output` (a null file is none), saying so where the message does not
// go into them; returns the status of the stop, or 0 when neither does.
int stopIfStreamsOnFiles(Platform& system, const FileBuffer* input, const FileBuffer* output,
                         StopPoint at = {}) {
  const StreamsOnFiles on = system.standardStreamsOn(input, output);
  return on.output || on.error ? stopRun(system, kStreamOnFile, 1, at, on) : 0;
}

// Stops the run when `output` (null while there is none) is `input`
// itself, as opened, whatever names led to them; returns the status of the
// stop, or 0 when it is not.
int stopIfSameFile(Platform& system, const FileBuffer& input, const FileBuffer* output,
                   StopPoint at = {}) {
  return output != nullptr && system.sameOpenFile(input, *output)
             ? stopRun(system, kSameFile, 1, at)
             : 0;
}

enum class KeyRead { kRead, kEnded, kFailed };

// Reads the key, one word, from standard input into `summary`, the way
// formatted extraction reads a word, but one character at a time and
// keeping only what decides the key. The white space after the key stays
// unread, but at a console, whose line is all there once the key is: its
// rest is read, into the summary, and passed over. Tells a read error apart
// from the end of the input.
KeyRead readKey(Platform& system, KeyTextSummary& summary) {
  std::istream& stream = system.standardInput();
  std::streambuf& in = *stream.rdbuf();
  using Traits = std::streambuf::traits_type;
  int c = in.sgetc();
  while (c != Traits::eof() &&
         takeTypedKeyCharacter(summary, static_cast<unsigned char>(Traits::to_char_type(c)))) {
    c = in.snextc();
  }
  const bool taken = c != Traits::eof();
  // At a console the line is all there already: the rest of it is read,
  // to tell whether more words followed the key.
  if (taken && system.standardInputIsTerminal()) {
    while (c != Traits::eof() && Traits::to_char_type(c) != '\n') {
      takeTypedAfterKey(summary, static_cast<unsigned char>(Traits::to_char_type(c)));
      c = in.snextc();
    }
    if (c != Traits::eof()) in.sbumpc();
  }
  system.clearReadStandardInput();
  if (taken) return KeyRead::kRead;
  if (system.standardInputFailed()) return KeyRead::kFailed;
  stream.setstate(std::ios::eofbit);
  return KeyRead::kEnded;
}

// Reads the key, one word, at a terminal whose lines `hidden` edits: the
// first word of the first line typed that holds one, taken only once that
// line is ended, so that an erasure can still change it. The rest of the
// line is read and passed over. The line, held whole meanwhile, is zeroed
// as soon as its word has been summarised.
KeyRead readTypedKey(KeyTyping& hidden, KeyTextSummary& summary) {
  TypedLine line;
  for (;;) {
    const LineRead read = hidden.readLine(line);
    if (read == LineRead::kFailed) return KeyRead::kFailed;
    std::size_t at = 0;
    while (at < line.size() && takeTypedKeyCharacter(summary, line.data()[at])) ++at;
    for (; at < line.size(); ++at) takeTypedAfterKey(summary, line.data()[at]);
    line.shorten(0);
    if (!summary.empty) return KeyRead::kRead;
    if (read == LineRead::kEnded) return KeyRead::kEnded;
  }
}

// The display of how much of an input of `size` bytes is done (0 when its
// size is not known); it shows nothing unless standard output is a
// terminal.
ProgressDisplay progressOf(Platform& system, std::uint64_t size) {
  if (!system.standardOutputIsTerminal() || size == 0) return ProgressDisplay();
  return startProgress(system.standardOutput(), size, ProgressClock::now());
}

// Makes sure, once the key has been given, that `input` and `output` are
// the files named "input.txt" and "output.txt" now: a name that leads
// elsewhere (saved over by an editor, renamed at the prompt) is opened
// again, and what it leads to is checked as at the start; the first read
// of "input.txt" is made here, before "output.txt" is checked. `output` is
// null while there is no "output.txt". Returns 0 when the run can go on, or
// the status of the stop it has shown.
int openTheNamedFilesAgain(Platform& system, std::unique_ptr<FileBuffer>& input,
                           std::unique_ptr<FileBuffer>& output, StopPoint at) {
  if (!system.nameLeadsTo(kInputName, *input)) {
    input = system.openForReading(kInputName).file;
    if (!input) return stopRun(system, kReadFailed, 1, at);
    if (system.isStandardInput(*input)) {
      return stopRun(system,
                     missingFilesError(system, OpenFailure::kStandardInput, OpenFailure::kNone), 1,
                     at);
    }
  }
  // The first read decides whether the result is started. It may wait (a
  // pipe, a slow disk) while "output.txt" is renamed, so that name is
  // checked once it has returned.
  input->sgetc();
  if (input->failed()) return stopRun(system, kReadFailed, 1, at);
  // With no "output.txt" at the start, one made since is taken as the old
  // file; still none, the result is a new "output.txt".
  if (!output || !system.nameLeadsTo(kOutputName, *output)) {
    OpenedFile again = system.openForWritingUnemptied(kOutputName);
    if (again.failure == OpenFailure::kOthersName || again.failure == OpenFailure::kSharedNames) {
      return stopRun(system, missingFilesError(system, OpenFailure::kNone, again.failure), 1, at);
    }
    if (again.failure != OpenFailure::kNone) return stopRun(system, kWriteFailed, 1, at);
    output = std::move(again.file);
  } else if (system.nameOfAnotherUser(kOutputName)) {
    // Another user's name put there since, that leads to the file opened.
    return stopRun(system, missingFilesError(system, OpenFailure::kNone, OpenFailure::kOthersName),
                   1, at);
  }
  if (const int status = stopIfStreamsOnFiles(system, input.get(), output.get(), at)) {
    return status;
  }
  return stopIfSameFile(system, *input, output.get(), at);
}

// Sets the `size` bytes at `bytes` to zero, as a store that is not left
// out for being read no more.
void clearBytes(void* bytes, std::size_t size) {
  volatile unsigned char* at = static_cast<volatile unsigned char*>(bytes);
  while (size-- > 0) *at++ = 0;
}

// What a run that ends for want of memory needs to stop in order: the
// result to discard, whether writing has begun, and where it stands.
struct RunState {
  ResultFile result;
  bool writing = false;
  StopPoint stop;
};

// The run, as runProgram describes it; a failed allocation leaves it as an
// exception, for runProgram to end the run with `run`.
int runInOrder(Platform& system, int argc, const char* const* argv, RunState& run) {
  // Arguments are answered before any file is opened, and leave both alone;
  // before the closed streams are opened too, so that an answer into a
  // closed standard output fails as it should, not into the null device.
  const CommandLine command =
      parseCommandLine(argumentsOf(argc, argv), system.slashQuestionAsksForUsage());
  if (command.action != CommandAction::kRun) {
    const int status = answerCommandLine(command, system.standardOutput(), system.standardError());
    // A window opened for the program alone (a file dropped on it) would
    // close at once, the error unread.
    if (status != 0 && system.consoleIsProgramsOwn()) {
      waitForEnter(system);
    }
    return status;
  }
  system.openClosedStandardStreams();

  // In place before the files are opened, so that a new result never
  // outlives a run ended by a signal.
  const std::unique_ptr<RunHold> signals = system.handleRunSignals();
  // "output.txt" is opened without emptying it, and not made when it is
  // missing: the result takes its place only once it is whole, so that a
  // run that stops before that leaves it as it was, or leaves none.
  OpenedFile openedInput = system.openForReading(kInputName);
  OpenedFile openedOutput = system.openForWritingUnemptied(kOutputName);
  std::unique_ptr<FileBuffer> input = std::move(openedInput.file);
  std::unique_ptr<FileBuffer> output = std::move(openedOutput.file);
  // Before anything is written: the dialogue must not go into either file.
  if (const int status = stopIfStreamsOnFiles(system, input.get(), output.get())) return status;
  // The key would be read from "input.txt" itself, or from a buffer that
  // has taken its text.
  if (input && system.isStandardInput(*input)) {
    input.reset();
    openedInput.failure = OpenFailure::kStandardInput;
  }
  if (!input || (openedOutput.failure != OpenFailure::kNone &&
                 openedOutput.failure != OpenFailure::kFailed)) {
    const bool outputMissing = !output && openedOutput.failure == OpenFailure::kNone;
    return stopRun(
        system, missingFilesError(system, openedInput.failure, openedOutput.failure, outputMissing),
        1);
  }
  // Not a fault of the folder or the file: the system failed.
  if (openedOutput.failure == OpenFailure::kFailed) return stopRun(system, kWriteFailed, 1);
  // On the files as opened, not on their names, so that no name swapped in
  // between can lead the writes to "input.txt".
  if (const int status = stopIfSameFile(system, *input, output.get())) return status;

  std::ostream& shown = system.standardOutput();
  shown << "\nValdrin v" << programVersion() << " - " << ownershipNotice() << "\n" << std::endl;
  for (const char* line : kIntroduction) shown << line << std::endl;

  KeyTextSummary keyText;
  StopPoint& stop = run.stop;
  // The echo stays off until the pause, so that nothing typed during the
  // run shows, nor breaks the percentage.
  const std::unique_ptr<KeyTyping> typing = system.hideTyping(kKeyPromptAgain);
  KeyTyping& hidden = *typing;
  // Written only once the echo is off and what was typed before has been
  // discarded, even where standard output is not buffered (a Windows
  // console), so that nothing typed at the prompt can show or be lost.
  shown << kKeyPrompt << std::flush;
  const KeyRead keyRead =
      hidden.editsLines() ? readTypedKey(hidden, keyText) : readKey(system, keyText);
  // The line end that the ENTER would have echoed.
  if (hidden.active()) shown << std::endl;
  stop.midLine = !hidden.active();
  hidden.keyTaken();
  stop.typing = &hidden;
  if (keyRead == KeyRead::kFailed) return stopRun(system, kKeyReadFailed, 1, stop);
  // No key typed at all: nothing is made of a key that the user never gave.
  if (keyRead == KeyRead::kEnded && keyText.empty) return stopRun(system, kNoKey, 1, stop);

  CipherKey key;
  deriveCipherKey(keyText, key);
  // What the warnings after the run need of the key, before its summary is
  // cleared.
  const bool keyBeyondAscii = keyText.decidedBeyondAscii;
  const bool keyPartIgnored = keyText.charactersIgnored || keyText.wordsAfterKey;
  clearBytes(&keyText, sizeof keyText);
  // Flushed, so that a terminal shows it through a long run.
  shown << kWorking << std::flush;
  stop.midLine = true;
  // Ctrl-C comes from a terminal; its line goes where the errors go.
  const bool sayWhatIsLeft = system.standardInputIsTerminal();
  if (sayWhatIsLeft) system.recordInterruptNotice(kInterruptedKept);
  Keystream keystream = makeKeystream(key);

  // The prompt may have waited for minutes, while the files were saved
  // over or renamed.
  if (const int status = openTheNamedFilesAgain(system, input, output, stop)) return status;
  std::istream in(input.get());
  // Made before any file is emptied or made, so that a run short of
  // memory stops with "output.txt" as it was.
  WordLoopSpace space = makeWordLoopSpace(kWordLoopBlock, kLargestResultWrite, keystream);
  if (output) output->makeBuffer();
  std::uint64_t inputSize = 0;
  if (!system.sizeOfOpenFile(*input, inputSize)) inputSize = 0;
  ResultFile& result = run.result;
  // The words and their spaces are never longer than the input, but for
  // the space after a last word that ends the file.
  result = system.startResult(kOutputName, std::move(output), *input, inputSize + 1);
  if (!result.started()) {
    return stopRun(system, withLeftover(system, kWriteFailed, result), 1, stop);
  }
  run.writing = true;
  if (sayWhatIsLeft) {
    system.recordInterruptNotice(result.isNew() ? kInterruptedKept : kInterruptedInPlace);
  }
  std::ostream out(&result.words());

  WritebackSteps writeback;
  writeback.step = result.writebackStep();
  writeback.start = [&result](std::uint64_t offset, std::uint64_t length) {
    result.startWriteback(offset, length);
  };
  ProgressDisplay progress = progressOf(system, inputSize);
  const WordLoopResult loop = transformWords(
      in, out, keystream, space,
      [&progress](std::uint64_t done) { showProgress(progress, done, ProgressClock::now()); },
      writeback, result.writeSize());
  endProgress(progress);

  // On the disk, in place of "output.txt", before the run is called done;
  // a run that fails leaves "output.txt" as it was, but where it is
  // written in place, or where only the flush of its folder failed.
  if (input->failed()) return stopRun(system, withLeftover(system, kReadFailed, result), 1, stop);
  if (!out) return stopRun(system, withLeftover(system, kWriteFailed, result), 1, stop);
  // Nothing is said of a Ctrl-C during the commit, after which either line
  // could be wrong.
  system.recordInterruptNotice(nullptr);
  switch (result.commit(kOutputName)) {
    case CommitOutcome::kDone:
      break;
    case CommitOutcome::kFailed:
      return stopRun(system, withLeftover(system, kWriteFailed, result), 1, stop);
    case CommitOutcome::kNotConfirmed:
      return stopRun(system, kNotConfirmed, 1, stop);
  }

  shown << kDone << std::endl;
  std::ostream& warnings = system.standardError();
  if (loop.producedWhiteSpace) {
    warnings << kNotRestorable << std::endl;
  } else if (loop.producedByte26) {
    warnings << kEndsOnWindows << std::endl;
  }
  if (keyHidesLittle(key)) warnings << kWeakKey << std::endl;
  if (keyBeyondAscii) warnings << kKeyBeyondAscii << std::endl;
  if (keyPartIgnored) warnings << kKeyPartIgnored << std::endl;
  hidden.end();
  system.pauseForKeyPress(kPausePrompt);
  return 0;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
  const std::unique_ptr<Platform> system = makeSystemPlatform();
  return runProgram(*system, argc, argv);
}

int runProgram(Platform& system, int argc, const char* const* argv) {
  RunState run;
  // The one place where an exception is caught: the standard library's,
  // for memory it could not get, wherever in the run it was asked for.
  try {
    return runInOrder(system, argc, argv, run);
  } catch (const std::bad_alloc&) {
    // The hidden typing was put back as the run unwound.
    run.stop.typing = nullptr;
    return stopRun(
        system,
        run.writing ? withLeftover(system, kWriteFailed, run.result) : std::string(kNoMemory), 1,
        run.stop);
  }
}
