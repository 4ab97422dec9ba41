/*
 * Hands argc and argv to RunAlmanor and returns its exit code.
 */
#include "programs/almanor/forms/AlmanorRun.h"

int main(int argc, char** argv)
{
  return almanor::RunAlmanor(argc, argv);
}
