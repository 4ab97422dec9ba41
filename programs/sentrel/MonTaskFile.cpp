/*
 * Turns a backup task's INI file into a verdict on whether the task can be served, and into the
 * settings of one monitored entry. Both paths test the file's size before parsing it, read through
 * TTaskIniReader and turn an Exception into a return code. CheckTaskFile judges the backup method,
 * encryption and destination; ReadTaskSettings does not repeat those tests, so a caller has to run
 * the check first. Both take source directories through SourceOf, so a directory collected by the
 * check can be found again by its path.
 */
#include "programs/sentrel/MonTaskFile.h"

#include "backup/FileSelection.h"
#include "backup/SourceEntries.h"
#include "backup/SourceEntryFile.h"
#include "backup/TaskEnums.h"
#include "backup/TaskIniReader.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "programs/sentrel/MonTask.h"

#include <QFileInfo>

namespace {

const QString Global = TaskKeys::Global;
const QString HourPlaceholder = QStringLiteral("%hour%");

// The source directory of an entry section as the main program takes it.
QString SourceOf(const TTaskIniReader& in, const QString& section)
{
  const QString source = in.String(section, TaskKeys::Source);
  return source.contains(u'%') ? ExpandPathPlaceholders(source) : source;
}

int DirCountOf(const TTaskIniReader& in)
{
  return in.Count(Global, TaskKeys::DirCount, TInputLimits::MaxTaskEntries);
}

void CheckSize(const QString& fileName)
{
  // QFileInfo gives size 0 for a file that does not exist, so a missing file passes here. A file
  // of exactly the limit is still read.
  if (QFileInfo(fileName).size() > TInputLimits::MaxTaskFileBytes)
    throw Exception(_("Task file \"%1\" is larger than %2 bytes and is not read")
                        .arg(fileName)
                        .arg(TInputLimits::MaxTaskFileBytes));
}

// The folder filter text of an entry: its masks joined, "#" in front
// making the whole an expression and "##" standing for a "#" of a mask.
void ReadFolderFilter(const TExtensionList& entry, TTextFilter& filter)
{
  // Masks "a*" and "b*" become "a*|b*".
  QString text = entry.DirMask.join(u'|');
  filter.SetRegular(false);
  // Without masks the filter is switched off, not set to include nothing.
  if (text.isEmpty()) {
    filter.SetMode(TFilterMode::fmOff);
    return;
  }
  // "#^tmp" becomes the expression "^tmp"; "##old" becomes the plain mask "#old". A single "#" is
  // no expression and leaves an empty text.
  if (text.startsWith(u'#')) {
    filter.SetRegular(text.size() >= 2 && text[1] != u'#');
    text.remove(0, 1);
  }
  filter.SetMode(TFilterMode::fmInclude);
  // A text the filter rejects does not end the reading: the entry's other settings still count.
  try {
    filter.SetFilter(text);
  } catch (const EFilterError&) {
    // The filter keeps what it makes of a bad text.
  }
}

void ReadEntryFilters(const TExtensionList& entry, TMonFilter& f)
{
  f.FileFilter.Assign(entry.FFilter);
  f.IncludeExts = entry.InclMode == TIncludeMode::buInclude;
  f.ExtList.Clear();
  // Just the list belonging to the chosen mode is taken; the other one is ignored.
  for (const QString& type : (f.IncludeExts ? entry.Include : entry.Exclude).Names())
    f.ExtList.Add(type);
  f.IncludeSubDirs = entry.IncludeDirs;
  f.SubDirList.Clear();
  // With source "/data/src", the folder "/data/src/sub/deep/" is listed as "sub/deep", the form
  // SubDirList expects. An empty result (the source itself) or one that is still absolute is left
  // out.
  const QString base = AddPathDelimiter(entry.SPath);
  for (int i = 0; i < entry.SubDirList.Count(); ++i) {
    const QString rel = ExcludeTrailingPathDelimiter(MakeRelativePath(base, entry.SubDirList.Item(i).Path));
    if (!rel.isEmpty() && !IsAbsolutePath(rel))
      f.SubDirList.Add(rel);
  }
  ReadFolderFilter(entry, f.SubDirFilter);
}

// Common way out for an entry that cannot be used; log may be an empty function.
int Refuse(TMonTask& task, const std::function<void(const QString&)>& log, const QString& reason)
{
  if (log)
    log(reason);
  task.MonStatus = TMonTaskStatus::mtInvalid;
  return 2;
}

}  // namespace

bool DestinationServed(const QString& destination)
{
  // Copies are written below a folder: never relative to wherever the
  // program runs, nor to a network address that is no folder.
  if (destination.isEmpty() || !IsAbsolutePath(destination) || IsUrlPath(destination))
    return false;
  QString dest = AddPathDelimiter(destination);
  // The mask needs two percent signs, so a single "%" counts as an ordinary character of a folder
  // name.
  const QString mask = QStringLiteral("*%*%*");
  if (!FileMatchesMask(mask, dest))
    return true;
  // "/bak/%HOUR%/" becomes "/bak//" and is served; "/bak/%hour%/%date%/" still holds a pair of
  // percent signs and is refused.
  dest.remove(HourPlaceholder, Qt::CaseInsensitive);
  return !FileMatchesMask(mask, dest);
}

