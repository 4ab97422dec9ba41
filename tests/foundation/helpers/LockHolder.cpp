// A backup run in another process: creates the lock file in the folder
// argv[1] for the task argv[2], says "locked" and holds it until it is killed
// or its input ends; it never deletes the file, as a run cut off would not.
#include "foundation/InitProg.h"

#include <QString>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
  if (argc < 3)
    return 2;
  if (!CreateLockFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]))) {
    std::puts("failed");
    return 1;
  }
  std::puts("locked");
  std::fflush(stdout);
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  _exit(0);
}
