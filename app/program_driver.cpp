#include "app/program_driver.h"

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <streambuf>

#include "app/command_line.h"
#include "app/platform.h"
#include "app/progress.h"
#include "app/word_loop.h"
#include "cipher/character_class.h"
#include "cipher/cipher_key.h"
#include "cipher/key_text_summary.h"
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
constexpr char kWorking[] = "\nCriptando...";
constexpr char kDone[] = "...concluido.";
constexpr char kPausePrompt[] = "Prima qualquer tecla para continuar . . .";

constexpr char kMissingFiles[] =
    "Erro - Devem estar presentes no directorio do programa os ficheiros: "
    "\"input.txt\" e \"output.txt.\"";
constexpr char kPressEnter[] = "Prima ENTER para continuar...";
constexpr char kSameFile[] = "Erro - \"input.txt\" e \"output.txt\" sao o mesmo ficheiro.";
constexpr char kKeyReadFailed[] = "Erro - Nao foi possivel ler a chave.";
constexpr char kReadFailed[] = "Erro - Nao foi possivel ler o ficheiro \"input.txt\".";
constexpr char kWriteFailed[] = "Erro - Nao foi possivel escrever o ficheiro \"output.txt\".";
constexpr char kNotRestorable[] =
    "Aviso - O texto produzido contem caracteres de espacamento; uma segunda "
    "passagem com a mesma chave nao o restaura por completo.";

// Where a run stands when it stops: whether standard output is in the
// middle of a line, and whether the rest of the line that the key was typed
// on is still unread.
struct StopPoint {
  bool midLine = false;
  bool keyLineUnread = false;
};

// Shows `message` on standard error, on a line of its own, and waits for
// ENTER, as every path that stops the run does; returns `status` for the
// caller to end with. At a terminal the rest of the key's line, typed
// already, is passed over first, so that the wait waits for a new ENTER;
// piped, one character is read.
int stopRun(const char* message, int status, StopPoint at = {}) {
  if (at.midLine) std::cout << std::endl;
  std::cerr << message << std::endl;
  std::cout << kPressEnter << std::endl;
  if (standardInputIsTerminal()) {
    std::clearerr(stdin);
    std::cin.clear();
    if (at.keyLineUnread) std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  std::cin.get();
  return status;
}

using FileBuffer = __gnu_cxx::stdio_filebuf<char>;

// A stream buffer over the open descriptor `fd`, which it closes when it is
// released; null when `fd` is -1 or cannot be taken.
std::unique_ptr<FileBuffer> bufferOver(int fd, std::ios::openmode mode) {
  if (fd < 0) return nullptr;
  auto buffer = std::make_unique<FileBuffer>(fd, mode);
  if (!buffer->is_open()) return nullptr;
  return buffer;
}

enum class KeyRead { read, ended, failed };

// Reads the key, one word, from standard input into `summary`, the way
// formatted extraction reads a word, but one character at a time and
// keeping only what decides the key. The white space after the key stays
// unread. Tells a read error apart from the end of the input.
KeyRead readKey(KeyTextSummary& summary) {
  std::streambuf& in = *std::cin.rdbuf();
  using Traits = std::streambuf::traits_type;
  const auto white = [](int c) { return isWhiteSpaceByte(static_cast<unsigned char>(c)); };
  int c = in.sgetc();
  while (c != Traits::eof() && white(c)) c = in.snextc();
  while (c != Traits::eof() && !white(c)) {
    addKeyCharacter(summary, static_cast<unsigned char>(Traits::to_char_type(c)));
    c = in.snextc();
  }
  if (c != Traits::eof()) return KeyRead::read;
  // Standard input is read through the C library's stdin.
  if (std::ferror(stdin)) return KeyRead::failed;
  std::cin.setstate(std::ios::eofbit);
  return KeyRead::ended;
}

// The display of how much of "input.txt" is done; it shows nothing unless
// standard output is a terminal and the size of the file is known.
ProgressDisplay progressOfInput() {
  std::error_code noSize;
  const std::uintmax_t size = std::filesystem::file_size(kInputName, noSize);
  if (!standardOutputIsTerminal() || noSize || size == 0) return ProgressDisplay();
  return startProgress(std::cout, size, ProgressClock::now());
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
  openClosedStandardStreams();
  // Arguments are answered before any file is opened, and leave both alone.
  const CommandLine command =
      parseCommandLine(argumentsOf(argc, argv), slashQuestionAsksForUsage());
  if (command.action != CommandAction::kRun)
    return answerCommandLine(command, std::cout, std::cerr);

  // "output.txt" is opened without emptying it: it keeps what it holds
  // until a first read of "input.txt" has succeeded, so that a run that
  // stops before that leaves it as it was.
  const int inputFile = openForReading(kInputName);
  const int outputFile = openForWritingUnemptied(kOutputName);
  const std::unique_ptr<FileBuffer> inputBuffer = bufferOver(inputFile, std::ios::in);
  const std::unique_ptr<FileBuffer> outputBuffer = bufferOver(outputFile, std::ios::out);
  if (!inputBuffer || !outputBuffer) return stopRun(kMissingFiles, 0);
  // On the files as opened, not on their names, so that no name swapped in
  // between can lead the writes to "input.txt".
  if (sameOpenFile(inputFile, outputFile)) return stopRun(kSameFile, 1);
  std::istream input(inputBuffer.get());
  std::ostream output(outputBuffer.get());

  std::cout << "\nValdrin v" << programVersion() << " - " << ownershipNotice() << "\n" << std::endl;
  for (const char* line : kIntroduction) std::cout << line << std::endl;
  std::cout << kKeyPrompt;

  KeyTextSummary keyText;
  KeyRead keyRead;
  StopPoint stop;
  {
    const HiddenTyping hidden;
    // Shown only once the echo is off, so that nothing typed at the prompt
    // can show.
    std::cout << std::flush;
    keyRead = readKey(keyText);
    stop.keyLineUnread = keyRead == KeyRead::read;
    // The line end that the ENTER would have echoed.
    if (hidden.active()) std::cout << std::endl;
    stop.midLine = !hidden.active();
  }
  if (keyRead == KeyRead::failed) return stopRun(kKeyReadFailed, 1, stop);

  CipherKey key;
  deriveCipherKey(keyText, key);
  // Flushed, so that a terminal shows it through a long run.
  std::cout << kWorking << std::flush;
  stop.midLine = true;
  Keystream keystream = makeKeystream(key);

  // The first read of "input.txt" decides whether "output.txt" is emptied.
  input.peek();
  if (input.bad()) return stopRun(kReadFailed, 1, stop);
  if (!emptyOpenFile(outputFile)) return stopRun(kWriteFailed, 1, stop);

  ProgressDisplay progress = progressOfInput();
  const WordLoopResult loop = transformWords(
      input, output, keystream, textModeEndsAtByte26(), kWordLoopBlock,
      [&progress](std::uint64_t done) { showProgress(progress, done, ProgressClock::now()); });
  endProgress(progress);

  // Written out and closed here, not after the pause, so that a failed
  // write is known before the run is called done.
  const bool written = output.flush() && outputBuffer->close() != nullptr;
  if (input.bad()) return stopRun(kReadFailed, 1, stop);
  if (!written) return stopRun(kWriteFailed, 1, stop);

  std::cout << kDone << std::endl;
  if (loop.producedSeparator) std::cerr << kNotRestorable << std::endl;
  pauseForKeyPress(kPausePrompt);
  return 0;
}
