// The program's whole flow of control.

#ifndef VALDRIN_APP_PROGRAM_DRIVER_H_
#define VALDRIN_APP_PROGRAM_DRIVER_H_

// Runs the program once in the current working directory. With any
// argument in `argv` (`argc` strings, the program's name first), it only
// answers that command line (usage, version or an error, status 2 for the
// error) and opens no file. Without one it opens
// "input.txt" and "output.txt", shows the introduction, reads the key from
// standard input, writes each transformed word of "input.txt" to
// "output.txt" followed by one space, shows the completion text and pauses.
// Returns the exit status: 0 when the run ended in order, the path where a
// file is missing included; 1 when the text could not be read or written
// whole, or when both names lead to one file.
int runProgram(int argc, const char* const* argv);

#endif  // VALDRIN_APP_PROGRAM_DRIVER_H_
