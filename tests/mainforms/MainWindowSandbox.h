#pragma once
// A private home with the main program's settings, in which the tests of
// the main window open it offscreen. Message boxes go to FBoxes; FStart,
// when set, takes the place of starting further programs.

#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "main/CommandLine.h"
#include "main/ProgramSettings.h"
#include "main/forms/BuMainForm.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TMainWindowSandbox : public ::testing::Test {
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

  // "Section/Key=Value" lines into the settings file.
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
    if (FStart)
      form->StartProcess = FStart;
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
  std::function<bool(const QString& program, const QStringList& arguments)> FStart;
};
