/*
 * Splits paths at a zip archive by their text alone; FindZipArchiveInPath searches from the end,
 * SplitZipPath from the start.
 */
#include "programs/ravelin/ZipPaths.h"

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "transfer/ExtFileTools.h"

namespace ravelin {

bool FindZipArchiveInPath(QString& path, QString& subPath)
{
  QString archive = ExcludeTrailingPathDelimiter(path);
  while (!archive.isEmpty() && !IsZipFile(archive)) {
    const qsizetype cut = archive.lastIndexOf(PathDelim);
    archive = cut <= 0 ? QString() : archive.left(cut);
  }
  subPath.clear();
  if (archive.isEmpty())
    return false;
  // Skips the slash after the archive; when path is the archive itself, mid starts past the end
  // and gives an empty string.
  subPath = ExcludeTrailingPathDelimiter(path).mid(archive.size() + 1);
  path = archive;
  return true;
}

bool SplitZipPath(QString& path, QString& subPath)
{
  subPath.clear();
  if (IsZipFile(path))
    return true;
  const QString marker = QStringLiteral(".zip") + PathDelim;
  const qsizetype at = PosText(marker, path);
  if (at <= 0)
    return false;
  // For "/b/s.zip/d" at is 5 and end 9: subPath is "d", path "/b/s.zip".
  const qsizetype end = at - 1 + marker.size();  // PosText counts from 1
  subPath = path.mid(end);
  path = path.left(end - 1);
  return true;
}

bool IsInZipArchive(const QString& path)
{
  QString copy = path, subPath;
  return FindZipArchiveInPath(copy, subPath);
}

}  // namespace ravelin
