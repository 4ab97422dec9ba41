/*
 * Starts Xvfb as a child process, learns its display from its standard output and asks xwininfo
 * about the windows on it. FDisplay is set last, only once a number was read, so it doubles as the
 * success mark behind Ok(). WaitForWindow() repeats ViewableWindows() until a title fits.
 */
#include "tests/support/XServer.h"

#include "tests/support/ExternalTool.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

TXServer::TXServer()
{
  if (FindTool(QStringLiteral("Xvfb")).isEmpty() || FindTool(QStringLiteral("xwininfo")).isEmpty())
    return;
  // -displayfd: the server picks a free display and names it on stdout.
  FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                         QStringLiteral("1280x1024x24")});
  if (!FServer.waitForStarted(10000))
    return;
  // Output may arrive in pieces, so this waits for a whole line; 20 seconds without new data, or
  // the server's exit, also ends it.
  while (!FServer.canReadLine() && FServer.waitForReadyRead(20000)) {
  }
  // A line "99" becomes the display ":99".
  const QByteArray number = FServer.readLine().trimmed();
  if (!number.isEmpty())
    FDisplay = u':' + QString::fromLatin1(number);
}

TXServer::~TXServer()
{
  if (FServer.state() == QProcess::NotRunning)
    return;
  FServer.terminate();
  if (!FServer.waitForFinished(5000))
    FServer.kill();
  // Waits again so that a killed server is reaped before the QProcess goes away.
  FServer.waitForFinished(5000);
}

void TXServer::Apply(QProcessEnvironment& env) const
{
  env.insert(QStringLiteral("DISPLAY"), FDisplay);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

QStringList TXServer::ViewableWindows() const
{
  QStringList titles;
  const TToolResult tree =
      RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-display"), FDisplay, QStringLiteral("-root"), QStringLiteral("-tree")});
  static const QRegularExpression line(QStringLiteral(R"re(^\s*(0x[0-9a-f]+) "(.*)": )re"));
  for (const QString& text : QString::fromUtf8(tree.Out).split(u'\n')) {
    const QRegularExpressionMatch m = line.match(text);
    if (!m.hasMatch() || m.captured(2).isEmpty())
      continue;
    // The tree lists unmapped windows too and does not tell them apart, so each titled one is
    // asked by its id.
    const TToolResult info =
        RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-display"), FDisplay, QStringLiteral("-id"), m.captured(1)});
    if (info.Out.contains("Map State: IsViewable"))
      titles << m.captured(2);
  }
  return titles;
}

bool TXServer::WaitForWindow(const QString& text, int guardMs) const
{
  QElapsedTimer t;
  t.start();
  // Looks at least once, even with guardMs 0.
  do {
    for (const QString& title : ViewableWindows())
      if (title.contains(text))
        return true;
    QThread::msleep(100);
  } while (t.elapsed() < guardMs);
  return false;
}
