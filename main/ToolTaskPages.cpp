/*
 * Turns the stored data of restore, verify and cleanup tasks into the texts, lists and shortcuts
 * that the three pages show. The table made by MakeInfo supplies section names, extension and
 * captions, so most functions take a TToolKind and look their differences up there. A list entry
 * becomes a file path through ToolTaskFileOfEntry; ReadToolSummary then reads that file into a
 * TToolGlance by way of GlanceRows and builds the pane's lines from it. Lists are loaded and saved
 * through one shared row table, and saving changes only the TMemIniFile passed in, so writing the
 * file to disk is left to the caller.
 */
#include "main/ToolTaskPages.h"

#include "backup/TaskDates.h"
#include "editor/TaskShortcuts.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpParams.h"
#include "restore/RestoreTask.h"
#include "transfer/ExtFileTools.h"

#include <QFileInfo>
#include <QSet>

namespace {

namespace R = SettingRows;
using TListRow = TSettingRow<TToolList>;

// A tool's list of task files and the one last chosen, as stored.
const std::vector<TListRow>& ToolListRows()
{
  // Built once at the first call. LoadToolList and SaveToolList both use this table, so a key
  // renamed here changes for reading and writing together.
  static const std::vector<TListRow> rows{
      R::TextList<TListRow>(QStringLiteral("Count"), QStringLiteral("Task"), &TToolList::Names),
      R::Text<TListRow>(QStringLiteral("LastFile"), &TToolList::Current),
  };
  return rows;
}
const QString CrLf = QStringLiteral("\r\n");

// The values are matched to the fields of TToolKindInfo by position alone. A new field there needs
// a value at the same place in all three lists, or later texts move into the wrong field.
TToolKindInfo MakeInfo(TToolKind kind)
{
  switch (kind) {
    case TToolKind::Restore:
      return {"Rest",
              RestoreTaskExt,
              QStringLiteral("Restore"),
              QStringLiteral("MyRestore"),
              _("Restore files"),
              3,
              _("My restore tasks"),
              _("Selected restore task:"),
              _("Load restore task"),
              SafeFormat(_("Restore tasks|*.%s"), {RestoreTaskExt}) + u'|' + _("all|*.*"),
              QStringLiteral("Tn-Rest-"),
              _("Restore: "),
              QStringLiteral("/r"),
              _("Restore task")};
    case TToolKind::Verify:
      return {"Verify",
              VerifyTaskExt,
              QStringLiteral("Verify"),
              QStringLiteral("MyVerify"),
              _("Verify files"),
              4,
              _("My verify tasks"),
              _("Selected verify task:"),
              _("Load verify task"),
              SafeFormat(_("Verify tasks|*.%s"), {VerifyTaskExt}) + u'|' + _("all|*.*"),
              QStringLiteral("Tn-Ver-"),
              _("Verify: "),
              QStringLiteral("/v"),
              _("Verify task")};
    // Cleanup leaves the switch and takes the return at the end, which also gives the function a
    // result for a value outside the enum.
    case TToolKind::Cleanup:
      break;
  }
  return {"Clean",
          CleanupTaskExt,
          QStringLiteral("Cleanup"),
          QStringLiteral("MyCleanup"),
          _("Delete files"),
          5,
          _("My cleanup tasks"),
          _("Selected cleanup task:"),
          _("Load cleanup task"),
          SafeFormat(_("Cleanup tasks|*.%s"), {CleanupTaskExt}) + u'|' + _("all|*.*"),
          QStringLiteral("Tn-Clean-"),
          _("Cleanup: "),
          QStringLiteral("/c"),
          _("Cleanup task")};
}

// The callers mark both words with N_, which leaves them untranslated; the translation happens
// here, at the time of use.
QString CountText(const char* singular, const char* plural, int count)
{
  return FormatCountUnit(_(singular), _(plural), count, true);
}

// Empty text and text that does not parse both give the day twelve months before today. addMonths
// stays within the month, so 29 February gives 28 February.
QDate StoredDate(const QString& text, const QDate& today)
{
  TDateTime value = 0;
  if (!text.isEmpty() && TryParseTaskDate(text, value))
    return LocalQtFromDateTime(value).date();
  return today.addMonths(-12);
}

// Midnight is added only because the conversion needs a full date and time; the display text shows
// the date.
QString DateText(const QDate& date)
{
  return DateToDisplayStr(DateTimeFromQt(QDateTime(date, QTime(0, 0))));
}

// What the pages show of a tool's task file, as stored.
struct TToolGlance {
  // The starting values here repeat the defaults in GlanceRows and should be changed together with
  // them. Filter is the exception: it starts empty and becomes "*" when the file has no such key.
  bool FtpBackup = false;
  QString Directory;
  QString Source;
  // When set, the summary names the original source as the destination and DestDir is ignored.
  bool Origin = false;
  QString DestDir;
  int VerifyMode = 0;
  int RestoreMode = 0;
  // The age rule, numbered differently by kind. For cleanup, 1 to 4 count days, weeks, months and
  // years, and 5 and 6 use Date. For restore and verify, 1 and 2 use Date, 3 to 10 use TimeCount,
  // and 11 uses Date for restore only. The default 2 therefore means weeks in CleanupInfo but
  // "since" a date in ToolAgeText.
  int Mode = 2;
  int TimeCount = 0;
  QString Date;
  // 0 is no filter, 1 shows files that match Filter, and a higher number shows those that do not.
  int FilterMode = 0;
  QString Filter;
  bool Regular = false;
  // 1 overwrites older files, 2 overwrites none, and any other number is shown as overwriting all.
  int Overwrite = 2;
  // Cleanup only: 1 is root directories, 2 security backups, any other number plain files.
  int Subject = 0;
  // Cleanup only: 0 adds no line, 1 limits the task to TypeList, any other number excludes
  // TypeList.
  int Types = 0;
  QString TypeList;
  int Sync = 0;
  QString FtpHost;
  int FtpPort = 21;
  QString FtpDir;
  int FtpSecure = 0;
};

using TGlanceRow = TSettingRow<TToolGlance>;
using G = TToolGlance;

// One table serves all three kinds. The caller passes the kind's own section, while the rows
// wrapped in InSection are read from "Ftp" instead. Keys that a kind does not store simply give
// their defaults, so reading a verify task with the cleanup keys in the table does no harm.
const std::vector<TGlanceRow>& GlanceRows()
{
  const QString ftp = QStringLiteral("Ftp");
  static const std::vector<TGlanceRow> rows{
      R::Flag<TGlanceRow>(QStringLiteral("FtpBackup"), &G::FtpBackup, false),
      R::Text<TGlanceRow>(QStringLiteral("Directory"), &G::Directory),
      R::Text<TGlanceRow>(QStringLiteral("Source"), &G::Source),
      R::Flag<TGlanceRow>(QStringLiteral("Origin"), &G::Origin, false),
      R::Text<TGlanceRow>(QStringLiteral("DestDir"), &G::DestDir),
      R::Number<TGlanceRow, &G::VerifyMode>(QStringLiteral("VerifyMode"), 0),
      R::Number<TGlanceRow, &G::RestoreMode>(QStringLiteral("RestoreMode"), 0),
      R::Number<TGlanceRow, &G::Mode>(QStringLiteral("Mode"), 2),
      R::Number<TGlanceRow, &G::TimeCount>(QStringLiteral("TimeCount"), 0),
      R::Text<TGlanceRow>(QStringLiteral("Date"), &G::Date),
      R::Number<TGlanceRow, &G::FilterMode>(QStringLiteral("FilterMode"), 0),
      R::Text<TGlanceRow>(QStringLiteral("Filter"), &G::Filter, QStringLiteral("*")),
      R::Flag<TGlanceRow>(QStringLiteral("Regular"), &G::Regular, false),
      R::Number<TGlanceRow, &G::Overwrite>(QStringLiteral("Overwrite"), 2),
      R::Number<TGlanceRow, &G::Subject>(QStringLiteral("Subject"), 0),
      R::Number<TGlanceRow, &G::Types>(QStringLiteral("Types"), 0),
      R::Text<TGlanceRow>(QStringLiteral("TypeList"), &G::TypeList),
      R::Number<TGlanceRow, &G::Sync>(QStringLiteral("Sync"), 0),
      R::InSection(R::Text<TGlanceRow>(QStringLiteral("Host"), &G::FtpHost), ftp),
      R::InSection(R::Number<TGlanceRow, &G::FtpPort>(QStringLiteral("Port"), 21), ftp),
      R::InSection(R::Text<TGlanceRow>(QStringLiteral("SubDir"), &G::FtpDir), ftp),
      R::InSection(R::Number<TGlanceRow, &G::FtpSecure>(QStringLiteral("UseFTPS"), 0), ftp),
  };
  return rows;
}

// The reset comes first so that the parameters not set here have defined values. TToolGlance holds
// no user name or password, so none is passed on from the task file.
QString FtpAddress(const TToolGlance& g)
{
  TFtpParams par;
  ResetFtpParams(par);
  par.Host = g.FtpHost;
  par.Port = g.FtpPort;
  par.Directory = g.FtpDir;
  par.SecureMode = g.FtpSecure;
  return FtpParamsToUrl(par);
}

// The subject, age, type and synchronisation lines of a cleanup task.
QString CleanupInfo(const TToolGlance& g, const QDate& today)
{
  const int subject = g.Subject;
  const int filterMode = g.FilterMode;
  QString info;
  // The "Only ..." texts end in a space because the filter text follows on the same line. With
  // Subject 0, FilterMode 1 and Filter "*.tmp" the line reads: Only files matching to "*.tmp".
  if (subject == 1)
    info = filterMode != 0 ? _("Only root directories ") : _("All root directories");
  else if (subject == 2)
    info = filterMode != 0 ? _("Only security backups ") : _("Security backups");
  else
    info = filterMode != 0 ? _("Only files ") : _("All files");
  if (filterMode > 0) {
    info += SafeFormat(filterMode == 1 ? _("matching to \"%s\"") : _("not matching to \"%s\""), {g.Filter});
    if (g.Regular)
      info += _(" (RE)");
  }
  info += CrLf;
  const int count = g.TimeCount;
  QString age;
  // Mode 2 with TimeCount 3 gives "older than 3 weeks". These numbers are not those of
  // ToolAgeText, so the two switches cannot be merged without translating the mode.
  switch (g.Mode) {
    case 1: age = SafeFormat(_("older than %s"), {CountText(N_("day"), N_("days"), count)}); break;
    case 2: age = SafeFormat(_("older than %s"), {CountText(N_("week"), N_("weeks"), count)}); break;
    case 3: age = SafeFormat(_("older than %s"), {CountText(N_("month"), N_("months"), count)}); break;
    case 4: age = SafeFormat(_("older than %s"), {CountText(N_("year"), N_("years"), count)}); break;
    case 5: age = SafeFormat(_("older than %s"), {DateText(StoredDate(g.Date, today))}); break;
    case 6: age = SafeFormat(_("since %s"), {DateText(StoredDate(g.Date, today))}); break;
    default: break;
  }
  // A mode outside 1 to 6 leaves age empty, and skipping the line avoids a blank one in the pane.
  if (!age.isEmpty())
    info += age + CrLf;
  if (g.Types == 1)
    info += _("only these file types") + SafeFormat(QStringLiteral(": \"%s\""), {g.TypeList}) + CrLf;
  else if (g.Types != 0)
    info += _("all except these file types") + SafeFormat(QStringLiteral(": \"%s\""), {g.TypeList}) + CrLf;
  if (g.Sync == 1)
    info += _("Synchronize with source directory");
  else if (g.Sync == 2)
    info += _("Synchronize with specified directory");
  return info;
}

}  // namespace

