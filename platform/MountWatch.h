#pragma once
// Tells when file systems are mounted or unmounted (a drive plugged in or
// removed, a share connected): the kernel marks /proc/self/mountinfo as
// having an exceptional condition after every change of the mount table.
//
// The signal arrives in the thread that made the object (the GUI thread).

#include "platform/FileHandle.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

class TMountWatch : public QObject {
  Q_OBJECT
public:
  explicit TMountWatch(QObject* parent = nullptr, const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"));

  // False when the table cannot be opened: no change will be told.
  bool Watching() const { return FFile.IsOpen(); }

signals:
  void MountsChanged();

private:
  void TableChanged();

  TFileHandle FFile;
  QSocketNotifier* FNotifier = nullptr;
};
