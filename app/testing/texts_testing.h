// The console texts that the tests expect, byte for byte.

#ifndef VALDRIN_APP_TESTING_TEXTS_TESTING_H_
#define VALDRIN_APP_TESTING_TEXTS_TESTING_H_

#include <string>
#include <utility>
#include <vector>

// What the console streams of the program hold for `text` written with
// bare line feeds: on Windows, text mode stores each as CR LF.
inline std::string consoleText(const std::string& text) {
#ifdef _WIN32
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
#else
  return text;
#endif
}

inline const std::string kIntroduction =
    "\nValdrin v" VALDRIN_VERSION
    " - Copyright (c) 2026 the Valdrin developers, all rights reserved.\n\n"
    "\nEste programa permite-lhe encriptar/desencriptar um texto.\n"
    "Deve colar no ficheiro \"input.txt\", o codigo a desencriptar, \n"
    "ou o texto a encriptar. O processo de codificacao exige uma chave, \n"
    "sendo que e aconselhavel que seja um numero no minimo de 5 algarismos.\n"
    "Note que so e possivel desencripar um texto com a chave certa.\n\n\n"
    "Insira a chave: ";
inline const std::string kWorking = "\nCriptando...";
// Everything a normal run shows up to the pause.
inline const std::string kFinished = kIntroduction + kWorking + "...concluido.\n";
// The same with the pause prompt where the program shows its own.
inline const std::string kCompleted = kFinished + "Prima qualquer tecla para continuar . . .";
// Whether `out` is what a normal run shows on standard output: kCompleted,
// or on Windows, where the pause prompt is the command interpreter's own,
// kFinished with a prompt after it.
inline bool showsCompletedRun(const std::string& out) {
#ifdef _WIN32
  const std::string finished = consoleText(kFinished);
  return out.size() > finished.size() && out.compare(0, finished.size(), finished) == 0;
#else
  return out == kCompleted;
#endif
}
inline const std::string kPressEnter = "Prima ENTER para continuar...\n";
inline const std::string kMissingFiles =
    "Erro - Devem estar presentes no directorio do programa os ficheiros: "
    "\"input.txt\" e \"output.txt.\"\n";
// The missing-files error, then for each of `reasons` (a file's name and
// why it could not be opened) a line that names `folder`, the current
// folder of the run.
inline std::string missingFiles(const std::string& folder,
                                const std::vector<std::pair<const char*, const char*>>& reasons) {
  std::string text = kMissingFiles;
  for (const auto& [name, reason] : reasons) {
    text +=
        "Erro - \"" + std::string(name) + "\" no directorio \"" + folder + "\": " + reason + "\n";
  }
  return text;
}
inline const std::string kSameFile =
    "Erro - \"input.txt\" e \"output.txt\" sao o mesmo ficheiro.\n";
inline const std::string kKeyReadFailed = "Erro - Nao foi possivel ler a chave.\n";
inline const std::string kReadFailed = "Erro - Nao foi possivel ler o ficheiro \"input.txt\".\n";
inline const std::string kWriteFailed =
    "Erro - Nao foi possivel escrever o ficheiro \"output.txt\".\n";
inline const std::string kNotConfirmed =
    "Erro - \"output.txt\" tem o novo resultado, mas nao foi possivel confirmar que esta no "
    "disco.\n";
// What a piped run shows when it stops after "Criptando...": the line is
// ended before the error.
inline const std::string kStoppedWorking = kIntroduction + kWorking + "\n" + kPressEnter;
inline const std::string kNoKey = "Erro - Nao foi dada nenhuma chave.\n";
// The warnings after "...concluido.": a result that holds white space, one
// that holds byte 26 and no white space, a key that hides little, a key
// decided by a character outside ASCII, and one of which a part counts for
// nothing.
inline const std::string kNotRestorable =
    "Aviso - Este resultado nao pode ser desencriptado por inteiro: contem\n"
    "caracteres de espacamento, e as palavras a partir do primeiro deles nao\n"
    "voltam. Se estava a encriptar, guarde o original e escolha outra chave;\n"
    "se estava a desencriptar, a chave estava provavelmente errada.\n";
inline const std::string kEndsOnWindows =
    "Aviso - Este resultado contem o byte 26, que termina um texto no\n"
    "Windows: desencriptado no Windows, so volta ate ao primeiro byte 26;\n"
    "desencriptado no Linux, volta por inteiro. Se estava a encriptar e o\n"
    "texto vai ser desencriptado no Windows, guarde o original e escolha\n"
    "outra chave; se estava a desencriptar, a chave estava provavelmente\n"
    "errada.\n";
