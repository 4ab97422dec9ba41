/*
 * Hands the command line to RunMainProgram and returns its result.
 */
#include "main/ProgramStart.h"

int main(int argc, char** argv)
{
  return RunMainProgram(argc, argv);
}