TToolKindInfo ToolKindInfo(TToolKind kind)
{
  // Made at each use, so the texts follow a language chosen while the program runs.
  return MakeInfo(kind);
}

// Lower case is used only for the comparison; the first spelling is the one kept. The comparison
// is of the text, so "daily" and "daily" with its extension stay two entries here, although
// IndexOfToolTask treats them as one file.
QStringList NormalizeToolList(const QStringList& names)
{
  QStringList result;
  QSet<QString> seen;
  for (const QString& name : names) {
    if (name.isEmpty() || seen.contains(name.toLower()))
      continue;
    seen.insert(name.toLower());
    result << name;
    // Tested after adding, so the loop ends with exactly MaxToolTasks names: the 25th is kept and
    // the rest are not looked at.
    if (result.size() == MaxToolTasks)
      break;
  }
  return result;
}

QString ToolTaskFileOfEntry(const QString& name, TToolKind kind)
{
  return ExpandTaskFileName(name, ToolKindInfo(kind).Extension);
}

QString ToolEntryOfTaskFile(const QString& taskFile)
{
  return MakeRelativePath(TaskFolder, taskFile);
}

// Both sides are expanded first, so a bare name, a name with extension and a full path of the same
// task find each other. Unlike NormalizeToolList, the comparison of the paths respects case. When
// several entries lead to the same file, the first one counts.
int IndexOfToolTask(const QStringList& names, const QString& taskFile, TToolKind kind)
{
  const QString file = ToolTaskFileOfEntry(taskFile, kind);
  for (int i = 0; i < names.size(); ++i)
    if (ToolTaskFileOfEntry(names[i], kind) == file)
      return i;
  return -1;
}

