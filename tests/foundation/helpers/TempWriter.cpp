// A run in another process that is writing a file: starts the atomic save
// of argv[1], writes some data, prints the temporary file's name and waits.
// A line "commit" on its input finishes the save and prints "done"; killed
// instead, it leaves the temporary file behind as a cut-off run does.
#include "foundation/SafeFile.h"

#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  if (argc < 2)
    return 2;
  TSafeFile file(QString::fromLocal8Bit(argv[1]));
  file.Write(QByteArray(4096, 'x'));
  std::puts(file.TempPath().toLocal8Bit().constData());
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    if (std::strncmp(line, "commit", 6) == 0) {
      file.Commit();
      std::puts("done");
      std::fflush(stdout);
      return 0;
    }
  }
  return 1;
}
