#pragma once
// The watchdog's daily log "Sentrel yyyy-mm-dd.log" in the log folder:
// UTF-8 with a byte-order mark, lines ended by CR LF, appended.
//
// A line that cannot be written closes the log (the caller is told once);
// nothing raises, so a copy thread that reports a line is never stopped by
// the log. One thread.

#include "platform/FileHandle.h"

#include <QDate>
#include <QString>

class TDailyLog {
public:
  // The name of the day's log in logDir.
  static QString FileNameFor(const QString& logDir, const QDate& day);

  // Opens (or creates) the day's log; false when it cannot be.
  bool Open(const QString& logDir, const QDate& day);
  void Close() { FFile.Close(); }
  bool IsOpen() const { return FFile.IsOpen(); }
  const QString& FileName() const { return FName; }

  // Appends text as a line; false (and the log closed) when that fails.
  bool WriteLine(const QString& text);

private:
  QString FName;
  TFileHandle FFile;
};
