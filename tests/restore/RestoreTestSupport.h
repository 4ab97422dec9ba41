/*
 * Builds restore and verify tasks whose fields hold recognisable values, so that a test which
 * writes them and reads them back can tell a stored value from a default. Each builder starts from
 * the shared test settings, sets the fields one after another and returns a fresh task, so nothing
 * is shared between tests. Dates go through one helper that gives the day count the tasks use.
 * Tests also spell out some of these values as literals, so a change here needs the same change
 * there.
 */
#pragma once
// Restore tasks for the tests: one with every stored value away from its
// default, and hand-made task files.

#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "restore/VerifyTask.h"
#include "tests/backup/TaskTestSupport.h"

#include <QDate>

inline TDateTime DateOf(int year, int month, int day)
{
  // Day zero of a TDateTime is 30 December 1899, so 24 December 2023 gives 45284, a whole number
  // and thus midnight. QDate counts an invalid date as 0 days away.
  return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

inline TRestoreTask FullRestoreTask()
{
  TRestoreTask t(SharedTestSettings());
  // Set first so that it ends up in the history behind the current source. Swapping the two calls
  // would swap their roles.
  t.SetSource(QStringLiteral("/older/backup"));
  t.SetSource(QStringLiteral("/backups/daily/Archive.ZIP"));
  t.SetDest(QStringLiteral("/home/anna/restored here"));
  t.RestMode = RestModes::SingleZip;
  t.Origin = true;
  t.Overwrite = OverwriteModes::All;
  t.AgeMode = 7;
  t.TimeCount = 12;
  t.Date = DateOf(2023, 12, 24);
  t.TaskLogName = QStringLiteral("restore-%date%.log");
  // Stored in decimal, so the file holds "69".
  t.ProtMode = 0x45;
  t.CreationTime = false;
  t.CopyPerms = true;
  t.Junctions = true;
  t.CopySummary = true;
  t.Xattrs = true;
  t.EmptyDirs = true;
  t.ResetChanged = true;
  t.SyncMode = true;
  t.GzUnPack = false;
  t.ZipUnpack = true;
  t.NoDecrypt = true;
  // The "ä" takes the password beyond ASCII, so a conversion that loses such characters shows
  // after deciphering.
  t.DefPwd = QStringLiteral("fixed pässword");
  t.SecurityCopies = true;
  t.BakSec.Selection = {TSecSelection::ssFiles};
  t.BakSec.DirPrefix = QStringLiteral("~old");
  t.BakSec.FileSuffix = QStringLiteral("%bdate%-#");
  t.SyncSec.Selection = {TSecSelection::ssDirs};
  t.SyncSec.DirPrefix = QStringLiteral("_gone");
  t.SyncSec.FileSuffix = QStringLiteral("+del");
  SetRestoreFilter(t.RFilter, TFilterMode::fmExclude, true, QStringLiteral("\\.tmp$"));
  t.DriveIdent = QStringLiteral("Disk?");
  t.DeltaTime = 5;
  t.DstIgnore = true;
  t.RsFtp = true;
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  t.FtpPar.Username = QStringLiteral("ftpuser");
  t.FtpPar.Password = QStringLiteral("ftp secret");
  t.FtpPar.Directory = QStringLiteral("/backups/");
  t.MailMode = TMailMode::mmError;
  t.MailData.SMTP = QStringLiteral("smtp.example.org");
  t.MailData.Recipients = QStringLiteral("anna@example.org");
  t.MailData.Password = QStringLiteral("mail secret");
  t.UserAccount = {QStringLiteral("anna"), QStringLiteral("share pass")};
  // Set last, so that tests see whether a write turns it to esSaved or a failure leaves it.
  t.EditStatus = TEditStatus::esChanged;
  return t;
}

inline TVerifyTask FullVerifyTask()
{
  TVerifyTask t(SharedTestSettings());
  t.SetSource(QStringLiteral("/backups/daily/Archive.zip"));
  t.VerifyMode = RestModes::ZipPerDirectory;
  t.ZipBase = QStringLiteral("/backups/daily");
  t.SetDest(QStringLiteral("/home/anna/compare here"));
  t.Origin = false;
  t.AgeMode = 6;
  t.TimeCount = 12;
  t.Date = DateOf(2023, 12, 24);
  t.TaskLogName = QStringLiteral("verify.log");
  t.ProtMode = 0x42;
  t.UnpackCB = false;
  t.NoDecrypt = true;
  t.DefPwd = QStringLiteral("fixed pässword");
  t.BakSec.DirPrefix = QStringLiteral("~old");
  t.BakSec.FileSuffix = QStringLiteral("%bdate%-#");
  t.SyncSec.DirPrefix = QStringLiteral("_gone");
  t.SyncSec.FileSuffix = QStringLiteral("+del");
  SetRestoreFilter(t.RFilter, TFilterMode::fmExclude, true, QStringLiteral("\\.tmp$"));
  t.DriveIdent = QStringLiteral("Disk?");
  t.MailMode = TMailMode::mmError;
  t.MailData.SMTP = QStringLiteral("smtp.example.org");
  t.MailData.Recipients = QStringLiteral("anna@example.org");
  t.UserAccount = {QStringLiteral("anna"), QStringLiteral("share pass")};
  return t;
}