// Callers should go on with the returned index, since a listed task keeps its old place whatever
// index was asked for. The list is not cut to MaxToolTasks here; NormalizeToolList does that when
// the list is next loaded.
int InsertToolTask(QStringList& names, const QString& taskFile, TToolKind kind, int index)
{
  const int listed = IndexOfToolTask(names, taskFile, kind);
  if (listed >= 0)
    return listed;
  // For a list of three names, -1 becomes 0 and 40 becomes 3, which appends.
  index = qBound(0, index, int(names.size()));
  // Expanding before shortening gives the stored entry one form, whichever form the caller passed.
  names.insert(index, ToolEntryOfTaskFile(ToolTaskFileOfEntry(taskFile, kind)));
  return index;
}

TToolList LoadToolList(const TMemIniFile& ini, TToolKind kind)
{
  TToolList list;
  ReadSettingRows(ToolListRows(), TIniSettingSource(ini), ToolKindInfo(kind).ListSection, list);
  // A marked entry ("&") is kept without its mark.
  for (QString& name : list.Names)
    if (name.startsWith(u'&'))
      name.remove(0, 1);
  // This has to follow the removal of the marks, so that "&daily" and "daily" are seen as one name
  // and a lone "&" drops out as empty.
  list.Names = NormalizeToolList(list.Names);
  // Current is expanded by itself and need not appear in Names.
  list.Current = ToolTaskFileOfEntry(list.Current, kind);
  return list;
}

