#pragma once
// The time-stamp file of a backup destination: "$TimeStamp.tnu" in the base
// folder, 8 bytes holding the run's start as a little-endian double of
// local days since 1899-12-30 (TDateTime), its last write time the same
// moment. Differential and incremental runs read it to decide whether their
// destination must be emptied again.
//
// The new stamp replaces the old one by rename over it, so a crash leaves
// the old or the new stamp, never a short one. Stateless; any thread.

#include "foundation/DateTimeUtils.h"

#include <QByteArray>
#include <QString>

// "$TimeStamp.tnu"
QString TimeStampFileName();

// Dir + "/" + "$TimeStamp.tnu" (dir with or without its trailing "/").
QString TimeStampPath(const QString& dir);

// The file's 8 bytes for time, and back; a short or non-finite value reads as 0.
QByteArray TimeStampBytes(TDateTime time);
TDateTime TimeStampFromBytes(const QByteArray& bytes);

struct TTimeStampWrite {
  int Error = 0;              // 0, or the suite error number of the failed write
  bool MadeWritable = false;  // an old read-only stamp was made writable first
};

// Writes the stamp of time into dir and sets its last write time to it.
TTimeStampWrite WriteTimeStampFile(const QString& dir, TDateTime time);
// The stamp in dir; 0 when there is none or it cannot be read.
TDateTime ReadTimeStampFile(const QString& dir);
