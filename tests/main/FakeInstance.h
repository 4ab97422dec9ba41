#pragma once
// A stand-in for a further instance of the program, for the tests of the
// parallel launcher: a script that records its arguments, one per line, in
// "<task>.args" (its own path first) and then runs the task file (its last
// argument) as shell commands, so each task says what its instance does.

#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes the script into dir; its path.
QString WriteFakeInstance(const TTempDir& dir);

// Task bodies for the fake instance:
// marks itself started, waits until peers tasks of its folder have started
// (exits 99 when they never do: they were not run side by side), then exits
// with code;
QByteArray TogetherThenExit(int peers, int code);
// writes its process id to "<task>.pid" and sleeps until it is ended;
QByteArray SleepUntilEnded(bool ignoreTerminate = false);

// The arguments an instance recorded for taskFile (the program first).
QStringList RecordedArguments(const QString& taskFile);
// The process ids in the "<task>.pid" files of taskFiles, once all are
// there (empty after a minute without them).
QVector<qint64> WaitForPids(const QStringList& taskFiles);
// True when no process has the id any more.
bool ProcessGone(qint64 pid);
