#pragma once
// The program `tarnwick` run as a child process in a private home: its own
// HOME, XDG_RUNTIME_DIR (mode 0700) and no display, so runs of the tests in
// parallel never meet.

#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct TProgramRun {
  int ExitCode = -1;
  bool TimedOut = false;  // killed after the hang guard of Run
  QByteArray Err;
  QByteArray Out;
};

class TProgramSandbox {
public:
  TProgramSandbox();
  QString Path(const QString& name) const { return FDir.File(name); }
  QString Home() const { return FDir.File("home"); }
  QString RuntimeDir() const { return FDir.File("run"); }
  // The program's default log file.
  QString DefaultLog() const { return FDir.File("home/.config/Tarnwick/tarnwick.log"); }
  QProcessEnvironment Environment() const;
  // Writes the bytes to the named file (parent folders made); its path.
  QString Write(const QString& name, const QByteArray& data) const { return FDir.Write(name, data); }

  // A task file (UTF-8) backing up source into dest; extra lines go into
  // section "Global". Returns its path.
  QString WriteTask(const QString& name, const QString& source, const QString& dest,
                    const QString& extraGlobal = QString()) const;
  // A source folder with a file in it.
  QString MakeSource(const QString& name) const;

  // Runs the program in the sandbox folder and waits for its end. The wait
  // only guards against a hang: runs that flush their copies to disk can
  // take long on a busy machine.
  TProgramRun Run(const QStringList& args, const QByteArray& input = QByteArray()) const;
  // Starts it without waiting.
  void Start(QProcess& process, const QStringList& args) const;

private:
  TTempDir FDir;
};
