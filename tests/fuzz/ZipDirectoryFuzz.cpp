// Feeds arbitrary bytes to the reading of a zip archive's end records,
// central directory and local headers. The first byte splits the rest into
// up to four segments, so that directories that run from one segment into
// the next are read too. Anything but EZipFormatError escaping, a crash or
// a read out of bounds is a finding.

#include "foundation/PathUtils.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipDirectory.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

void ReadArchive(std::vector<std::unique_ptr<TMemoryStream>>& segments)
{
  TStream& last = *segments.back();
  const TZipDirInfo info = LocateZipDirectory(last);
  const TZipSegmentSource source = [&](quint32 index) -> TStream& {
    if (index != info.ThisDisk && index >= segments.size() - 1)
      throw EZipFormatError(TCopyResult::ReadNextSegment, "no such segment");
    return index == info.ThisDisk ? last : *segments[index];
  };
  ReadZipDirectory(info, source, [&](quint64, TZipDirEntry& e) {
    const QString name = ZipEntryDisplayName(e);
    try {
      SafeRelativePath(name);
    } catch (const EUnsafeNameError&) {
    }
    (void)ZipEntryIsDir(e);
    try {
      TStream& s = source(e.DiskStart);
      const qint64 dataEnd = e.DiskStart == info.DirDisk ? qint64(info.DirOffset) : -1;
      TZipFileInfo fi;
      ReadZipEntryHeader(s, e, dataEnd, fi);
    } catch (const EZipFormatError&) {
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  const size_t parts = size_t(data[0] % 4) + 1;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  std::vector<std::unique_ptr<TMemoryStream>> segments;
  const qsizetype step = rest.size() / qsizetype(parts);
  for (size_t i = 0; i < parts; ++i) {
    const qsizetype from = qsizetype(i) * step;
    const qsizetype len = i + 1 == parts ? rest.size() - from : step;
    segments.push_back(std::make_unique<TMemoryStream>(rest.mid(from, len)));
  }
  try {
    ReadArchive(segments);
  } catch (const EZipFormatError&) {
  }
  return 0;
}