inline const std::string kWeakKey =
    "Aviso - Esta chave quase nao esconde o texto: a maior parte das letras\n"
    "continua a ser letra, e o resultado le-se em parte. Escolha outra chave.\n";
inline const std::string kKeyBeyondAscii =
    "Aviso - Uma chave com acentos pode dar outro resultado noutro\n"
    "computador ou noutra consola, onde os seus caracteres tem outro codigo.\n"
    "Use so algarismos e letras sem acento.\n";
inline const std::string kKeyPartIgnored =
    "Aviso - Da chave so contam o primeiro caracter e o numero logo a seguir,\n"
    "ate ao primeiro espaco: o resto nao conta, e esta chave da o resultado\n"
    "de uma mais curta. Use um numero de 5 algarismos ou mais.\n";

// The prompt shown again after a stop and a continue at the key.
inline const std::string kKeyPromptAgain = "Insira de novo a chave inteira: ";
// The line of a run broken off by Ctrl-C: "output.txt" as it was, or
// written in place, in part.
inline const std::string kInterruptedKept = "Interrompido - \"output.txt\" ficou como estava.\n";
inline const std::string kInterruptedInPlace =
    "Interrompido - \"output.txt\" tem so parte do novo resultado; o anterior perdeu-se.\n";

// The reason line of a missing `name` beside which `name` + ".txt" exists.
inline std::string doubledExtension(const std::string& name) {
  return "nao existe, mas existe \"" + name +
         ".txt\": o Windows esconde a extensao \".txt\"; mude-lhe o nome para \"" + name + "\".";
}

// The usage error of an argument that reads as a file's name.
inline std::string fileNameRejected(const std::string& argument) {
  return "valdrin: nao recebe nomes de ficheiros, le o \"input.txt\" da sua pasta / takes no "
         "file name, reads \"input.txt\" in its folder: \"" +
         argument + "\"\nVeja / see: valdrin --help\n";
}

// Small texts and keys, by what the result holds: the first warning that
// each gives (the rest of standard error).
struct SeparatorCase {
  const char* name;
  const char* text;
  const char* key;
  const std::string* warning;  // null for none
};
// Under "065" (span 0, key byte 65) the key bytes start 65, 66: "a" gives
// a space, "X" byte 26. Under "0123", "a" gives byte 26 and "b" byte 30.
inline const SeparatorCase kSeparatorCases[] = {
    {"white space only", "ab cd", "065", &kNotRestorable},
    {"byte 26 only", "ab ab", "0123", &kEndsOnWindows},
    {"both", "aX", "065", &kNotRestorable},
    {"neither", "ab  cd\nef\n", "12345", nullptr},
};

// Keys typed on a line, by the warnings about the key that each gives.
struct KeyWarningCase {
  const char* name;
  const char* line;  // without its end
  bool beyondAscii;
  bool partIgnored;
  // Whether only words after the key count for nothing, which only a line
  // typed at a terminal or console tells: piped, the rest of the line is
  // never read.
  bool wordsAfterOnly = false;
};
inline const KeyWarningCase kKeyWarningCases[] = {
    {"accented first character, UTF-8",
     "\xC3\xA7"
     "12345",
     true, true},
    {"accented first character, Latin-1",
     "\xE7"
     "12345",
     true, false},
    {"accented digit-free rest", "j\xC3\xA3o", false, true},
    {"a phrase", "minha frase secreta", false, true},
    {"a date", "03-01-2027", false, true},
    {"more words after a number", "12345 6789", false, true, true},
    {"digits", "12345", false, false},
    {"other digits", "10051", false, false},
};

// The warnings about the key of `c`, in the order they come, where it was
// `typed` at a terminal or console, or piped.
inline std::string keyWarningsOf(const KeyWarningCase& c, bool typed) {
  const bool ignored = c.partIgnored && (typed || !c.wordsAfterOnly);
  return (c.beyondAscii ? kKeyBeyondAscii : "") + (ignored ? kKeyPartIgnored : "");
}

inline const std::string kStreamOnFile =
    "Erro - A saida do programa nao pode ir para \"input.txt\" nem para \"output.txt\".\n";

// Key "12345" is span 1 and key byte 252, so its key bytes run
// 252, 252, 253, 253 and again.
inline const std::string kTwoLines = "ab  cd\nef\n";
inline const std::string kTwoLinesOut = "\x9D\x9E \x9E\x99 \x99\x9A ";
// An enciphered text from an earlier run, perhaps its only copy.
inline const std::string kOldOutput = "\x9D\x9E \x9E\x99 \x99\x9A old enciphered text ";

#endif  // VALDRIN_APP_TESTING_TEXTS_TESTING_H_
