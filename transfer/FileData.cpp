#include "transfer/FileData.h"

#include "foundation/PathUtils.h"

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
}

bool FindFileData(const QString& Path, TFileData& FileData)
{
  FileData.Reset();
  const QString path = ExcludeTrailingPathDelimiter(Path);
  FileData.FileName = ExtractFileName(path);
  TFileAttrData data;
  if (GetFileAttrData(path, data, false) != 0)
    return false;
  AssignFileTimes(FileData.TimeStamps, data);
  FileData.FileSize = data.FileSize;
  FileData.FileAttr = data.FileAttributes;
  return true;
}
