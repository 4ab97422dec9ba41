/*
 * Passes the process arguments to RunQuillon and returns its exit code.
 */
#include "programs/quillon/forms/QuillonRun.h"

int main(int argc, char** argv)
{
  return quillon::RunQuillon(argc, argv);
}
