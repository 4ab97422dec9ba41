/*
 * Runs the snapshot of one volume on a worker thread: Start launches Execute, which stores the
 * first shadow device or an error text and raises the done flag last.
 */
#include "services/snapshots/VssThread.h"

#include "foundation/ExtSysUtils.h"

TVssThread::TVssThread(const QString& drive) : FDrive(drive) {}

TVssThread::~TVssThread()
{
  // Destroying a joinable std::thread terminates the program, so this waits for Execute to finish.
  if (FThread.joinable())
    FThread.join();
}

void TVssThread::Start()
{
  FThread = std::thread([this] { Execute(); });
}

void TVssThread::Execute()
{
  try {
    FCopy.WriteLineToLog(SafeFormat(QStringLiteral("Starting snapshot creation for \"%s\""), {FDrive}));
    FCopy.Initialize(0, QString(), false);
    FCopy.CreateSnapshotSet(FDrive);
    const auto devices = FCopy.ShadowDevices();
    if (!devices.isEmpty()) {
      FVolumeRoot = devices.first().first;
      FShadowDeviceName = devices.first().second;
      FSuccess = true;
    }
  } catch (const Exception& e) {
    FError = e.Message();
    try {
      FCopy.WriteLineToLog(QStringLiteral("ERROR : ") + e.Message());
    } catch (...) {
    }
  } catch (const std::exception& e) {
    FError = QString::fromLocal8Bit(e.what());
  }
  // Release order makes the results written above visible to a caller that sees Done return true.
  FDone.store(true, std::memory_order_release);
}

std::unique_ptr<TVssThread> CreateVssThread(const QString& drive, bool)
{
  return std::make_unique<TVssThread>(drive);
}
