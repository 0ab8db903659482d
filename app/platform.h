// What the program needs of the operating system beyond the standard
// library: the standard streams, the terminal, the final pause, the signals
// that end or stop a run, and the two files: opened with their stream
// buffers, checked against their names and the standard streams, and the
// result put in place of "output.txt" in one step. Each platform has its
// own implementation file; the driver uses nothing else of the system.

#ifndef VALDRIN_APP_PLATFORM_H_
#define VALDRIN_APP_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "app/file_buffer.h"

// Opens the null device in place of each of standard input, output and
// error that is closed when the program starts, so that no file opened
// later takes its place. A closed standard input then reads as ended.
// Call before anything else is opened.
void openClosedStandardStreams();

// Whether standard input comes from an interactive terminal or console.
bool standardInputIsTerminal();

// Whether standard output goes to an interactive terminal or console.
bool standardOutputIsTerminal();

// While it lives, every signal (or console event) whose default action
// ends the process, and which can be caught, first puts back a terminal or
// console that HiddenTyping or pauseForKeyPress changed, discarding what
// was typed at it and not yet read, and removes a new result started by
// startResult and not yet committed; it then ends the process as it would
// have. Where processes can be stopped, a stop puts the terminal back the
// same way first, and the continue that follows changes it again. Signals
// that the process was started with ignored stay ignored. One at a time,
// created before the files are opened and living until the run returns.
// Each handler is put in once, and left in place when it ends: with no
// terminal changed and no result pending, a handler then does only what
// its signal's own action does.
class RunSignals {
 public:
  RunSignals();
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;
};

// A line typed at a terminal, held whole until it is ended, since an
// erasure can still change any of it. Its bytes are set to zero before its
// memory is given back or used again (shortened, grown, destroyed), so that
// nothing typed outlives it.
class TypedLine {
 public:
  TypedLine() = default;
  ~TypedLine();
  TypedLine(const TypedLine&) = delete;
  TypedLine& operator=(const TypedLine&) = delete;

  const unsigned char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Adds `c` at the end.
  void append(unsigned char c);
  // Drops the bytes from `size` on; `size` is at most size().
  void shorten(std::size_t size);

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// How a read of a typed line ended.
enum class LineRead {
  kLine,    // the line was ended (by ENTER, or by the end-of-file key after text)
  kEnded,   // the input ended first: the end-of-file key at the start of a line, or a hangup
  kFailed,  // the read failed
};

// While it lives, and when standard input is an interactive terminal or
// console, what is typed there is not echoed; what was typed before it and
// not yet read is discarded first, so that no part of it is taken as the
// key. The settings are put back when it ends (and, while a RunSignals
// lives, before the process is ended or stopped by a signal). After each
// continue in the foreground (from any stop, SIGSTOP included, or from
// none), what was typed is discarded, the echo is hidden again and
// `promptAgain` is shown on a new line. Changes nothing when standard input
// is not one.
class HiddenTyping {
 public:
  explicit HiddenTyping(const char* promptAgain);
  ~HiddenTyping();
  HiddenTyping(const HiddenTyping&) = delete;
  HiddenTyping& operator=(const HiddenTyping&) = delete;

  // Whether the echo was hidden, that is whether standard input is an
  // interactive terminal or console whose settings could be changed.
  bool active() const { return active_; }

  // Whether the lines typed are to be read with readLine, which edits them
  // itself, so that the system's limit on the length of a line does not
  // cut them (a terminal, whose line editing is off while this lives).
  // When false, standard input is read as a stream, the system editing
  // the lines of a console.
  bool editsLines() const { return editsLines_; }

  // Only where editsLines(): reads the next line typed into `line` (which
  // it empties first), without its end, edited as the terminal would have
  // done with its own characters: erase (and backspace and DEL besides),
  // kill, and where the terminal has its extensions on, word erase and
  // literal next; a character erased is a whole UTF-8 character where the
  // terminal reads UTF-8. What was typed of the line is dropped when the
  // process is continued after a stop. Nothing is echoed; the bytes after
  // the line's end stay unread.
  LineRead readLine(TypedLine& line);

 private:
  bool active_;
  bool editsLines_ = false;
};

// Shows `prompt` and waits for one key press, as the system's "pause"
// command does; where the system has that command, its own prompt is shown
// instead. At a terminal the key press is taken whole: whatever else that
// key sent is discarded, so nothing of it is left to be read. When standard
// input is not a terminal, one character is read (returning at once at its
// end), and a standard output that is a terminal then ends its line.
void pauseForKeyPress(const char* prompt);

// Why a file named at the start of a run could not be opened.
enum class OpenFailure {
  kNone,            // opened; or, for "output.txt", missing where a new one can be made
  kMissing,         // no such file, or a link that leads to none
  kUnreadable,      // it may not be read, or the system would not open it for reading
  kFolder,          // a folder, not a file
  kWriteProtected,  // it may not be written
  kNoNewFile,       // missing, in a folder that takes no new file
  kNoReader,        // a named pipe that nothing reads
  kFailed,          // the system failed (too many open files, an input or output error)
};

// A file opened at the start of a run, or why it is not open.
struct OpenedFile {
  // Null when it is not open: see `failure`.
  std::unique_ptr<FileBuffer> file;
  OpenFailure failure = OpenFailure::kNone;
};

// Opens the file at `path` for reading, in text mode. A folder is not
// opened (kFolder); every failure but kMissing and kFolder is kUnreadable.
OpenedFile openForReading(const char* path);

// Opens the file at `path` for writing, in text mode, leaving what it holds
// as it is; a named pipe that nothing reads is not waited for (kNoReader).
// When it is missing, nothing is created: `file` is null and `failure`
// says whether its folder takes a new file (kNone) or not (kNoNewFile), as
// found by making one there and removing it at once, which leaves no name
// behind.
OpenedFile openForWritingUnemptied(const char* path);

// The current folder, as an absolute path; "." when the system cannot
// tell it.
std::string currentFolder();

// Whether the open files `a` and `b` are one and the same file, as the
// system identifies files (device and inode, or volume and file index),
// whatever names led to them.
bool sameOpenFile(const FileBuffer& a, const FileBuffer& b);

// Whether the name `path` leads now to the open `file` itself. False when
// it leads to another file or to none.
bool nameLeadsTo(const char* path, const FileBuffer& file);

// Which of the standard streams lead into one of two open files, where
// nothing of the dialogue may go.
struct StreamsOnFiles {
  // Whether standard output is one of them.
  bool output = false;
  // Whether standard error is one of them.
  bool error = false;
};

// Which of standard output and standard error are the open file `a` or `b`
// itself; a null file is none. Each stream and file is asked for its
// status once.
StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b);

