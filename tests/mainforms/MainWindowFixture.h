#pragma once
// The main window offscreen in a private home: its settings file, the
// example task with absolute paths, and a window that starts no further
// programs (their arguments are kept in FStarted).
#include "backup/forms/ZeigFortschritt.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "main/CommandLine.h"
#include "main/ProgramSettings.h"
#include "main/forms/BuMainForm.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// Ends the status view of every progress window as soon as it shows one.
class TStatusCloser {
public:
  TStatusCloser()
  {
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TZeigFortschritt*>(w); window && window->InStatusView())
          window->CloseStatus();
    });
    FTimer.start(20);
  }

private:
  QTimer FTimer;
};

class TMainWindowFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitBuConsts();
    QString title, date;
    InitProgramInfo("Tarnwick", "6.3.0", GetCopyrightLine(), 3, title, date);
    FSettings = LoadMainSettings(FCmd, FHome.Config(), TIniLoc::ilNormal);
    SetMessagePresenter(&FBoxes);
  }
  void TearDown() override { SetMessagePresenter(nullptr); }

  // The example task of the repository with absolute paths, backing up
  // its sample files into dest.
  QString ExampleTask(const QString& name, const QString& dest, const QString& note = QString())
  {
    QFile example(TN_SOURCE_DIR "/examples/example.buj");
    EXPECT_TRUE(example.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(example.readAll());
    text.replace("Destination=build/example-backup", "Destination=" + dest);
    text.replace("Source=examples/sample-files", "Source=" TN_SOURCE_DIR "/examples/sample-files");
    if (!note.isEmpty())
      text.replace("[Global]\n", "[Global]\nNote=" + note + "\n");
    const QString file = FSettings.TaskFolder + name;
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
  }
  void WriteSettings(const QStringList& lines)
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FSettings.IniName, false);
    for (const QString& line : lines) {
      const QString section = line.section('/', 0, 0);
      const QString pair = line.section('/', 1);
      ini.WriteString(section, pair.section('=', 0, 0), pair.section('=', 1));
    }
    ini.Save();
  }
  std::unique_ptr<TBuMainForm> OpenWindow()
  {
    auto form = std::make_unique<TBuMainForm>(FCmd, FSettings);
    form->StartProcess = [this](const QString& program, const QStringList& args) {
      FStarted << program;
      FStarted << args;
      return true;
    };
    FCmd.NoSplash = true;
    form->InitProgram();
    form->show();
    QApplication::processEvents();
    return form;
  }

  TProgramHome FHome;
  TTempDir FDir;
  TCmdLineState FCmd;
  TMainSettings FSettings;
  TScriptedBoxes FBoxes;
  QStringList FStarted;
};