void SaveToolList(TMemIniFile& ini, TToolKind kind, const TToolList& list)
{
  const QString section = ToolKindInfo(kind).ListSection;
  // The names are stored as numbered keys. Without erasing first, saving three names over five
  // would leave the last two old keys in the section.
  ini.EraseSection(section);
  WriteSettingRows(ToolListRows(), TSettingSink(ini), section, list);
}

QString ToolAgeText(TToolKind kind, int mode, int count, const QString& date, const QDate& today)
{
  QString text;
  // From 3 to 10 the modes come in pairs, odd for "older than" and even for "not older than":
  // days, weeks, months, years. Mode 8 with count 6 gives "All files not older than 6 months".
  switch (mode) {
    case 1: text = SafeFormat(_("older than %s"), {DateText(StoredDate(date, today))}); break;
    case 2: text = SafeFormat(_("since %s"), {DateText(StoredDate(date, today))}); break;
    case 3: text = SafeFormat(_("older than %s"), {CountText(N_("day"), N_("days"), count)}); break;
    case 4: text = SafeFormat(_("not older than %s"), {CountText(N_("day"), N_("days"), count)}); break;
    case 5: text = SafeFormat(_("older than %s"), {CountText(N_("week"), N_("weeks"), count)}); break;
    case 6: text = SafeFormat(_("not older than %s"), {CountText(N_("week"), N_("weeks"), count)}); break;
    case 7: text = SafeFormat(_("older than %s"), {CountText(N_("month"), N_("months"), count)}); break;
    case 8: text = SafeFormat(_("not older than %s"), {CountText(N_("month"), N_("months"), count)}); break;
    case 9: text = SafeFormat(_("older than %s"), {CountText(N_("year"), N_("years"), count)}); break;
    case 10: text = SafeFormat(_("not older than %s"), {CountText(N_("year"), N_("years"), count)}); break;
    case 11:
      // Mode 11 exists for restore tasks only; for the other kinds it adds nothing after "All
      // files", like an unknown mode.
      if (kind == TToolKind::Restore)
        text = SafeFormat(_("from %s"), {DateText(StoredDate(date, today))});
      break;
    default: break;
  }
  return _("All files") + u' ' + text;
}

