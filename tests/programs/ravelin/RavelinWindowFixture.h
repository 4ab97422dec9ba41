#pragma once
// The restore window in a private home: its settings folder
// ~/.config/Tarnwick with "Ravelin.ini", the main program's settings file
// and the shared configuration file, and a backup folder to start on.

#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "programs/ravelin/forms/RestoreMain.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ProgramHome.h"
#include "tests/ui/UiTestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

class TRavelinWindowTest : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    QDir().mkpath(FHome.Config());
    QDir().mkpath(Backup());
    SetCfgFileName(FHome.Config() + "Tarnwick.cfg");
  }
  void TearDown() override
  {
    SetCfgFileName(QString());
    TWindowedTest::TearDown();
  }

  QString IniName() const { return FHome.Config() + "Ravelin.ini"; }
  QString Backup() const { return FHome.Path("backup"); }

  // Lines "Section/Key=value" into a settings file of the suite.
  static void WriteIni(const QString& file, const QStringList& lines)
  {
    TUnicodeIniFile ini(file, TIniOpen::ForWrite);
    for (const QString& line : lines)
      ini.WriteString(line.section('/', 0, 0), line.section('/', 1).section('=', 0, 0), line.section('=', 1));
    ini.Save();
  }

  std::unique_ptr<ravelin::TMainForm> Open(const QStringList& args)
  {
    auto form = std::make_unique<ravelin::TMainForm>(args);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  static void Quit(ravelin::TMainForm& form)
  {
    QTest::mouseClick(form.bbQuit, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
  }

  // The sections of a settings file as Python's configparser reads them.
  static QJsonObject ReadWithConfigparser(const QString& file)
  {
    const TToolResult r = RunPython("import configparser, json, sys\n"
                                    "c = configparser.ConfigParser(interpolation=None)\n"
                                    "c.optionxform = str\n"
                                    "c.read(sys.argv[1], encoding='utf-16')\n"
                                    "print(json.dumps({s: dict(c[s]) for s in c.sections()}))\n",
                                    {file});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).object();
  }

  TProgramHome FHome{"ravelin"};
};
