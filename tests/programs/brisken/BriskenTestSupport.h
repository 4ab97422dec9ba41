#pragma once
// A stand-in main program that records each start's arguments (one file
// per start) and ends with 3 or 4 when a task file's name holds "fail3" or
// "fail4"; an observer that records what a group run reports.

#include "foundation/MsgTypes.h"
#include "programs/brisken/GroupRun.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace brisken {

class TRecordingRunObserver : public TGroupRunObserver {
public:
  void LogLine(const QString& line, int) override { Lines << line; }
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    Errors << question.Text;
    return TJobObserver::Ask(question, button);
  }
  QStringList Lines;
  QStringList Errors;
};

class TFakeMainProgramTest : public ::testing::Test {
protected:
  TFakeMainProgramTest() : FOut("TN_FAKE_OUT", QFile::encodeName(Dir.File("calls")))
  {
    QDir().mkpath(Dir.File("calls"));
    Context.TnPath = Dir.WriteScript("bin/tarnwick", "f=$(mktemp \"$TN_FAKE_OUT/run.XXXXXX\")\n"
                                                     "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$f\"; done\n"
                                                     "case \"$*\" in *fail3*) exit 3;; *fail4*) exit 4;; esac\n"
                                                     "exit 0\n");
    Context.UserName = QStringLiteral("me");
  }

  // The arguments of every start.
  QList<QStringList> Calls() const
  {
    QList<QStringList> calls;
    for (const QString& name : QDir(Dir.File("calls")).entryList(QDir::Files, QDir::Name)) {
      QStringList args = QString::fromUtf8(Dir.Read("calls/" + name)).split(u'\n');
      args.removeLast();
      calls << args;
    }
    return calls;
  }

  TTempDir Dir;
  TGroupRunContext Context;

private:
  TEnvVar FOut;
};

}  // namespace brisken