QString ToolFilterText(int mode, const QString& filter, bool regular)
{
  if (mode <= 0)
    return QString();
  QString text = SafeFormat(mode == 1 ? _("matching to \"%s\"") : _("not matching to \"%s\""), {filter});
  if (regular)
    text += _(" (RE)");
  return text;
}

TToolSummary ReadToolSummary(TToolKind kind, const QString& name, const QDate& today)
{
  const TToolKindInfo info = ToolKindInfo(kind);
  TToolSummary summary;
  // The label is set before the early returns, so the pane has a fitting caption even when no task
  // is chosen or its file is missing. In those cases Valid stays false.
  summary.FromLabel =
      kind == TToolKind::Verify ? _("Verify separated files from:") : _("Restore separated files from:");
  if (kind == TToolKind::Cleanup)
    summary.FromLabel = _("Cleanup directory:");
  if (name.isEmpty())
    return summary;
  summary.TaskFile = ToolTaskFileOfEntry(name, kind);
  if (!QFileInfo(summary.TaskFile).isFile())
    return summary;
  summary.Valid = true;
  summary.Title = RemoveFileExt(ExtractFileName(summary.TaskFile));
  summary.LogFile = GetTaskLogFileName(info.Section, summary.TaskFile);
  TToolGlance g;
  ReadSettingRows(GlanceRows(), TIniSettingSource(TUnicodeIniFile::CreateForRead(summary.TaskFile)), info.Section, g);
  // Cleanup is finished here: it has no destination, no archive layout and its own age numbering,
  // so nothing below applies to it.
  if (kind == TToolKind::Cleanup) {
    summary.From = g.FtpBackup ? FtpAddress(g) : g.Directory;
    summary.Info = CleanupInfo(g, today);
    return summary;
  }
  // From must be filled before the layout is worked out, because only a source that is a zip file
  // makes the stored layout count; for other sources the layout is 0, separated files.
  summary.From = g.FtpBackup ? FtpAddress(g) : g.Source;
  summary.To = g.Origin ? _("Original source") : g.DestDir;
  // The verify task keeps its layout under its own key.
  const int layout = IsZipFile(summary.From) ? (kind == TToolKind::Verify ? g.VerifyMode : g.RestoreMode) : 0;
  // The layouts as the task files number them: 1 an archive per folder, 2 one archive.
  if (kind == TToolKind::Verify)
    summary.FromLabel = layout == RestModes::SingleZip         ? _("Verify single zip archive:")
                        : layout == RestModes::ZipPerDirectory ? _("Verify zip archives per directory:")
                                                               : _("Verify separated files from:");
  else
    summary.FromLabel = layout == RestModes::SingleZip         ? _("Restore from single zip archive:")
                        : layout == RestModes::ZipPerDirectory ? _("Restore from zip archives per directory:")
                                                               : _("Restore separated files from:");
  summary.Info = ToolAgeText(kind, g.Mode, g.TimeCount, g.Date, today) + CrLf;
  const QString filter = ToolFilterText(g.FilterMode, g.Filter, g.Regular);
  // A verify task writes no files, so it gets no overwrite line and its filter text ends the pane
  // without a line break. The comma expression appends the filter first and then returns summary.
  if (kind == TToolKind::Verify)
    return summary.Info += filter, summary;
  if (!filter.isEmpty())
    summary.Info += filter + CrLf;
  const int overwrite = g.Overwrite;
  summary.Info += overwrite == 1   ? _("overwrite older files")
                  : overwrite == 2 ? _("overwrite no files")
                                   : _("overwrite all files");
  return summary;
}

// A restore task "daily" gets a link named "Tn-Rest-daily" and the description "Restore: daily".
// The arguments stay separate list items, in the order task file, option, "/h".
TShortcutTarget ToolShortcut(TToolKind kind, const QString& taskFile, const QString& program,
                             const QString& desktopDir)
{
  const TToolKindInfo info = ToolKindInfo(kind);
  const QString name = RemoveFileExt(ExtractFileName(taskFile));
  TShortcutTarget target;
  target.LinkFile = DesktopShortcutFile(desktopDir, info.ShortcutPrefix + name);
  target.Program = program;
  target.Arguments = {taskFile, info.ShortcutOption, QStringLiteral("/h")};
  target.WorkDir = TaskFolder;
  target.Description = info.ShortcutDescPrefix + name;
  return target;
}
