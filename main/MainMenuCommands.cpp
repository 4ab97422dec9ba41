/*
 * Does the work behind the main menu's commands that needs no window: arguments for companion
 * programs, cut-off dates and deletion of logs, sorting of task files, and the texts for questions
 * and help. For logs, LogDeletionPreset or LogDeletionCutOff gives a date for DeleteOldLogFiles,
 * whose count DeletedLogsText puts into words. For tasks, SplitTaskDeletion separates the files,
 * and ScheduledTasksText and DeleteTaskQuestion supply the wording for the two groups. The
 * functions keep no state between calls.
 */
#include "main/MainMenuCommands.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "foundation/TextLocale.h"
#include "main/TaskListPage.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Steps by calendar months in local time: 6 months back from 31 August is the last day of
// February, at the same time of day.
TDateTime MonthsBack(TDateTime now, int months)
{
  return DateTimeFromQt(LocalQtFromDateTime(now).addMonths(-months));
}

// The program file's date, as the program information reads it.
QString ProgramFileDate()
{
  // The two parts are joined without a delimiter, so ProgPath() has to end with one. If no such
  // file exists, the date is invalid and the text empty.
  return TextLocale().toString(QFileInfo(ProgPath() + ProgName()).lastModified().date(), QLocale::ShortFormat);
}

}  // namespace

// ---------------------------------------------------------------- companions

QString CompanionProgram(TCompanion companion)
{
  switch (companion) {
  case TCompanion::Almanor: return QStringLiteral("almanor");
  case TCompanion::Ravelin: return QStringLiteral("ravelin");
  case TCompanion::Sentrel: return QStringLiteral("sentrel");
  case TCompanion::Brisken: return QStringLiteral("brisken");
  case TCompanion::Quillon: return QStringLiteral("quillon");
  case TCompanion::Gantry: return QStringLiteral("gantry");
  }
  // Reached only by a value that has no case above, such as one cast from an integer.
  return QString();
}

QString ProgramFilePath(const QString& progName, const QString& programFolder)
{
  // An absolute progName is taken as it is, and programFolder then plays no part.
  if (QDir::isAbsolutePath(progName))
    return progName;
  return AddPathDelimiter(programFolder) + progName;
}

QStringList RestoreFilesArguments(bool ftpBackup, const QString& destination)
{
  // For an FTP backup the destination is not passed on; the list stays empty.
  if (ftpBackup)
    return {};
  return {QStringLiteral("/path:") + GetFixedPathPart(destination)};
}

QStringList RestoreFromZipArguments(const QString& taskFile)
{
  const TTaskGlance glance = ReadTaskGlance(taskFile);
  const QString& destination = glance.Destination;
  QString zipName;
  // The name is read only for a DestMode above 3; with a lower one it stays empty.
  if (glance.DestMode > 3) {
    zipName = glance.ZipName;
    // A name with a percent sign is not passed on as a literal file name: "docs-%x.zip" becomes
    // empty, "docs.zip" is kept.
    if (zipName.contains(u'%'))
      zipName.clear();
  }
  // The list has three entries in each case. An empty zipName stays in as an empty argument, so
  // the path keeps its position.
  return {QStringLiteral("/zip"), zipName, QStringLiteral("/path:") + GetFixedPathPart(destination)};
}

// ---------------------------------------------------------------- logs

TDateTime LogDeletionPreset(int mode, TDateTime now)
{
  // Modes 1 and 2 go back a fixed number of days, 3 and 4 by calendar months. An unknown mode gets
  // the same 6 months as mode 3.
  switch (mode) {
  case 1: return now - 7;
  case 2: return now - 28;
  case 3: return MonthsBack(now, 6);
  case 4: return MonthsBack(now, 12);
  default: return MonthsBack(now, 6);
  }
}

TDateTime LogDeletionCutOff(const TDateSelection& selection, TDateTime now)
{
  // The count is measured in days, weeks, months or years: mode 2 with a count of 3 goes back 21
  // days, mode 4 with 2 goes back 24 months. Any other mode takes the selected date itself and
  // ignores both the count and now.
  switch (selection.Mode) {
  case 1: return now - selection.Count;
  case 2: return now - 7.0 * selection.Count;
  case 3: return MonthsBack(now, selection.Count);
  case 4: return MonthsBack(now, 12 * selection.Count);
  default: return selection.Date;
  }
}

int DeleteOldLogFiles(const QString& logDir, TDateTime cutOff)
{
  // The mask keeps files with other extensions in logDir out of the deletion.
  return DeleteOlderFiles(logDir, QStringLiteral("*.log"), cutOff);
}

