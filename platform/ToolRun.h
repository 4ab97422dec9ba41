#pragma once
// Running a system tool (gio, btrfs, mount, lvcreate, ...) as a program with
// an argument list, never through a shell, with a bounded wait: a tool that
// hangs is killed when the time is up. The tools' texts are read in English
// (LC_ALL=C). Blocks the calling thread; any thread.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TToolRun {
  int Code = 0;       // 0 ran; SysErr::Timeout; SysErr::CallNotImplemented (did not start)
  int ExitCode = -1;  // the tool's exit code; -1 when it crashed or did not end
  QString Output;     // standard output and error together
  bool Succeeded() const { return Code == 0 && ExitCode == 0; }
};

TToolRun RunSystemTool(const QString& program, const QStringList& args, int timeoutMs);

// The caller's environment with the tools' texts in English.
QProcessEnvironment SystemToolEnvironment();
