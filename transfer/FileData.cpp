/*
 * Resets the record of a copy's source and fills it from the path's directory entry: times, size
 * and attributes first, then mode and owner.
 */
#include "transfer/FileData.h"

#include "foundation/PathUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

void TFileStreamData::Reset()
{
  FileStream.reset();
  BufferSize = 0;
}

void TFileData::Reset()
{
  FileName.clear();
  FullPath.clear();
  FileSize = 0;
  FileAttr = faArchive;
  TimeStamps.Reset();
  StreamData.Reset();
  UnixMode = 0;
  Owner = Group = -1;
}

bool FindFileData(const QString& givenPath, TFileData& fileData)
{
  fileData.Reset();
  const QString path = ExcludeTrailingPathDelimiter(givenPath);
  fileData.FileName = ExtractFileName(path);
  TFileAttrData data;
  if (GetFileAttrData(path, data, false) != 0)
    return false;
  AssignFileTimes(fileData.TimeStamps, data);
  fileData.FileSize = data.FileSize;
  fileData.FileAttr = data.FileAttributes;
  TStatInfo st;
  // A failed stat does not fail the look-up: UnixMode stays 0 and the owner ids -1, as Reset left
  // them.
  if (StatPath(path, false, &st) == SysErr::Success) {
    fileData.UnixMode = st.Mode;
    fileData.Owner = st.Owner;
    fileData.Group = st.Group;
  }
  return true;
}
