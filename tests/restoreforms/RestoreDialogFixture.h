#pragma once
// The restore dialog in a private program home: settings, task and log
// folders in a temporary folder, a backup made with cp from a source tree,
// the task-file and zip choosers answered by the test, and the progress
// window of its runs closed when it shows the final status. Message boxes
// are the real windows, answered with AnswerBox.

#include "backup/JobResult.h"
#include "backup/forms/QueuedRunObserver.h"
#include "backup/forms/ProgressWindow.h"
#include "foundation/InitProg.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "restore/forms/RestoreDlg.h"
#include "tests/backup/TaskTestSupport.h"
#include "tests/restore/RestoreRunSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/EventWait.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GlobalState.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MsgDialogs.h"
#include "ui/NumberEdit.h"
#include "ui/ProgressBar.h"
#include "ui/RadioGroup.h"
#include "ui/ShowMessageDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// A radio button or check box takes a click on its mark and caption.
inline void ClickMark(QAbstractButton* button)
{
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Types text into an editable combo box, replacing what it held.
inline void TypeInto(QComboBox* combo, const QString& text)
{
  combo->lineEdit()->selectAll();
  QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
  QTest::keyClicks(combo->lineEdit(), text);
}

// Answers the next question box (either kind the suite shows) by the
// button whose caption is caption ("Yes", "No", "Cancel", "OK"); its text
// goes into text.
inline void AnswerBox(const QString& caption, QString* text = nullptr, int tries = 300)
{
  AnswerModal<QDialog>(
      [caption, text](QDialog& dialog) {
        QList<QAbstractButton*> buttons;
        if (auto* timed = qobject_cast<TTimedMessageDialog*>(&dialog)) {
          buttons = timed->buttons();
          if (text)
            *text = timed->text();
        } else if (auto* box = qobject_cast<TShowMsgDialog*>(&dialog)) {
          buttons = {box->btLeft, box->btCenter, box->btClose};
          if (text)
            *text = box->stInfo->text();
        }
        // the caption as written, or as the language in use shows it
        const auto shown = [](const QString& c) { return DomainText("RTL", c.toUtf8().constData()).remove(u'&'); };
        for (QAbstractButton* b : buttons)
          if (b->isVisible() && (b->text().remove(u'&') == caption || b->text().remove(u'&') == shown(caption) ||
                                 b->text().remove(u'&') == shown(u'&' + caption))) {
            b->click();
            return;
          }
        ADD_FAILURE() << "no button " << caption.toStdString() << " in " << dialog.metaObject()->className();
        dialog.reject();
      },
      tries);
}

class RestoreDialogTest : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    TnSettings = TestSettings();
    TnSettings.ViewSettings.AutoWaitTime = 0;
    for (const char* dir : {"cfg", "tasks", "src"})
      QDir().mkpath(Dir.File(dir));
    IniFolder = Dir.File("cfg/");
    IniName = Dir.File("cfg/tarnwick.ini");
    DefLogName = Dir.File("cfg/tarnwick.log");
    TaskFolder = Dir.File("tasks/");
    MakeDialog();
  }
  // The dialog as a start makes it, in the language in use.
  void MakeDialog()
  {
    Dialog = std::make_unique<TRestoreDialog>();
    Dialog->Init(IniName);
    Dialog->ChooseTaskFile = [this](const QString& title, const QString&, bool save) {
      Chosen << title;
      return save ? SaveName : LoadName;
    };
    Dialog->ChooseZipFile = [this](const QString& title, const QString&, const QString&) {
      Chosen << title;
      return QString();
    };
    Dialog->RunInProgressWindow = [this](TWindowJob job, TJobDone done) {
      // The window, its timer and its run end after the run's end is told.
      struct TShown {
        TProgressWindow Window;
        QTimer Timer;
        std::unique_ptr<TWindowedJob> Run;
      };
      auto* shown = new TShown;
      QObject::connect(&shown->Timer, &QTimer::timeout, &shown->Window, [this, shown] {
        if (OnWindow)
          OnWindow(shown->Window);
        if (shown->Window.InStatusView())
          shown->Window.CloseStatus();
      });
      shown->Timer.start(20);
      ++Runs;
      ++Active;
      shown->Run = std::make_unique<TWindowedJob>(shown->Window, std::move(job),
                                                  [this, shown, done = std::move(done)](const TJobResult& result) {
                                                    shown->Timer.stop();
                                                    PostToGui([this, shown] {
                                                      delete shown;
                                                      --Active;
                                                    });
                                                    if (done)
                                                      done(result);
                                                  });
    };
  }
  // Start returns at once: the test goes on when every run has ended and
  // its window has gone. The bound only ends a run that would never end.
  void WaitForRuns()
  {
    EXPECT_TRUE(ServeEventsUntil([this] { return Active == 0; }, 600000)) << "the runs ended";
  }
  // Start clicked, and its run waited for.
  void ClickStart(QAbstractButton* start)
  {
    QTest::mouseClick(start, Qt::LeftButton);
    WaitForRuns();
  }
  void TearDown() override
  {
    Dialog.reset();
    TWindowedTest::TearDown();
  }

  // A source tree of a few files and its backup (separate files) made by cp.
  void MakeBackup(int dirs = 2, int subDirs = 1, int files = 2)
  {
    for (int d = 0; d < dirs; ++d)
      for (int s = 0; s <= subDirs; ++s)
        for (int f = 0; f < files; ++f) {
          const QString sub = s == 0 ? QString() : QStringLiteral("/s%1").arg(s);
          Dir.Write(QStringLiteral("src/d%1%2/f%3.txt").arg(d).arg(sub).arg(f),
                    QStringLiteral("file %1 %2 %3\n").arg(d).arg(s).arg(f).toUtf8());
        }
    Dir.Write("src/top.txt", "top\n");
    ASSERT_EQ(RunTool("cp", {"-a", Dir.File("src"), Dir.File("backup")}).ExitCode, 0);
  }

  // The dialog shown as the main window shows it, for a new task.
  void ShowNew(const QString& buTask = QString())
  {
    Dialog->PrepareNewTask(buTask);
    Dialog->show();
    QApplication::processEvents();
  }

  TTempDir Dir;
  TSavedValue<TTnSettings> FSettings{TnSettings};
  TSavedValue<QString> FIniFolder{IniFolder}, FIniName{IniName}, FDefLog{DefLogName}, FTaskFolder{TaskFolder};
  TEnvVar NoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
  std::unique_ptr<TRestoreDialog> Dialog;
  QString SaveName;
  QString LoadName;
  QStringList Chosen;
  std::function<void(TProgressWindow&)> OnWindow;
  int Runs = 0;
  int Active = 0;  // runs started whose window has not gone yet
};

// The total bar of a progress window and the share its title and the tray
// tip show, as seen while the run goes on.
struct TTotalSamples {
  QList<int> Bars;
  QList<int> Shares;

  void Take(TProgressWindow& window)
  {
    if (!window.IsActive() || window.InStatusView())
      return;
    window.UpdateView();
    Bars << window.findChild<TNewProgressBar*>(QStringLiteral("TotalProgressBar"))->Position();
    Shares << window.State().Values().Total;
  }
  // Moved from 0 during the run, never back.
  void ExpectMoving() const
  {
    ASSERT_FALSE(Bars.isEmpty());
    int last = 0;
    for (qsizetype i = 0; i < Bars.size(); ++i) {
      EXPECT_GE(Bars[i], last) << "the total never goes back";
      EXPECT_EQ(Bars[i], Shares[i]);
      last = Bars[i];
    }
    EXPECT_TRUE(std::any_of(Bars.begin(), Bars.end(), [](int b) { return b > 0 && b < 100; }))
        << "seen " << Bars.size() << " times, last " << last;
  }
};
