#include "platform/MountWatch.h"

#include "platform/MountTable.h"

#include <QSocketNotifier>

#include <fcntl.h>

TMountWatch::TMountWatch(QObject* parent, const QString& mountInfo)
    : QObject(parent), FFile(::open(mountInfo.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC))
{
  if (!FFile.IsOpen())
    return;
  FNotifier = new QSocketNotifier(FFile.Get(), QSocketNotifier::Exception, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TMountWatch::TableChanged);
}

void TMountWatch::TableChanged()
{
  // Polling the table clears its mark: the next change marks it again.
  InvalidateMountTable();
  emit MountsChanged();
}
