#pragma once
// Names of suite snapshots as runs of other processes or boots would have
// made them, for tests that plant such snapshots.

#include "platform/Snapshots.h"

#include <QFile>
#include <QString>

// The first eight digits of this boot's id, as snapshot names carry them.
inline QString OwnBootId()
{
  QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed().remove(u'-').left(8)
                                     : QStringLiteral("00000000");
}

// A suite snapshot's name of boot, process pid and time (yyyyMMddTHHmmss).
inline QString SuiteSnapshotName(const QString& boot, qint64 pid, const QString& time)
{
  return QLatin1String(SnapshotNamePrefix) + boot + u'-' + QString::number(pid) + u'-' + time + QStringLiteral("-00ab");
}
