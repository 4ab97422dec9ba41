// The device copier's read of a device tree: a folder device of N objects
// read into the object list the window and the runs use, at two sizes, as
// the time per 10,000 objects (grows with N where the read is not linear).
// Also the tree read through `find` as the floor of the file system.
//
//   tn_bench_devicetree [SMALL] [LARGE] [WORKDIR]
//
// Builds the trees (default 10,000 and 30,000 files, 100 per folder) in
// WORKDIR (default: a new temporary folder) and takes the best of three
// warm reads of each. Goal: the time per 10,000 objects of the large tree
// at most 1.3 x that of the small one.

#include "bench/BenchTiming.h"
#include "bench/BenchTree.h"
#include "programs/gantry/DeviceSources.h"
#include "programs/gantry/PortableDeviceUtils.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct TRead {
  int Objects = 0;
  double Seconds = 0;
  double FindSeconds = 0;
};

TRead ReadTree(const QString& work, int files)
{
  const QString folder = QStringLiteral("%1/device%2").arg(work).arg(files);
  if (!QDir(folder).exists()) {
    std::printf("building %d files ...\n", files);
    MakeSmallFileTree(folder + QStringLiteral("/Storage"), files);
  }
  gantry::TPortableDeviceManager manager(std::make_unique<gantry::TFolderDeviceSource>(
      QList<gantry::TFolderDevice>{{QStringLiteral("Bench"), folder}}));
  gantry::TPortableDevice* device = manager.GetDevice(0);
  TRead r;
  r.Seconds = BestOfThreeSeconds([&] {
    device->Content()->Refresh();
    r.Objects = device->Content()->ObjectCount();
  });
  r.FindSeconds = BestOfThreeSeconds([&] {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("find"), {folder, QStringLiteral("-printf"), QStringLiteral("%s %T@\n")});
    p.waitForFinished(-1);
  });
  return r;
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const int small = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int large = argc > 2 ? std::atoi(argv[2]) : 30000;
  QTemporaryDir tmp;
  const QString work = argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path();
  double perSmall = 0;
  for (const int files : {small, large}) {
    const TRead r = ReadTree(work, files);
    const double per = r.Seconds * 10000.0 / std::max(1, r.Objects);
    if (files == small)
      perSmall = per;
    std::printf("device tree of %d objects: %.3f s, %.3f s per 10,000 objects (find: %.3f s)\n", r.Objects,
                r.Seconds, per, r.FindSeconds);
    if (files == large && perSmall > 0)
      std::printf("  per 10,000 objects, large / small: %.2f (goal <= 1.3)\n", per / perSmall);
  }
  return 0;
}
