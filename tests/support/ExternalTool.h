#pragma once
// Runs tools that nobody here wrote (python3, unzip, gzip, ...) from tests.

#include <QByteArray>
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
// Runs a Python script with the system interpreter (the one Debian's modules are for).
TToolResult RunPython(const QString& script, const QStringList& args = {},
                      const QByteArray& input = {});

// Skips the current test when a tool is missing.
#define TN_REQUIRE_TOOL(name)                                              \
  do {                                                                     \
    if (FindTool(name).isEmpty()) GTEST_SKIP() << "tool not installed: " << (name); \
  } while (0)
