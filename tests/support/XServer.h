#pragma once
// A private X server (Xvfb) on a display nobody else uses, for tests that
// start a program and must see from outside which windows it shows: the
// window list is read with xwininfo, a tool nobody here wrote.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class TXServer {
public:
  TXServer();
  ~TXServer();
  bool Ok() const { return !FDisplay.isEmpty(); }
  QString Display() const { return FDisplay; }
  // DISPLAY set to this server and Qt's X11 platform chosen.
  void Apply(QProcessEnvironment& env) const;
  // The titles of the windows that are mapped and viewable now.
  QStringList ViewableWindows() const;
  // Waits until a viewable window's title contains text; false when none
  // came within the hang guard.
  bool WaitForWindow(const QString& text, int guardMs = 60000) const;

private:
  QProcess FServer;
  QString FDisplay;
};
