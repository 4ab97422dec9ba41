#pragma once
// What the volume helpers of the snapshot tests share: an image file on a
// loop device, and the mounts to end before the device goes.

#include <QString>
#include <QStringList>

#include <functional>

// Needs root and loop devices: the reason when this machine has not, else empty.
QString LoopDevicesMissing();
// Makes an image file of sizeMiB and attaches it; the loop device, or empty
// with the reason in skipReason. prepare (may be null) runs on the image
// before it is attached and gives a reason to stop, or empty.
QString AttachImage(const QString& image, int sizeMiB, QString& skipReason,
                    const std::function<QString(const QString& image)>& prepare = {});
void DetachLoopDevice(const QString& loop);
// Mount points of this process for which keep(point, source) holds, deepest first.
QStringList MountPointsWhere(const std::function<bool(const QString& point, const QString& source)>& keep);
// Unmounts them (detached when busy), deepest first.
void UnmountAll(const QStringList& points);
