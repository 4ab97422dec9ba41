#include "backup/SourceDirs.h"

#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"

namespace {

QString LabelOfVolumePath(const QString& path)
{
  const qsizetype end = path.indexOf(u':', 1);
  return end < 0 ? QString() : path.mid(1, end - 1);
}

// A plain path on a removable drive that is mounted elsewhere now: the part
// below the folder named after the label (where desktops mount removable
// media: /media/<user>/<label>, /run/media/<user>/<label>). Null when no
// folder of the path carries the label.
QString RestBelowLabel(const QString& dir, const QString& label)
{
  const QStringList parts = dir.split(PathDelim, Qt::SkipEmptyParts);
  for (qsizetype i = parts.size() - 1; i >= 0; --i)
    if (parts[i].compare(label, Qt::CaseInsensitive) == 0)
      return parts.mid(i + 1).join(PathDelim) + (i + 1 < parts.size() ? QString(PathDelim) : QString());
  return QString();
}

bool OnVolume(const QString& dir, const QString& label)
{
  QString current;
  return GetVolumeLabel(dir, current) && current.compare(label, Qt::CaseInsensitive) == 0;
}

// The directory of the entry on the volume with the label, or empty while
// the volume is not mounted. notMappable: mounted, but the path cannot be
// placed on it.
QString FindOnVolume(const QString& dir, const QString& label, bool volumePath, bool* notMappable)
{
  if (volumePath) {
    QString path = dir;
    QString found;
    return ResolveVolumePath(path, found, false) == 1 ? AddPathDelimiter(path) : QString();
  }
  if (OnVolume(dir, label))
    return dir;
  const QString root = FindDriveByLabel(label);
  if (root.isEmpty())
    return QString();
  const QString rest = RestBelowLabel(dir, label);
  *notMappable = rest.isNull();
  return rest.isNull() ? QString() : AddPathDelimiter(root) + rest;
}

QString RelativeToDrive(const QString& dir, const QString& drive)
{
  const QString root = AddPathDelimiter(drive);
  return dir.startsWith(root) ? dir.mid(root.size()) : QString();
}

int ResolveOnVolume(const QString& label, bool volumePath, bool prompt, const TSourceDirOptions& options,
                    TSourceDir& result)
{
  bool notMappable = false;
  QString dir = FindOnVolume(result.Dir, label, volumePath, &notMappable);
  while (dir.isEmpty()) {
    if (notMappable || options.SkipDir || !prompt || !options.Prompt)
      return TSourceDirResult::NotAvailable;
    const QString where = u'"' + label + QStringLiteral("\" (") + ExtractFileDrive(result.Dir) + u')';
    const TVolumePrompt::TAnswer answer = options.Prompt->AskForVolume(
        _("Backup of ") + result.Dir, SafeFormat(_("Volume %s not found!\r\nPlease insert medium!"), {where}));
    if (answer == TVolumePrompt::TAnswer::Skip)
      return TSourceDirResult::Skipped;
    if (answer == TVolumePrompt::TAnswer::Closed)
      return TSourceDirResult::Cancelled;
    dir = FindOnVolume(result.Dir, label, volumePath, &notMappable);
  }
  const QString mount = ExtractFileDrive(dir);
  result.Dir = dir;
  result.RelPath = RelativeToDrive(dir, mount);
  // The drive folder at the destination follows the label, whatever mount
  // point the medium has today.
  const bool byLabel = options.DestMode == 0 || options.DestMode == 6;
  result.Drive = byLabel ? u':' + label + u':' : mount;
  return TSourceDirResult::Success;
}

}  // namespace

int ResolveSourceDir(const QString& path, const QString& volumeName, bool prompt, const TSourceDirOptions& options,
                     TSourceDir& result)
{
  result = TSourceDir{AddPathDelimiter(path), QString(), QString()};
  // A volume-name path means nothing until its volume is found, whatever
  // NoVolCheck says.
  const bool volumePath = IsVolumePath(path);
  const QString label = volumePath ? LabelOfVolumePath(path) : volumeName;
  if (!label.isEmpty() && (volumePath || !options.NoVolCheck))
    return ResolveOnVolume(label, volumePath, prompt, options, result);

  int kind = GetDriveKind(result.Dir);
  if (kind == TDriveKind::Unavailable) {
    ReconnectNetPath(result.Dir);
    kind = GetDriveKind(result.Dir);
  }
  if (kind == TDriveKind::Unavailable)
    return TSourceDirResult::NotAvailable;
  if (kind == TDriveKind::Network) {
    const int rc = ConnectNetworkPath(result.Dir, options.UserName, MakeUserAccount(options.UserName, QString()),
                                      true, !options.SkipDir && prompt);
    if (rc != TSourceDirResult::Success)
      return rc;
  }
  if (kind == TDriveKind::Removable && !IsVolumeReady(result.Dir))
    return TSourceDirResult::NotAvailable;
  result.Drive = ExtractFileDrive(result.Dir);
  result.RelPath = RelativeToDrive(result.Dir, result.Drive);
  return TSourceDirResult::Success;
}
