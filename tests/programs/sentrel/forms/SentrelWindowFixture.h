#pragma once
// The watchdog's main window in a private home: its settings folder
// ~/.config/Tarnwick, a source folder src/ and a destination dst/ of the
// backup task tasks/t.buj, a stand-in for the main program, and a desktop
// with a notification area unless a test says otherwise.

#include "../SentrelTestSupport.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "programs/sentrel/forms/SentrelMain.h"
#include "programs/sentrel/forms/WatchdogDialogs.h"
#include "tests/support/ProgramHome.h"
#include "tests/ui/UiTestSupport.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

class TSentrelWindowTest : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    QDir().mkpath(FHome.Config());
    for (const char* dir : {"src", "dst", "tasks", "docs/Tarnwick"})
      QDir().mkpath(FHome.Path(dir));
    SetCfgFileName(FHome.Config() + "Tarnwick.cfg");
    Spec.Destination = FHome.Path("dst");
    Spec.Sources = {FHome.Path("src")};
  }
  void TearDown() override
  {
    SetCfgFileName(QString());
    TWindowedTest::TearDown();
  }

  QString Task() const { return FHome.Path("tasks/t.buj"); }
  QString Src(const QString& name = QString()) const { return FHome.Path("src") + (name.isEmpty() ? "" : "/" + name); }
  QString Dst() const { return FHome.Path("dst"); }
  QString IniName() const { return FHome.Config() + "Sentrel.ini"; }
  QString Home(const QString& name) const { return FHome.Path(name); }

  std::unique_ptr<sentrel::TfrmSentrel> Open(const QStringList& args = {})
  {
    auto form = std::make_unique<sentrel::TfrmSentrel>(
        args, sentrel::TSentrelPaths{FHome.Config(), FHome.Path("docs") + "/", MainProgram});
    const bool tray = TrayShown;
    form->TrayAvailable = [tray] { return tray; };
    form->Start();
    QApplication::processEvents();
    return form;
  }

  // "Add directory" with the task chosen in the file dialog, as a user does.
  static void AddTask(sentrel::TfrmSentrel& form, const QString& task)
  {
    AnswerModal<QFileDialog>([task](QFileDialog& f) {
      f.selectFile(task);
      static_cast<QDialog&>(f).accept();
    });
    QTest::mouseClick(form.btnAdd, Qt::LeftButton);
  }

  // The check box of a list line switched with the space key.
  static void ToggleCheck(sentrel::TfrmSentrel& form, int row)
  {
    form.lbDirs->setFocus();
    form.lbDirs->setCurrentRow(row);
    QTest::keyClick(form.lbDirs->viewport(), Qt::Key_Space);
    QApplication::processEvents();
  }

  static QStringList Lines(const QListWidget* list)
  {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
      lines << list->item(i)->text();
    return lines;
  }

  // The button of the open message box with this caption, clicked.
  static void ClickBoxButton(const QString& caption)
  {
    AnswerModal<TShowMsgDialog>([caption](TShowMsgDialog& box) {
      for (QPushButton* b : box.findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove('&') == caption) {
          b->click();
          return;
        }
      ADD_FAILURE() << "no button " << caption.toStdString();
      static_cast<QDialog&>(box).reject();
    });
  }

  TProgramHome FHome{"sentrel"};
  TTaskSpec Spec;
  QString MainProgram;
  bool TrayShown = true;  // the desktop has a notification area
};
