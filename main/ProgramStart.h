#pragma once
// The start of the main program, from the process arguments to its exit
// code: start flags, the restart with administrator rights, the one
// interactive instance per user, the command line, the settings file and
// the job of the start.
//
// Until the main window exists an interactive start says so and ends with
// 0, and a second interactive start hands its task file to the running
// instance and ends with 0.

// The exit code of the program.
int RunMainProgram(int argc, char** argv);
