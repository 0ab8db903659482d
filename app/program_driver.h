// The program's whole flow of control.

#ifndef VALDRIN_APP_PROGRAM_DRIVER_H_
#define VALDRIN_APP_PROGRAM_DRIVER_H_

// Runs the program once in the current working directory: opens
// "input.txt" and "output.txt", shows the introduction, reads the key from
// standard input, writes each transformed word of "input.txt" to
// "output.txt" followed by one space, shows the completion text and pauses.
// Returns the exit status: 0 when the run ended in order, the path where a
// file is missing included; 1 when the text could not be read or written
// whole, or when both names lead to one file.
int runProgram();

#endif  // VALDRIN_APP_PROGRAM_DRIVER_H_
