// Prints every task of one folder of a task store as the model sees it:
// tn_store_dump <store folder> <task folder path>. The round-trip test
// compares it with what it registered.

#include "tests/scheduling/TaskDescription.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3)
    return 2;
  TSchedulerPaths paths;
  paths.StoreDir = args[1];
  std::unique_ptr<TTaskScheduler> scheduler;
  if (ConnectTaskScheduler(scheduler, paths) < 0)
    return 1;
  scheduler->SetPath(args[2]);
  if (!scheduler->TaskFolder())
    return 1;
  std::fputs(DescribeFolder(*scheduler->TaskFolder()).toUtf8().constData(), stdout);
  return 0;
}
