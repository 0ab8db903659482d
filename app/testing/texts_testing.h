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
// The warnings after "...concluido.": a result that holds white space or
// byte 26, and a key that hides little.
inline const std::string kNotRestorable =
    "Aviso - Este resultado nao pode ser desencriptado por inteiro: contem\n"
    "caracteres de espacamento ou o byte 26, que termina um texto no\n"
    "Windows, e as palavras a partir do primeiro deles nao voltam. Se estava\n"
    "a encriptar, guarde o original e escolha outra chave; se estava a\n"
    "desencriptar, a chave estava provavelmente errada.\n";
inline const std::string kWeakKey =
    "Aviso - Esta chave quase nao esconde o texto: a maior parte das letras\n"
    "continua a ser letra, e o resultado le-se em parte. Escolha outra chave.\n";
inline const std::string kStreamOnFile =
    "Erro - A saida do programa nao pode ir para \"input.txt\" nem para \"output.txt\".\n";

// Key "12345" is span 1 and key byte 252, so its key bytes run
// 252, 252, 253, 253 and again.
inline const std::string kTwoLines = "ab  cd\nef\n";
inline const std::string kTwoLinesOut = "\x9D\x9E \x9E\x99 \x99\x9A ";
// An enciphered text from an earlier run, perhaps its only copy.
inline const std::string kOldOutput = "\x9D\x9E \x9E\x99 \x99\x9A old enciphered text ";

#endif  // VALDRIN_APP_TESTING_TEXTS_TESTING_H_
