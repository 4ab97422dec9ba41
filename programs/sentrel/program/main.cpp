/*
 * Hands the process arguments to RunSentrel and returns its exit code.
 */
#include "programs/sentrel/program/SentrelRun.h"

int main(int argc, char** argv)
{
  return sentrel::RunSentrel(argc, argv);
}
