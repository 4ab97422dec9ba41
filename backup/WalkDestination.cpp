/*
 * Default steps for a destination with nothing to do there: the file and scan steps return true so
 * the walk goes on, and FolderHandle reports no descriptor.
 */
#include "backup/WalkDestination.h"

bool TWalkDestination::OpenFiles(TWalkContext&, TWalkFolder&)
{
  return true;
}

bool TWalkDestination::BeginScan(TWalkContext&, TWalkFolder&)
{
  return true;
}

bool TWalkDestination::EndScan(TWalkContext&, TWalkFolder&)
{
  return true;
}

void TWalkDestination::LeaveFolder(TWalkContext&, TWalkFolder&) {}

void TWalkDestination::FinishFolder(TWalkContext&, const TWalkFolderEnd&) {}

int TWalkDestination::FolderHandle(const TWalkFolder&) const
{
  return -1;
}
