/*
 * Hands the command line to RunBrisken, whose result becomes the exit code.
 */
#include "programs/brisken/forms/BriskenRun.h"

int main(int argc, char** argv)
{
  return brisken::RunBrisken(argc, argv);
}