int CheckTaskFile(const QString& fileName, QVector<TTaskSource>* sources)
{
  // Asked first, as the size test would let a missing file through.
  if (!QFileInfo::exists(fileName))
    return TTaskCheck::Missing;
  try {
    CheckSize(fileName);
    const TTaskIniFile ini(fileName);
    const TTaskIniReader in(ini, fileName);
    const int destMode = in.Integer(Global, QStringLiteral("DestMode"), 0);
    bool usable = !in.Bool(Global, QStringLiteral("FtpBackup"), false) && destMode >= 0 && destMode <= 1 &&
                  in.Integer(Global, QStringLiteral("Encrypt"), 0) == 0 &&
                  DestinationServed(in.String(Global, TaskKeys::Destination));
    // Directories are collected just for a task that passed the conditions, and are appended to
    // what sources already holds. The entry count decides about usable: a task whose directories
    // are all absent at the moment stays usable and adds none.
    if (usable && sources) {
      const int count = DirCountOf(in);
      usable = count > 0;
      for (int i = 0; i < count; ++i) {
        const QString section = EntrySectionName(i);
        // Numbering may have gaps, so Index is the section's number, not the position in sources.
        if (!in.SectionExists(section))
          continue;
        const QString dir = SourceOf(in, section);
        if (!dir.isEmpty() && DirectoryExists(dir, true))
          sources->append({dir, i});
      }
    }
    return usable ? TTaskCheck::Usable : TTaskCheck::NotServed;
  } catch (const Exception&) {
    return TTaskCheck::Unreadable;
  }
}

QString InvalidTaskText(const QString& fileName)
{
  return QStringList{SafeFormat(_("The backup task \"%s\" has invalid settings!"), {fileName}),
                     _("The following conditions must be met for Sentrel:"),
                     _("Backup method") + QStringLiteral(": ") + _("Separate files") + QStringLiteral(" - ") +
                         _("Separate directories for drives"),
                     _("or") + u' ' + _("Original full directory structure") + QStringLiteral(", ") +
                         _("no FTP, no encryption, no placeholders")}
      .join(QStringLiteral("\r\n"));
}

int ReadTaskSettings(TMonTask& task, const TTaskDefaults& defaults, const std::function<void(const QString&)>& log)
{
  try {
    CheckSize(task.BuTask);
    const TTaskIniFile ini(task.BuTask);
    const TTaskIniReader in(ini, task.BuTask);
    const int count = DirCountOf(in);
    QString section;
    // The first section whose expanded source is the entry's directory wins; setting section ends
    // the loop.
    for (int i = 0; i < count && section.isEmpty(); ++i)
      if (IsSamePath(SourceOf(in, EntrySectionName(i)), task.Dir))
        section = EntrySectionName(i);
    if (section.isEmpty())
      return Refuse(task, log, SafeFormat(_("Directory \"%s\" not specified in %s!"), {task.Dir, task.BuTask}));
    if (!DirectoryExists(task.Dir, true))
      return Refuse(task, log, SafeFormat(_("Directory \"%s\" not found!"), {task.Dir}));

    // Settings are written from here on, after both refusals above, so an entry refused there
    // keeps its former values.
    task.DestDir = AddPathDelimiter(in.String(Global, TaskKeys::Destination));
    task.DestMode = in.Integer(Global, QStringLiteral("DestMode"), 0);
    // The drive-folder mask matters for separate drive directories alone (mode 0); the program's
    // default stands in when the task has none.
    task.DrvId = task.DestMode != 0 ? QString() : in.String(Global, QStringLiteral("DriveId"), defaults.DriveId);
    if (!in.Bool(Global, QStringLiteral("Compress"), false))
      task.Compress = 0;
    else
      task.Compress = in.Bool(Global, QStringLiteral("CompressAsZip"), false) ? 2 : 1;
    const QString noComp = in.String(Global, QStringLiteral("NoCompTypes"));
    // "#" means that no type is exempt from compression, while an empty value takes the program's
    // default list.
    task.NoCompCommaText = noComp == u"#" ? QString() : noComp.isEmpty() ? defaults.NoCompress : noComp;

    TExtensionList entry;
    // ReadEntryFilters makes the subdirectory paths relative to SPath.
    entry.SPath = task.Dir;
    ReadSourceEntryKeys(in, section, entry);
    ReadEntryFilters(entry, task.MonFilter);
    return 0;
  } catch (const Exception& e) {
    return Refuse(task, log, task.BuTask + QStringLiteral(": ") + e.Message());
  }
}
