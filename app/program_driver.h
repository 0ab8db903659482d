// The program's whole flow of control, written over the calls of
// app/platform.h alone.

#ifndef VALDRIN_APP_PROGRAM_DRIVER_H_
#define VALDRIN_APP_PROGRAM_DRIVER_H_

class Platform;

// Runs the program once in the current working directory. With any
// argument in `argv` (`argc` strings, the program's name first), it only
// answers that command line (usage, version or an error, status 2 for the
// error) and opens no file; an error then waits for ENTER where the
// console is the program's alone (a window that closes with it). Without
// one it opens "input.txt" and "output.txt", shows the introduction, reads
// the key from standard input, writes each transformed word of "input.txt"
// followed by one space, shows the completion text and the warnings that
// are due (a result that holds white space, or byte 26 and no white space;
// a key that hides little, one decided by a character outside ASCII, one
// of which a part counts for nothing) and pauses, for a key pressed once
// the pause shows. Nothing typed from the key to the pause is echoed; a
// Ctrl-C in between says what "output.txt" holds. Standard input that ends
// before a key is typed stops the run: nothing is written.
// The words go to a new file that takes the place of "output.txt" in one
// step, on the disk, before the completion text is shown; a run that stops
// before that leaves "output.txt" as it was. Where replacing it would
// change what "output.txt" is (see app/result_file.h), it is
// emptied once the first read of "input.txt" has succeeded and written in
// place. Once the key is given, a name that no longer leads to the file
// opened at the start is opened again and checked again, so the result is
// that of the file named "input.txt" then, under the name "output.txt".
// Returns the exit status: 0 when the run ended in order, the result in
// place and the completion text shown; 1 on every path that stops it: a
// file that cannot be opened (a missing one included), standard output or
// error led into either file (refused before anything is written), both
// names leading to one file, no key given, the key or the text that could
// not be read ("input.txt" gone at the key included), or a result that
// could not be written whole, put in place, or confirmed on the disk.
// It runs on the system's own calls (makeSystemPlatform).
int runProgram(int argc, const char* const* argv);

// The same run on the calls of `system`: its files, its console and its
// standard streams, its signals and the calls its result is made with,
// which the tests fail at will. The run's files are named relative to the
// current folder.
int runProgram(Platform& system, int argc, const char* const* argv);

#endif  // VALDRIN_APP_PROGRAM_DRIVER_H_
