#pragma once
// The source file of a copy: what every worker reads before copying and
// uses afterwards to give the copy its times and attributes.

#include "foundation/FileUtils.h"

#include <QIODevice>
#include <QString>
#include <memory>

// An open stream for sources that are not read by name (a device object).
struct TFileStreamData {
  std::shared_ptr<QIODevice> FileStream;  // shared with whoever opened it
  quint32 BufferSize = 0;

  void Reset();
};

struct TFileData {
  QString FileName;  // name part of the source path
  QString FullPath;  // not filled by FindFileData
  TFileStreamData StreamData;
  qint64 FileSize = 0;
  quint32 FileAttr = faArchive;
  TFileTimestamps TimeStamps;
  // st_mode and owner ids, where the caller knows them (0 and -1: not known).
  quint32 UnixMode = 0;
  qint64 Owner = -1;
  qint64 Group = -1;

  void Reset();
};

// Fills fileData from the entry of givenPath itself (folders included, links
// not followed), mode and owner too; false when there is none, fileData then
// reset with only FileName set.
bool FindFileData(const QString& givenPath, TFileData& fileData);
