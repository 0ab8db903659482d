#include "app/program_driver.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/command_line.h"
#include "app/platform.h"
#include "app/progress.h"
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
constexpr char kWorking[] = "\nCriptando...";
constexpr char kDone[] = "...concluido.";

constexpr char kMissingFiles[] =
    "Erro - Devem estar presentes no directorio do programa os ficheiros: "
    "\"input.txt\" e \"output.txt.\"";
constexpr char kPressEnter[] = "Prima ENTER para continuar...";
constexpr char kSameFile[] = "Erro - \"input.txt\" e \"output.txt\" sao o mesmo ficheiro.";
constexpr char kReadFailed[] = "Erro - Nao foi possivel ler o ficheiro \"input.txt\".";
constexpr char kWriteFailed[] = "Erro - Nao foi possivel escrever o ficheiro \"output.txt\".";
constexpr char kNotRestorable[] =
    "Aviso - O texto produzido contem caracteres de espacamento; uma segunda "
    "passagem com a mesma chave nao o restaura por completo.";

// Shows `message` on standard error and waits for ENTER, as every path
// that stops the run does; returns `status` for the caller to end with.
int stopRun(const char* message, int status) {
  std::cerr << message << std::endl;
  std::cout << kPressEnter << std::endl;
  std::cin.get();
  return status;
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
  // Arguments are answered before any file is opened, and leave both alone.
  const CommandLine command =
      parseCommandLine(argumentsOf(argc, argv), slashQuestionAsksForUsage());
  if (command.action != CommandAction::kRun)
    return answerCommandLine(command, std::cout, std::cerr);

  std::ifstream input(kInputName);
  // Opening "output.txt" empties it, which would destroy the text before it
  // is read when both names lead to one file.
  if (sameFile(kInputName, kOutputName)) return stopRun(kSameFile, 1);
  std::ofstream output(kOutputName);
  if (!input.is_open() || !output.is_open()) return stopRun(kMissingFiles, 0);

  std::cout << "\nValdrin v" << programVersion() << " - " << ownershipNotice() << "\n" << std::endl;
  for (const char* line : kIntroduction) std::cout << line << std::endl;
  std::cout << kKeyPrompt;

  std::string buffer;
  const bool hidden = hideInputEcho();
  std::cin >> buffer;
  if (hidden) {
    restoreInputEcho();
    // The line end that the ENTER would have echoed.
    std::cout << std::endl;
  }

  CipherKey key;
  deriveCipherKey(buffer, key);
  std::cout << kWorking;
  Keystream keystream = makeKeystream(key);
  ProgressDisplay progress = progressOfInput();
  const WordLoopResult loop = transformWords(
      input, output, keystream, textModeEndsAtByte26(), kWordLoopBlock,
      [&progress](std::uint64_t done) { showProgress(progress, done, ProgressClock::now()); });
  endProgress(progress);

  // Closed here, not after the pause, so that a failed write is known
  // before the run is called done.
  output.close();
  if (input.bad()) return stopRun(kReadFailed, 1);
  if (output.fail()) return stopRun(kWriteFailed, 1);

  std::cout << kDone << std::endl;
  if (loop.producedSeparator) std::cerr << kNotRestorable << std::endl;
  pauseForKeyPress();
  return 0;
}