// The size in bytes of the open `file`; false when it has none that is
// known (a device, a pipe).
bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size);

// Where the words of a run go. Either a new file beside "output.txt", in
// its folder, that takes its place in one step once it is whole (or takes
// the name, when there was no "output.txt"), or, where replacing
// "output.txt" would change what it is, the open "output.txt" itself,
// emptied and written in place. The cases written in place are decided
// from what the file and its folder are, before a byte is written: a
// symbolic link (written through, the link kept), a file with more than
// one name, anything but a regular file, a folder where no new file can be
// made or that may not be read to flush the rename, and an owner, group,
// access list or extended attribute that the new file could not be given,
// or permission bits that it would show wider than the old file's. Any
// other failure fails the result.
struct ResultFile {
  // Where the words are written; null when the result could not be
  // started.
  std::unique_ptr<FileBuffer> words;
  // The open "output.txt" that the new file is to replace; null when the
  // result is written in place, where `words` is that file, or when there
  // is no old file.
  std::unique_ptr<FileBuffer> replaced;
  // The name that the new file has until it is committed; empty while it
  // has none (an unnamed file, or in place).
  std::string pendingName;
  // Whether `words` is a new file (rather than "output.txt" in place).
  bool isNew = false;
};

// Starts the result for `output`, the file open at `path` ("output.txt"),
// or, when `output` is null, for a new "output.txt" at `path`. A new file
// takes the permission bits, owner, group, access list and extended
// attributes of `output`; with no `output`, it gets no more permission
// than `model` ("input.txt") has, less the umask. Written in place,
// `output` is emptied. While a RunSignals lives, a signal that ends the
// process removes the new file. It fails when `path` no longer leads to
// `output` (renamed since it was checked), and on any failure of the
// system. On failure `words` is null and `output` is left as it was.
ResultFile startResult(const char* path, std::unique_ptr<FileBuffer> output,
                       const FileBuffer& model);

// How a commit ended.
enum class CommitOutcome {
  kDone,          // the result is in place and on the disk
  kFailed,        // nothing changed (but what was written in place)
  kNotConfirmed,  // the result is in place, but its folder could not be flushed to the disk
};

// Makes `result` the file at `path`, whole, on the disk: its buffer written
// out and flushed to the disk, the new file renamed over `path` and the
// folder flushed to the disk in turn (in place, only the file flushed). On
// kFailed a new file has been removed and `path` holds what it held.
CommitOutcome commitResult(ResultFile& result, const char* path);

// Removes the new file of a result that is not to be committed, leaving
// "output.txt" as it was; when the file system would not remove it while
// it was open, it is removed again once closed. Nothing to remove for one
// written in place.
void discardResult(ResultFile& result);

// How the new file of a result is helped to the disk while it is made,
// where its file system gains from it.
struct ResultWriting {
  // Whether room was reserved for the file past its end, to be freed with
  // releaseUnusedRoom before the result is committed.
  bool roomReserved = false;
  // After each how many bytes written the writeback of them is to be
  // started (startWriteback); 0 for none.
  std::uint64_t writebackStep = 0;
};

// Gets the new file of a started `result` ready for about `expectedSize`
// bytes: where its file system gains from it (and for a result large
// enough to gain), reserves that room for it at once, keeping its size as
// it is, and tells whether and how often to start its writeback. Nothing
// for a result written in place. A reservation that fails is no error:
// the file is written as it would have been.
ResultWriting prepareResultWriting(const ResultFile& result, std::uint64_t expectedSize);

// Asks the system to start writing out to the disk the `length` bytes
// from `offset` of `file`, already written, waiting for none of it. Only
// advice: whatever the system does with it, nothing fails.
void startWriteback(const FileBuffer& file, std::uint64_t offset, std::uint64_t length);

// Frees the room reserved past the end of `file` (prepareResultWriting),
// once everything has been written to it; its size and bytes stay.
void releaseUnusedRoom(const FileBuffer& file);

// Whether "/?" on the command line asks for the usage, as it does for the
// system's own commands here.
bool slashQuestionAsksForUsage();

#endif  // VALDRIN_APP_PLATFORM_H_