QString DeletedLogsText(const QString& logDir, int count)
{
  return logDir + CrLf + FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), count, true);
}

// ---------------------------------------------------------------- task files

TTaskKind TaskKindOf(const QString& fileName)
{
  // suffix() returns what follows the last dot, without the dot: "a.b.c" gives "c". The extension
  // constants it is compared with must therefore have no dot either; upper and lower case are
  // equal.
  const QString ext = QFileInfo(fileName).suffix();
  const auto is = [&ext](const QString& e) { return ext.compare(e, Qt::CaseInsensitive) == 0; };
  if (is(BackupTaskExt))
    return TTaskKind::Backup;
  if (is(RestoreTaskExt))
    return TTaskKind::Restore;
  if (is(CleanupTaskExt))
    return TTaskKind::Cleanup;
  if (is(VerifyTaskExt))
    return TTaskKind::Verify;
  return TTaskKind::Other;
}

QString TaskKindText(TTaskKind kind)
{
  switch (kind) {
  case TTaskKind::Backup: return _("Backup task");
  case TTaskKind::Restore: return _("Restore task");
  case TTaskKind::Cleanup: return _("Cleanup task");
  case TTaskKind::Verify: return _("Verify task");
  case TTaskKind::Other: break;
  }
  return _("File");
}

TTaskDeletion SplitTaskDeletion(const QStringList& files, const std::function<bool(const QString&)>& hasSchedule)
{
  TTaskDeletion result;
  for (const QString& file : files) {
    // hasSchedule is called only for backup tasks, as && stops at the first false operand; other
    // kinds go straight to Ask. It must hold a callable as soon as files contains a backup task.
    // Both lists keep the order of files, and a file listed twice stays listed twice.
    if (TaskKindOf(file) == TTaskKind::Backup && hasSchedule(file))
      result.Scheduled << file;
    else
      result.Ask << file;
  }
  return result;
}

QString DeleteTaskQuestion(const QString& fileName, bool current)
{
  const QString kind = TaskKindText(TaskKindOf(fileName));
  // Both wordings receive the same two arguments, first the kind and then the file name.
  return SafeFormat(current ? _("Delete currently opened %s:\r\n\"%s\"?") : _("Delete %s\r\n\"%s\"?"),
                    {kind, fileName});
}

QString ScheduledTasksText(const QStringList& scheduled)
{
  // Each file goes on a line of its own; an empty list would leave the heading alone, so the
  // caller should ask for this text only when something is scheduled.
  return _("The following selected backup tasks have associated time schedules\r\nand cannot be deleted:\r\n") +
         scheduled.join(CrLf);
}

// ---------------------------------------------------------------- help

QString HelpTopicOfTag(int tag)
{
  // Tags 3 to 5 lead to sections of one page, and an unknown tag opens that page at its top.
  switch (tag) {
  case 1: return QStringLiteral("tn-auto.html");
  case 2: return QStringLiteral("tn-sched.html");
  case 3: return QStringLiteral("tn-panel.html#rest");
  case 4: return QStringLiteral("tn-panel.html#verify");
  case 5: return QStringLiteral("tn-panel.html#cleanup");
  default: return QStringLiteral("tn-panel.html");
  }
}

QString VersionInfoText()
{
  return GetProgramVersionText(ProgramFileDate());
}

QString ReferencesText()
{
  return _("Tarnwick is built with:\r\n"
           "- zlib for compression and checksums (Jean-loup Gailly and Mark Adler)\r\n"
           "- PCRE2 for the regular expressions of filters (Philip Hazel)\r\n"
           "- OpenSSL for AES encryption and TLS connections: this product includes software developed by "
           "the OpenSSL Project for use in the OpenSSL Toolkit (https://www.openssl.org/)\r\n"
           "- Qt for the windows, the network and the program's runtime\r\n"
           "- GNU gettext catalogues for the translations\r\n"
           "- its own FTP and mail routines over OpenSSL");
}

QString HomepageAddress()
{
  // The address goes through the translation, so a language can supply a page of its own; the
  // download address and the changelog's file name work the same way.
  return _("https://tarnwick.example/");
}

QString DownloadAddress()
{
  return _("https://tarnwick.example/download/");
}

QString ChangelogFile(const QString& programFolder)
{
  // Only the path is built here; whether the file exists is left to the caller.
  return AddPathDelimiter(programFolder) + _("changelog-e.txt");
}
