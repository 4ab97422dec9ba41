#pragma once
// A headless run of <dir>/src into <dir>/dst with the full path below the
// destination, copying contents and times only: what the editor's counts
// and removals are checked against.

#include "tests/backup/CopyRunFixture.h"

class TPlainRunFixture : public TCopyRunFixture {
protected:
  TPlainRunFixture()
  {
    Task.Xattrs = false;
    Task.CopyPerms = false;
    Task.DestMode = DestModes::FullPath;
  }
};
