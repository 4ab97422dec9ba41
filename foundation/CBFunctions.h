#pragma once
// Callback types through which copy workers, the stream cipher and the zip
// archive report progress and ask for cancellation.
//
// Progress protocol: a negative count announces a step (the action) and its
// total byte count as -total; a positive count is the running count of that
// step. The speed-limit flag is true only for passes that read the source or
// write the destination.

#include <QString>
#include <QStringList>
#include <functional>

// The operation being reported. Ordinals are stored; append only.
enum class TFileAction {
  acNone, acCopy, acCompress, acUnCompress, acEncrypt, acDecrypt, acVerify, acZipVerify,
  acAddVerify, acFtpWrite, acFtpRead, acScan, acZipCopy, acSegmentCopy, acPrepare
};

using TFileProgressEvent = std::function<void(TFileAction action, qint64 count, bool speedLimit)>;
// Per-entry status while a zip directory is read.
using TGetNumStrProc = std::function<void(int value, const QString& s)>;
// Cancel query of long operations: true = stop.
using TStatusEvent = std::function<bool()>;
// Time-out query of a zip archive that waits for a worker.
using TTimeOutEvent = std::function<bool()>;
// Confirmation asked by the zip writer when a segment's disk is full.
using TConfirmEvent = std::function<bool()>;
// Fills a list of files for an information window.
using TGetStrings = std::function<void(QStringList& list)>;
