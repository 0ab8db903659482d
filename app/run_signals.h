// The signals (or console events) that end or stop a run, and the one
// record of what a run has to undo before it ends that way.
//
// That record is the only state of app/ at file scope; the kernel cap and
// the cached choice of kernel (cipher/block_kernel.h) are the program's
// other process state. A handler runs at any point of the run (on POSIX
// systems inside any call; on Windows on a thread of its own), so what it
// needs cannot be handed to it and lives in static storage in
// app/run_signals_posix.cpp or app/run_signals_windows.cpp. It holds the
// terminal or console settings that HiddenTyping and pauseForKeyPress
// changed (app/console.h), to be put back, the new result that
// ResultFile::start made and has not yet committed (app/result_file.h), to
// be removed, and the line that tells the user, when the run is broken
// off, what "output.txt" holds then. Nothing else reads or writes it: the
// console and the result file change it only through the calls of
// app/run_signals_posix.h or app/run_signals_windows.h, and the driver
// through recordInterruptNotice below, each of which changes it as one
// step that no handler sees half done.

#ifndef VALDRIN_APP_RUN_SIGNALS_H_
#define VALDRIN_APP_RUN_SIGNALS_H_

// While it lives, every signal (or console event) whose default action
// ends the process, and which can be caught, first puts back a terminal or
// console that HiddenTyping or pauseForKeyPress changed, discarding what
// was typed at it and not yet read, and removes a new result started by
// ResultFile::start and not yet committed; it then ends the process as it would
// have. Where processes can be stopped, a stop puts the terminal back the
// same way first, and the continue that follows changes it again. Signals
// that the process was started with ignored stay ignored. One at a time,
// created before the files are opened and living until the run returns.
// Each handler is put in once, and left in place when it ends: with no
// terminal changed and no result pending, a handler then does only what
// its signal's own action does. While it lives the process leaves no core
// dump or crash report (on Linux it is marked as one that must not dump),
// and a write past the file size limit fails instead of ending it
// (SIGXFSZ is ignored).
// The user's interrupt (Ctrl-C, and Ctrl-Break on Windows) ends the
// process the same way, after `notice` (see recordInterruptNotice); on
// Windows with the status that Windows gives a process ended by Ctrl-C,
// STATUS_CONTROL_C_EXIT.
class RunSignals {
 public:
  RunSignals();
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;
};

// Records `notice`, one line of static storage (null for none), to be
// written on a line of its own to standard error when the user's interrupt
// ends the run, after the terminal has been put back.
void recordInterruptNotice(const char* notice);

#endif  // VALDRIN_APP_RUN_SIGNALS_H_
