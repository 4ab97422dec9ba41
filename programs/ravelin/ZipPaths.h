#pragma once
// Paths that reach into a zip archive, such as "/backup/set.zip/docs/a.txt":
// the restore program shows archives as folders when it does not unpack
// them. Only the names are looked at, never the files. Stateless.

#include <QString>

namespace ravelin {

// Cuts path back, name by name, until it names a ".zip" file: true with
// path the archive and subPath what followed it; false with path unchanged
// and subPath empty when no name on the way is an archive's.
bool FindZipArchiveInPath(QString& path, QString& subPath);
// True with subPath empty when path names a ".zip" file, or with path cut
// after the first ".zip/" (without regard to case) and subPath the rest.
bool SplitZipPath(QString& path, QString& subPath);
// path is a zip archive or lies inside one.
bool IsInZipArchive(const QString& path);

}  // namespace ravelin
