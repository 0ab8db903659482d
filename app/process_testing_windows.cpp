// Running the program on Windows: its standard streams are files in the
// folder of the run, so nothing is lost to buffering between processes.

#include <windows.h>

#include <string>

#include "app/process_testing.h"

namespace {

// A path of this machine's own form; under Wine a Unix path is the same
// path on drive Z:.
std::string nativePath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

HANDLE inheritable(const std::string& path, bool forWriting) {
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
  const HANDLE file = CreateFileA(
      path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      &attributes, forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) giveUp("cannot open " + path);
  return file;
}

// `argument` quoted so that the C runtime of the program reads it back as
// it is: backslashes are literal except before a double quote.
std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    text.append(backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, '\\');
  return text + "\"";
}

}  // namespace

ProcessResult runProgramIn(const std::string& dir, const StandardStreams& standard) {
  // Beside the folder, not in it, so that the run sees only its own files.
  const std::string streams = dir + ".streams";
  CreateDirectoryA(streams.c_str(), nullptr);
  writeFile(streams + "\\stdin", standard.input);
  const HANDLE in =
      inheritable(standard.inputFrom.empty() ? streams + "\\stdin" : standard.inputFrom, false);
  const HANDLE out = inheritable(streams + "\\stdout", true);
  const HANDLE err = inheritable(streams + "\\stderr", true);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // A null handle is what a process started without that stream gets.
  startup.hStdInput = standard.closeInput ? nullptr : in;
  startup.hStdOutput = standard.closeOutput ? nullptr : out;
  startup.hStdError = standard.closeError ? nullptr : err;
  PROCESS_INFORMATION process = {};
  std::string program = nativePath(VALDRIN_PROGRAM);
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& argument : standard.arguments) commandLine += " " + quoted(argument);
  const BOOL started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                      nullptr, dir.c_str(), &startup, &process);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) giveUp("cannot start " + program);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  ProcessResult result;
  result.out = readFile(streams + "\\stdout");
  result.err = readFile(streams + "\\stderr");
  result.status = static_cast<int>(code);
  DeleteFileA((streams + "\\stdin").c_str());
  DeleteFileA((streams + "\\stdout").c_str());
  DeleteFileA((streams + "\\stderr").c_str());
  RemoveDirectoryA(streams.c_str());
  return result;
}
