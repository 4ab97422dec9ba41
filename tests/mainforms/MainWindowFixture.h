#pragma once
// The main window offscreen in a private home, as the window tests open it
// (TMainWindowSandbox): the repository's example task written with absolute
// paths, and further instances recorded instead of started.

#include "backup/forms/ProgressWindow.h"
#include "tests/mainforms/MainWindowSandbox.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

// Ends the status view of every progress window as soon as it shows one.
class TStatusCloser {
public:
  TStatusCloser()
  {
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TProgressWindow*>(w); window && window->InStatusView())
          window->CloseStatus();
    });
    FTimer.start(20);
  }

private:
  QTimer FTimer;
};

// A run started from the main window goes on while its Start returns: the
// test goes on when the window runs nothing and every progress window has
// gone. The bound only ends a run that would never end.
inline bool RunsEnded(const TBuMainForm& form, int timeoutMs = 600000)
{
  return ServeEventsUntil(
      [&form] {
        if (form.BackupIsRunning())
          return false;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (qobject_cast<TProgressWindow*>(w))
            return false;
        return true;
      },
      timeoutMs);
}

class TMainWindowFixture : public TMainWindowSandbox {
protected:
  void SetUp() override
  {
    TMainWindowSandbox::SetUp();
    FStart = [this](const QString& program, const QStringList& args) {
      FStarted << program;
      FStarted << args;
      return true;
    };
  }

  // The example task of the repository with absolute paths, backing up
  // its sample files into dest.
  QString ExampleTask(const QString& name, const QString& dest, const QString& note = QString())
  {
    QFile example(TN_SOURCE_DIR "/examples/example.buj");
    EXPECT_TRUE(example.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(example.readAll());
    text.replace("Destination=../example-backup", "Destination=" + dest);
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

  QStringList FStarted;
};
