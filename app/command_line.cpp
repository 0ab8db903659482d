#include "app/command_line.h"

namespace {

// The tests hold this text to line feeds and printable ASCII, hence the missing accents. They also
// fix its first two lines and its last two. VALDRIN_HOMEPAGE must be a string literal, since it is
// joined to its neighbours at compile time.
constexpr char kUsage[] =
    "Uso: valdrin [-h | --help | -V | --version]\n"
    "Usage: valdrin [-h | --help | -V | --version]\n"
    "\n"
    "Sem argumentos, o valdrin pede uma chave, le as palavras do ficheiro\n"
    "\"input.txt\" da pasta actual, encripta-as ou desencripta-as com a chave e\n"
    "escreve-as no ficheiro \"output.txt\", cada uma seguida de um espaco.\n"
    "Without arguments, valdrin asks for a key, reads the words of the file\n"
    "\"input.txt\" in the current folder, enciphers or deciphers them with the\n"
    "key and writes them to the file \"output.txt\", each followed by one space.\n"
    "\n"
    "A chave nao aparece no ecra enquanto e escrita.\n"
    "O resultado substitui o ficheiro \"output.txt\" por inteiro.\n"
    "Depois de \"...concluido.\" pode vir um aviso sobre o resultado ou a chave.\n"
    "The key is not shown on the screen while it is typed.\n"
    "The result replaces the file \"output.txt\" whole.\n"
    "A warning about the result or the key may follow \"...concluido.\".\n"
    "\n"
    "  -h, --help     mostra esta ajuda / shows this help (Windows: tambem / also /?)\n"
    "  -V, --version  mostra a versao / shows the version\n"
    "\n"
    "Estado de saida / Exit status:\n"
    "  0  fim normal / normal end\n"
    "  1  falta um dos ficheiros, nenhuma chave dada, erro de leitura ou de\n"
    "     escrita, ou ficheiros recusados: \"input.txt\" e \"output.txt\" sao o\n"
    "     mesmo ficheiro, ou a saida padrao ou de erro e um deles / a file\n"
    "     missing, no key given, read or write error, or files refused: both\n"
    "     names are one file, or standard output or error is one of them\n"
    "  2  argumento invalido / invalid argument\n"
    "\n"
    "Comunicar erros / Report bugs: maintainers@valdrin.org\n"
    "Pagina do projecto / Home page: " VALDRIN_HOMEPAGE "\n";

constexpr char kUsageHint[] = "Veja / see: valdrin --help\n";

constexpr char kLicence[] =
    "License BSD-2-Clause: <https://spdx.org/licenses/BSD-2-Clause.html>\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr char kCannotWrite[] =
    "valdrin: nao foi possivel escrever na saida padrao / cannot write to standard output\n";

// The status of an answer written to `out`: 0 when every byte of it went
// out, else 1, with a message on `err`. A full disk or a closed pipe may
// only show when the buffered text is flushed, hence the flush first.
int statusOfAnswer(std::ostream& out, std::ostream& err) {
  out.flush();
  // A stream stays failed after a write fails, so this one test covers the whole answer as well as
  // the flush. With room for only 12 bytes, the version text breaks off and the status is 1.
  if (out) return 0;
  err << kCannotWrite << std::flush;
  return 1;
}

// Whether the rejected `argument` reads as a file's name, as the path of a
// file dropped on the program does, rather than as an option.
bool readsAsFileName(const std::string& argument, bool slashStartsOptions) {
  if (argument.empty() || argument[0] == '-') return false;
  if (argument[0] == '/' && (slashStartsOptions || argument == "/?")) return false;
  return argument.find_first_of("./\\") != std::string::npos;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments, bool slashQuestionIsHelp) {
  CommandLine command;
  if (arguments.empty()) return command;
  // A first "--" only ends the options, of which there are then none; what
  // follows it is no option, and the program takes nothing else.
  const bool optionsEnded = arguments.front() == "--";
  const std::size_t given = arguments.size() - (optionsEnded ? 1 : 0);
  if (given == 0) return command;
  if (given > 1) {
    command.action = CommandAction::kRejectExtra;
    return command;
  }
  const std::string& argument = arguments.back();
  if (optionsEnded) {
    command.action = CommandAction::kRejectUnknown;
    command.argument = argument;
  } else if (argument == "--help" || argument == "-h" ||
             (slashQuestionIsHelp && argument == "/?")) {
    command.action = CommandAction::kShowUsage;
  } else if (argument == "--version" || argument == "-V") {
    command.action = CommandAction::kShowVersion;
  } else {
    command.action = CommandAction::kRejectUnknown;
    command.argument = argument;
  }
  if (command.action == CommandAction::kRejectUnknown &&
      readsAsFileName(argument, slashQuestionIsHelp)) {
    command.action = CommandAction::kRejectFileName;
  }
  return command;
}

std::vector<std::string> argumentsOf(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // Index 0 is the program's name. With `argc` at 0 or 1 the body never runs and the result is
  // empty.
  for (int i = 1; i < argc && argv != nullptr; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

const char* programVersion() { return VALDRIN_VERSION; }

const char* ownershipNotice() { return VALDRIN_NOTICE; }

int answerCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err) {
  switch (command.action) {
    case CommandAction::kShowUsage:
      out << kUsage;
      return statusOfAnswer(out, err);
    case CommandAction::kShowVersion:
      out << "Valdrin " << programVersion() << "\n" << ownershipNotice() << "\n" << kLicence;
      return statusOfAnswer(out, err);
    case CommandAction::kRejectUnknown:
      err << "valdrin: argumento desconhecido / unknown argument: \"" << command.argument << "\"\n"
          << kUsageHint << std::flush;
      return 2;
    case CommandAction::kRejectFileName:
      err << "valdrin: nao recebe nomes de ficheiros, le o \"input.txt\" da sua pasta / takes no "
             "file name, reads \"input.txt\" in its folder: \""
          << command.argument << "\"\n"
          << kUsageHint << std::flush;
      return 2;
    case CommandAction::kRejectExtra:
      err << "valdrin: argumentos a mais / too many arguments\n" << kUsageHint << std::flush;
      return 2;
    case CommandAction::kRun:
      break;
  }
  return 0;
}
