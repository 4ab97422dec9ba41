/*
 * Hands the command line to RunRavelin and returns its result as the exit code.
 */
#include "programs/ravelin/forms/RavelinRun.h"

int main(int argc, char** argv)
{
  return ravelin::RunRavelin(argc, argv);
}
