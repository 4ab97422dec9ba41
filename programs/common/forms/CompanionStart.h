#pragma once
// The start every companion program makes: its arguments, the application
// (with windows or headless), its name and program information, the
// translations and date formats, and message boxes as windows where there
// are windows. Main thread, before anything else of the program runs.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

struct TCompanionStart {
  std::unique_ptr<QCoreApplication> App;
  // GetIniAndDocumentsDirs' folders, each ending in "/".
  QString AppDataDir;
  QString Documents;
};

// The arguments after the program's name, in the locale's encoding.
QStringList ProgramArguments(int argc, char** argv);

// argc is kept by the application: it must outlive the returned App.
TCompanionStart StartCompanionProgram(int& argc, char** argv, const QString& name, bool windows);

// While form lives, an interrupt (SIGTERM at logout, Ctrl+C) closes the open
// message boxes first, so that none of them holds the end, then calls atEnd
// (by default, closes form).
void EndOnInterrupt(QWidget& form, std::function<void()> atEnd = {});

// Shows form as the program's main window until the event loop ends (an
// interrupt closes it, see EndOnInterrupt); messages then no longer open
// windows. The loop's exit code.
int RunMainWindow(QWidget& form);
