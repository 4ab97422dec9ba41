#pragma once
// Runs tools that nobody here wrote (python3, unzip, gzip, ...) from tests.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct TToolResult {
  int ExitCode = -1;    // -1: could not start or crashed
  QByteArray Out;
  QByteArray Err;
};

// The tool's standard output as text (the local encoding), without the
// surrounding white space.
QString Out(const TToolResult& r);

// Full path of a program on PATH, or empty.
QString FindTool(const QString& name);
// 7-Zip: 7zz (package 7zip) or 7z (p7zip-full); empty when neither is there.
QString FindSevenZip();
// Runs program with arguments, feeding input on stdin; waits up to timeoutMs.
TToolResult RunTool(const QString& program, const QStringList& args,
                    const QByteArray& input = {}, int timeoutMs = 60000);
// The system interpreter (the one Debian's modules are for).
QString SystemPython();
// Runs a Python script with the system interpreter.
TToolResult RunPython(const QString& script, const QStringList& args = {},
                      const QByteArray& input = {});

// Starts a server script with the system interpreter that prints its port
// on its first line: the port, or 0 with what the script wrote to errFile
// in error (an empty errFile passes its errors on).
quint16 StartPythonServer(QProcess& server, const QStringList& scriptAndArgs, const QString& errFile,
                          QString* error = nullptr);
// Closes its input, which ends such a server, and kills it after 5 s.
void StopPythonServer(QProcess& server);

// Skips the current test when a tool is missing.
#define TN_REQUIRE_TOOL(name)                                              \
  do {                                                                     \
    if (FindTool(name).isEmpty()) GTEST_SKIP() << "tool not installed: " << (name); \
  } while (0)
