#pragma once
// A restore of a backup for the tests: the task, an observer whose answers
// the test scripts, the scan of the task's layout and the restore of what
// it listed; and the checks of a restored tree against its source with
// tools nobody here wrote (rsync, getfattr, getfacl).

#include "backup/HeadlessObserver.h"
#include "backup/RunLog.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "restore/BackupScan.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreFiles.h"
#include "restore/RestoreTask.h"
#include "restore/TnFileList.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/backup/TaskTestSupport.h"
#include "tests/support/ExternalTool.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>

// Answers as a test wants them; records what was asked and the status lines.
class TTestObserver : public THeadlessObserver {
public:
  TTestObserver() : THeadlessObserver(nullptr) {}

  bool Unattended() const override { return FUnattended; }
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password) override
  {
    Prompts << question.Prompt;
    if (Passwords.empty())
      return TJobAnswer::Cancel;
    password = Passwords.front();
    Passwords.pop_front();
    return TJobAnswer::Ok;
  }
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    Questions << question.Text;
    if (FUnattended)
      return THeadlessObserver::Ask(question, button);
    button = Answer;
    return AnswerOfButton(button);
  }
  void SetStatus(int index, const QString& text) override
  {
    if (index == 1)
      Status1 = text;
  }
  void LogLine(const QString& line, int) override { Lines << line; }
  void SetProgress(const TProgressValues& values) override
  {
    if (values.TotalPercent > 0)
      LastTotal = values.TotalPercent;
    if (OnProgress)
      OnProgress(values);
  }

  bool FUnattended = true;
  std::deque<QString> Passwords;   // answered in turn; then "cancelled"
  TModalResult Answer = TModalResult::mrNo;
  QStringList Prompts;
  QStringList Questions;
  QStringList Lines;
  QString Status1;
  int LastTotal = 0;
  std::function<void(const TProgressValues&)> OnProgress;
};

// One restore: Task names the backup (Source, RestMode) and the
// destination (Dest); Scan fills List, Restore restores it.
class TRestoreHarness {
public:
  TRestoreHarness() : Task(SharedTestSettings()), Context{Task, SharedTestSettings(), Observer, Control, nullptr, {}, 0, QString()}
  {
    Task.Overwrite = OverwriteModes::All;
    Task.Origin = false;
  }

  // The scan of the task's layout, as a local run calls it.
  TBackupScan& Scan(bool withLinks = true)
  {
    FScan = std::make_unique<TBackupScan>(Context, List);
    const QString source = ExcludeTrailingPathDelimiter(Task.Source);
    switch (Task.RestMode) {
    case RestModes::ZipPerDirectory:
      if (FScan->CheckZipPassword(ExtractFileDir(source), ExtractFileName(source)) == TZipCheck::GoOn) {
        FScan->ScanZipFolders(ExtractFileDir(source), ExtractFileName(source), Task.Dest);
        SelectNewestVersions(List);
      }
      break;
    case RestModes::SingleZip: FScan->ScanZipArchive(ExtractFileDir(source), ExtractFileName(source), Task.Dest); break;
    default: FScan->ScanBackupDir(source, Task.Dest, withLinks); break;
    }
    return *FScan;
  }
  TRestoreCounts Restore()
  {
    TRestoreFiles restore(Context, Task.RestMode);
    restore.RestoreFiles(List, Counts);
    return Counts;
  }
  TRestoreCounts ScanAndRestore(bool withLinks = true)
  {
    Scan(withLinks);
    return Restore();
  }
  // The display names of the selected file and link entries.
  QStringList SelectedFiles() const
  {
    QStringList names;
    for (int i = 0; i < List.Count(); ++i)
      if (List.GetSelected(i) && IsFileType(List.GetFileType(i)))
        names << List.FileTransferInfo(i).FDest.mid(Task.Dest.size() + 1);
    names.sort();
    return names;
  }
  QStringList Errors() const
  {
    QStringList errors;
    for (int i = 0; i < List.Count(); ++i)
      if (List.GetFileType(i) == TFileType::ftError)
        errors << List.Strings(i);
    return errors;
  }

  TRestoreTask Task;
  TTestObserver Observer;
  TRunControl Control;
  TRestoreContext Context;
  TFileTransferList List;
  TRestoreCounts Counts;

private:
  std::unique_ptr<TBackupScan> FScan;
};

// The backup of a round trip: the task of run in a layout and stored form
// (encrypted with a password), permissions and streams kept, under the
// test settings without waits and without the compression of the list.
inline void SetRoundTripTask(TTestRun& run, int destMode, bool compress, bool zipCompress, const char* password = "")
{
  run.Env.Settings = TestSettings();
  run.Env.Settings.OtherSettings.MaxWaitTime = 0;
  run.Env.Settings.CopySettings.CompMode = 0;
  TBackupTask& t = run.Task;
  t.SetNewTaskDefaults(run.Env.Settings);
  t.DestMode = destMode;
  t.ZipName = "Daily";
  t.Compress = compress || zipCompress;
  t.ZipCompress = zipCompress;
  t.CopyPerms = t.Xattrs = true;
  if (*password) {
    t.Encrypt = t.FixPwd = true;
    t.CryptPwd = password;
  }
}

// What rsync would change to make dest equal to source by content (names
// of files to copy, "deleting ..." for extra ones); empty when equal.
inline QStringList RsyncDifferences(const QString& source, const QString& dest)
{
  const TToolResult r = RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", source + '/', dest + '/'});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  lines.removeAll("./");
  return lines;
}

// Per file below dir: its mode and write time, at the resolution given
// (nanoseconds; 2 s for DOS times). Folders by mode only when withDirs.
inline QStringList ModesAndTimes(const QString& dir, qint64 resolutionNs, bool withModes = true)
{
  QStringList lines;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString path = it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
      continue;
    const qint64 ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    lines << path.mid(dir.size() + 1) + (withModes ? QString(" %1").arg(st.st_mode & 07777, 0, 8) : QString()) +
                 QString(" %1").arg(ns / resolutionNs);
  }
  lines.sort();
  return lines;
}

// getfattr of the user attributes below dir, the suite's own marks left
// out: "path: name=value" lines, paths relative to dir.
inline QStringList UserAttributes(const QString& dir)
{
  const TToolResult r = RunTool("sh", {"-c", "cd \"$1\" && getfattr -R -d -m '^user\\.' . 2>/dev/null", "sh", dir});
  QStringList lines;
  QString file;
  for (const QString& line : QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith("# file: "))
      file = line.mid(8);
    else if (!line.startsWith("user.tarnwick."))
      lines << file + ": " + line;
  }
  lines.sort();
  return lines;
}

// getfacl of the files below dir (folders left out), relative paths.
inline QStringList FileAcls(const QString& dir)
{
  const TToolResult r =
      RunTool("sh", {"-c", "cd \"$1\" && find . -type f | sort | xargs -r -d '\\n' getfacl -p 2>/dev/null", "sh", dir});
  return QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
}
