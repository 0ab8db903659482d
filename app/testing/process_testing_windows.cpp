// Running the program on Windows: its standard streams are files in a
// folder beside the one of the run, so nothing is lost to buffering between
// processes; standard input is a file, or a pipe for a run under way.

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "app/testing/process_testing.h"
#include "app/testing/running_program_testing.h"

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

enum class Use { kRead, kWrite, kAppend };

HANDLE inheritable(const std::string& path, Use use) {
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
  const DWORD access = use == Use::kRead    ? GENERIC_READ
                       : use == Use::kWrite ? GENERIC_WRITE
                                            : FILE_APPEND_DATA | SYNCHRONIZE;
  const DWORD disposition = use == Use::kRead    ? OPEN_EXISTING
                            : use == Use::kWrite ? CREATE_ALWAYS
                                                 : OPEN_ALWAYS;
  // Shared in every way, as a command interpreter's redirection is, so
  // that the program can open and rename the same files.
  const HANDLE file =
      CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// The folder of the standard streams of a run in `dir`: beside it, not in
// it, so that the run sees only its own files.
std::string streamsFolderOf(const std::string& dir) {
  const std::string streams = dir + ".streams";
  CreateDirectoryA(streams.c_str(), nullptr);
  return streams;
}

// Starts the program in `dir` with `in` as its standard input and the
// others as `standard` says, into files in `streams`. Returns the process.
HANDLE startProgram(const std::string& dir, const StandardStreams& standard, HANDLE in,
                    const std::string& streams) {
  const HANDLE out = standard.outputTo.empty() ? inheritable(streams + "\\stdout", Use::kWrite)
                                               : inheritable(standard.outputTo, Use::kAppend);
  const HANDLE err = standard.errorTo.empty() ? inheritable(streams + "\\stderr", Use::kWrite)
                                              : inheritable(standard.errorTo, Use::kAppend);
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
  // The test's own environment, with the additions after it.
  std::string environment;
  if (!standard.environment.empty()) {
    char* const own = GetEnvironmentStringsA();
    for (const char* variable = own; *variable != '\0'; variable += std::strlen(variable) + 1) {
      environment.append(variable).push_back('\0');
    }
    FreeEnvironmentStringsA(own);
    for (const std::string& variable : standard.environment)
      environment.append(variable).push_back('\0');
    environment.push_back('\0');
  }
  const BOOL started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                      environment.empty() ? nullptr : &environment[0], dir.c_str(),
                                      &startup, &process);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) giveUp("cannot start " + program);
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Waits for the end of `process`, closes it and collects what it wrote
// into the files of `streams`, which are removed.
ProcessResult collect(HANDLE process, const std::string& streams) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  ProcessResult result;
  result.out = readFile(streams + "\\stdout");
  result.err = readFile(streams + "\\stderr");
  result.status = static_cast<int>(code);
  for (const char* name : {"\\stdin", "\\stdout", "\\stderr"}) {
    DeleteFileA((streams + name).c_str());
  }
  RemoveDirectoryA(streams.c_str());
  return result;
}

}  // namespace

ProcessResult runProgramIn(const std::string& dir, const StandardStreams& standard) {
  const std::string streams = streamsFolderOf(dir);
  writeFile(streams + "\\stdin", standard.input);
  const HANDLE in = inheritable(
      standard.inputFrom.empty() ? streams + "\\stdin" : standard.inputFrom, Use::kRead);
  const HANDLE process = startProgram(dir, standard, in, streams);
  CloseHandle(in);
  return collect(process, streams);
}

struct RunningProgram::Process {
  HANDLE process = nullptr;
  HANDLE input = nullptr;
  // The folder of the files of standard output and error.
  std::string streams;
};

RunningProgram::RunningProgram(const std::string& dir, const StandardStreams& streams)
    : process_(std::make_unique<Process>()) {
  process_->streams = streamsFolderOf(dir);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &attributes, 0)) giveUp("cannot make a pipe");
  // Our end stays ours: the program must see the end of its input when it
  // is closed here.
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  process_->input = write;
  process_->process = startProgram(dir, streams, read, process_->streams);
  CloseHandle(read);
  if (!streams.input.empty()) send(streams.input);
}

RunningProgram::~RunningProgram() {
  if (finished_) return;
  terminate();
  finish();
}

int RunningProgram::pid() const { return static_cast<int>(GetProcessId(process_->process)); }

void RunningProgram::send(const std::string& bytes) {
  DWORD written = 0;
  if (process_->input == nullptr ||
      !WriteFile(process_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                 nullptr) ||
      written != bytes.size()) {
    giveUp("cannot write to the program's standard input");
  }
}

bool RunningProgram::running() {
  return !finished_ && WaitForSingleObject(process_->process, 0) == WAIT_TIMEOUT;
}

bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Read after the check of the end, so that all it wrote is seen.
    const bool ended = !running();
    result_.out = readFile(process_->streams + "\\stdout");
    if (result_.out.find(text) != std::string::npos) return true;
    if (ended || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void RunningProgram::terminate() {
  if (finished_) return;
  TerminateProcess(process_->process, 137);
  WaitForSingleObject(process_->process, INFINITE);
}

ProcessResult RunningProgram::finish() {
  if (finished_) return result_;
  if (process_->input != nullptr) CloseHandle(process_->input);
  process_->input = nullptr;
  result_ = collect(process_->process, process_->streams);
  finished_ = true;
  return result_;
}
