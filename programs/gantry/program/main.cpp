/*
 * Passes the process arguments on and returns RunGantry's result as exit code.
 */
#include "programs/gantry/forms/GantryRun.h"

int main(int argc, char** argv)
{
  return gantry::RunGantry(argc, argv);
}
