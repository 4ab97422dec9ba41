/*
 * Restores backed-up files in four ways (selected files, a whole folder, a schedule's sets, a zip
 * list) and lists in previews what the filters would take. The public restores go through Guarded
 * into a Do method, which checks source and target, creates the TRun with StartRun, restores entry
 * by entry through RestoreOne or RestoreZipEntry, and closes with EndRun, which saves the log.
 * FRun and FRestoring are shared state: they last from StartRun to EndRun and turn away a second
 * run. Cancel and pause pass through FControl, which the loops poll between entries.
 */
#include "programs/ravelin/RavelinRestore.h"

#include "backup/LinkDescriptor.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/SecSuffix.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/TempNames.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/FolderMeta.h"
#include "platform/PathBeneath.h"
#include "platform/SysErrors.h"
#include "programs/common/FileHelpers.h"
#include "programs/ravelin/RavelinZipList.h"
#include "programs/ravelin/ZipPaths.h"
#include "restore/BackupScan.h"
#include "restore/OwnFiles.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreFiles.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreZip.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipRead.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ravelin {

namespace {

// Results of one file besides 0 (restored) and a copy result code.
constexpr int ResCancel = -2;   // the password prompt was cancelled: the run stops
// The special results are negative because the callers test res > 0 for a copy error and 0 for
// success; a new one must stay below zero as well.
constexpr int ResSkipped = -3;  // the overwrite rule kept the existing file, or no source
constexpr int ResUserSkip = -4; // "Skip" at the password prompt

const QString kSkipLine = QStringLiteral("   => ");
const QString kErrorLine = QStringLiteral("  *** ");

// An empty path would become "/", the root, so callers have to pass a real folder.
QString WithSlash(const QString& path)
{
  return path.endsWith(u'/') ? path : path + u'/';
}

// Takes off one slash at most: "docs/" gives "docs", while "/" stays as it is, since without its
// slash it would name nothing.
QString NoSlash(const QString& path)
{
  return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
}

// A missing file gives 0, which the "older" overwrite rule treats as a very old source.
qint64 FileUnixTime(const QString& path)
{
  const QFileInfo info(path);
  return info.exists() ? info.lastModified().toSecsSinceEpoch() : 0;
}

// What a backup file is restored as.
struct TForm {
  QString Name;          // the restored file's name
  bool Compressed = false;
  bool ZipCompressed = false;
  bool Encrypted = false;
  // The unpacked size where a header supplied it, else the size of the backup file.
  qint64 USize = 0;
};

// Adapts the main program's restore of one file to the restore window:
// progress and waits go to the window, questions to its boxes.
class TRunAdapter : public TRunObserver {
public:
  explicit TRunAdapter(TRavelinObserver& observer) : FObserver(observer) {}

  void ShowProgress(const TProgressStart&) override {}
  void CloseProgress() override {}
  void SetProgress(const TProgressValues& values) override
  {
    // A negative percentage carries no news about the file and is dropped; larger values are
    // capped, so 103 is shown as 100.
    if (values.FilePercent >= 0)
      FObserver.ItemProgress({TJobUnit::Items, qMin(values.FilePercent, 100), 100});
  }
  void LogLine(const QString& line, int) override
  {
    // Keeps the text behind the error marker, a later error replacing an earlier one. The link
    // step clears it before each link and reads it after a failure.
    if (line.startsWith(TLogMarker::Error))
      LastError = line.mid(TLogMarker::Error.size());
  }
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    button = FObserver.Confirm(question.Text) ? TModalResult::mrYes : TModalResult::mrNo;
    return TJobAnswer::Ok;
  }
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password) override
  {
    // Questions arriving here offer no Skip. The one about a single file goes through
    // TRun::Password, which passes on whether skipping is allowed.
    TPasswordQuestion plain = question;
    plain.SkipAllowed = false;
    return FObserver.AskPassword(plain, password);
  }
  int ShowStatus(const TRunStatusView&) override { return 0; }
  void Idle() override { FObserver.Idle(); }
  bool Unattended() const override { return false; }

  QString LastError;  // the text of the last error line of the restore

private:
  TRavelinObserver& FObserver;
};

}  // namespace

// The state of one run.
struct TRavelinRestore::TRun {
  // Sets up what one run needs from a copy of the options, so that changes in the window during
  // the run have no effect on it. The password hook captures this, so the object must keep its
  // address; StartRun holds it through a pointer for that.
  TRun(TRavelinRestore& owner, const TRavelinOptions& options, const QString& target)
      : Owner(owner), Options(options), Target(WithSlash(target)), Adapter(owner.FObserver), Task(TnSettings),
        Context{Task, TnSettings, Adapter, *owner.FControl}
  {
    Task.CreationTime = options.CreationTime;
    Task.ResetChanged = options.ResetArchive;
    Task.NoDecrypt = false;
    Context.Caption = owner.FCaption;
    Context.Prompts.Password = [this](const TPasswordQuestion& q, QString& pwd) { return Password(q, pwd); };
    Files = std::make_unique<TRestoreFiles>(Context, RestModes::SeparateFiles);
  }

  // Called during RestoreEntry when a file needs a password. It reads SkipAllowed and CurrentGze,
  // which RestoreOne has set for the file in hand, and answers through its return value and, for a
  // refused ".gze", through Refused.
  TJobAnswer Password(const TPasswordQuestion& question, QString& pwd)
  {
    QString entered;
    switch (Owner.AskPassword(question.Prompt, SkipAllowed, entered)) {
    case TJobAnswer::Ok: break;
    case TJobAnswer::Skip: return TJobAnswer::Skip;
    default: return TJobAnswer::Cancel;
    }
    // Without its password a ".gze" could only be unpacked as if it were
    // not encrypted, which gives garbage: it is not restored.
    if (entered.isEmpty() && CurrentGze) {
      // Skip alone would look like the user's own skip; the flag lets RestoreOne turn it into an
      // error.
      Refused = true;
      return TJobAnswer::Skip;
    }
    pwd = entered;
    return TJobAnswer::Ok;
  }

  bool Stopped() const { return Owner.FControl->CancelRequested(); }

  void WaitWhilePaused()
  {
    // Polls every 20 ms and gives the window its turn in between, because the click that resumes
    // or stops the run has to be handled there. A stop ends the wait even while the pause is still
    // set.
    while (Owner.FControl->Paused() && !Stopped()) {
      Owner.FObserver.Idle();
      QThread::msleep(20);
    }
  }

  // Restores source as form into destName: 0, ResCancel, ResSkipped,
  // ResUserSkip, or a copy result code with errText.
  int RestoreOne(const QString& source, const TForm& form, const QString& destName, bool skipAllowed,
                 QString& errText)
  {
    // Asked before anything is opened, so a file that is to be kept costs no password question.
    if (!CanOverwrite(Options, destName, FileUnixTime(source)))
      return ResSkipped;
    const qint64 attr = FileGetAttr(destName, false);
    // Comes after CanOverwrite, which removes the read-only flag when the options allow it; a flag
    // still set here means the file is to be left alone. A negative value means there is no such
    // file yet.
    if (attr >= 0 && (attr & faReadOnly) && !(attr & faDirectory)) {
      errText = _("The file is write-protected");
      return TCopyResult::Err(TCopyResult::CreateFile);
    }
    TFileTransferItem item;
    item.Type = TFileType::ftFile;
    item.Source = source;
    item.Dest = destName;
    item.USize = form.USize;
    item.Compressed = form.Compressed;
    item.ZipCompressed = form.ZipCompressed;
    item.Encrypted = form.Encrypted;
    item.Selected = true;
    TFileTransferInfo entry(item);
    // These three fields speak to Password, which runs inside RestoreEntry, so they must be set
    // before that call. CurrentGze is true for gzip with encryption, and false for zip copies and
    // for ".enc" files, which are not Compressed.
    SkipAllowed = skipAllowed;
    CurrentGze = form.Compressed && !form.ZipCompressed && form.Encrypted;
    Refused = false;
    const TResult<TEntryRestore> restored = Files->RestoreEntry(entry, NoSlash(Target));
    CurrentGze = false;
    errText = restored.Error();
    // Success alone is not enough: RestoreEntry can also succeed without putting the file in
    // place, for instance after a skip.
    const bool inPlace = restored && restored.Value() == TEntryRestore::Restored;
    if (inPlace && Files->ReplacedWriteTime() != 0)
      Owner.Log(FutureTimeLine(destName, Files->ReplacedWriteTime()));
    // Tested before the success case, because the Skip that Password returned would otherwise end
    // as ResUserSkip and the user would see no error.
    if (Refused) {
      errText = _("No password was given: an encrypted gzip file cannot be restored without it");
      return TCopyResult::OpDecrypt | TCopyResult::Err(TCopyResult::DecryptionFailed);
    }
    // Restored in place gives 0. Not in place means the run was stopped, if a cancel was
    // requested, or else that the user skipped this file.
    if (restored)
      return inPlace ? 0 : (Stopped() ? ResCancel : ResUserSkip);
    // The Cancelled code counts as the end of the run only when a stop was requested; otherwise it
    // is reported as an error like the others.
    if (TCopyResult::Number(restored.Code()) == TCopyResult::Cancelled && Stopped())
      return ResCancel;
    return restored.Code();
  }

  // Makes target/rel (below target, never through a link): 0 or the error.
  int MakeDestDir(const QString& rel)
  {
    // Opens rel below the target level by level and creates what is missing. An empty rel stands
    // for the target itself.
    TDirBeneath dir;
    // Private until the folder gets the mode of its backed-up folder.
    int code = dir.Open(NoSlash(Target), rel, true, NewFolderMode);
    // The target itself may be missing; it is made with its parents and the open is tried once
    // more.
    if (code == SysErr::PathNotFound || code == SysErr::FileNotFound) {
      ForceDirectories(NoSlash(Target));
      code = dir.Open(NoSlash(Target), rel, true, NewFolderMode);
    }
    QString level = rel;
    // Walks up from the deepest folder over the levels just made. With rel "a/b/c" and two levels
    // made, "a/b/c" and "a/b" are recorded and "a" is not, as it was there before. An empty level
    // ends the loop, so the target is not recorded and cannot be removed later as an empty folder.
    for (int i = 0; code == SysErr::Success && i < dir.MadeLevels() && !level.isEmpty(); ++i) {
      Created.push_back(level);
      Unmoded.insert(level);
      level.truncate(std::max<qsizetype>(level.lastIndexOf(u'/'), 0));
    }
    return code;
  }

  // A folder rel that this run made gets the mode mkdir gives, where no
  // folder of a backup gives it one (zip archives keep none): 0 or the error.
  int GiveDefaultMode(const QString& rel)
  {
    // A folder that is not waiting was there before the run or has its mode already, so a second
    // call changes nothing.
    if (!Unmoded.remove(rel))
      return SysErr::Success;
    // The file system is looked up once per run and the answer kept, since the target does not
    // change.
    if (!TargetKeepsModes.has_value())
      TargetKeepsModes = KeepsModes(GetFileSystem(NoSlash(Target)));
    if (!*TargetKeepsModes)
      return SysErr::Success;
    TDirBeneath dir;
    // Opened without creating, and relative to the target, so the mode reaches the folder below it
    // and not the goal of a link.
    const int code = dir.Open(NoSlash(Target), rel, false);
    return code == SysErr::Success ? GiveDefaultFolderMode(dir.Handle()) : code;
  }

  // Extracts entry index of zip to Target + rel (a safe relative path):
  // 0, ResCancel, ResSkipped, ResUserSkip, or a copy result code with errText.
  int RestoreZipEntry(TZipRead& zip, int index, const QString& rel, bool skipAllowed, QString& errText)
  {
    // Does for an archive entry what RestoreOne does for a file, with its own password loop. The
    // caller passes rel already checked, because it is appended to the target as it stands.
    const TPkHeader& h = *zip.Entry(index).Header;
    const QString destName = Target + rel;
    // The time comes from the archive's directory in DOS form and is converted, so that it can be
    // compared with the existing file's Unix time.
    if (!CanOverwrite(Options, destName, DosTimeToUnixTime(qint32(h.TimeStamp))))
      return ResSkipped;
    const qint64 attr = FileGetAttr(destName, false);
    if (attr >= 0 && (attr & faReadOnly) && !(attr & faDirectory)) {
      errText = _("The file is write-protected");
      return TCopyResult::Err(TCopyResult::CreateFile);
    }
    const qsizetype slash = rel.lastIndexOf(u'/');
    // For "docs/a.txt" the parent is "docs"; for "a.txt" it is empty, which means the target
    // itself.
    const QString parent = slash < 0 ? QString() : rel.left(slash);
    TDirBeneath dir;
    // First the missing folders are made and noted, then the parent is opened again without
    // creating. The file is written through this open folder, so dir has to live until the
    // extraction is over.
    int code = MakeDestDir(parent);
    if (code == SysErr::Success)
      code = dir.Open(NoSlash(Target), parent, false);
    if (code != SysErr::Success) {
      errText = code == LinkBeneathError() ? _("The destination leads through a symbolic link: nothing is written there")
                                           : SysErrorMessage(code);
      return TCopyResult::Err(TCopyResult::CreateFile);
    }
    // Bit 0 of the general purpose flag marks an encrypted entry in the zip format.
    const bool encrypted = h.GpFlag & 1;
    QString prompt = _("To restore encrypted file:\r\n%s\r\nrequires a password!");
    for (;;) {
      // A password already in Task.CryptPwd is taken as set up in this reader, because
      // InitEncryption runs here only for a newly entered one. It is kept for the entries that
      // follow, so the user is asked once as long as it fits.
      if (encrypted && Task.CryptPwd.isEmpty()) {
        QString pwd;
        switch (Owner.AskPassword(SafeFormat(prompt, {ShortenPath(zip.FileName() + u':' + zip.Entry(index).Name, 50)}),
                                  skipAllowed, pwd)) {
        case TJobAnswer::Ok: break;
        case TJobAnswer::Skip: return ResUserSkip;
        // The cancel is also requested from FControl, so that Stopped() turns true for the loops
        // outside.
        default: Owner.FControl->RequestCancel(false); return ResCancel;
        }
        // An empty answer ends this entry with an error instead of asking again.
        if (pwd.isEmpty()) {
          errText = _("No password was given: an encrypted entry cannot be restored without it");
          return TCopyResult::OpZip | TCopyResult::Err(TCopyResult::DecryptionFailed);
        }
        Task.CryptPwd = pwd;
        zip.InitEncryption(pwd.toUtf8(), h.EncMode);
      }
      qint64 total = 0;
      // A negative count announces the total and later ones report progress. After -1000, a count
      // of 400 shows 400 of 1000 and 1200 is held at 1000; without an announcement the total is
      // passed as -1. A stop is also noticed here, in the middle of a large entry.
      zip.SetOnProgress([&](TFileAction, qint64 count, bool) {
        if (count < 0)
          total = -count;
        else
          // A packed entry's count may pass the size it was announced with.
          Owner.FObserver.ItemProgress({TJobUnit::Bytes, total > 0 ? qMin(count, total) : count, total > 0 ? total : -1});
        Owner.FObserver.Idle();
        if (Stopped())
          zip.Cancel();
      });
      try {
        zip.ExtractToFile(index, dir.PathOf(ExtractFileName(rel)), Options.ResetArchive);
        // The callback refers to total of this pass, so it is taken off the reader before the pass
        // ends.
        zip.SetOnProgress({});
        if (zip.ReplacedWriteTime() != 0)
          Owner.Log(FutureTimeLine(destName, zip.ReplacedWriteTime()));
        return 0;
      } catch (const EZipError& e) {
        zip.SetOnProgress({});
        // Checked first, because cancelling from the callback also surfaces as an error, and that
        // is not to be reported as a damaged entry.
        if (Stopped())
          return ResCancel;
        // A wrong password is forgotten and the loop asks again with the other prompt. Other
        // errors leave the loop with their code.
        if (encrypted && TCopyResult::Number(e.ErrorCode()) == TCopyResult::DecryptionFailed) {
          Task.CryptPwd.clear();
          prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
          continue;
        }
        errText = dir.Shown(e.SysErrorMsg().isEmpty() ? e.Message() : e.SysErrorMsg());
        return e.ErrorCode();
      }
    }
  }

  // The archive read for the run: empty after an error box.
  std::unique_ptr<TZipRead> OpenZip(const QString& archive)
  {
    Owner.Log(_("Restore files from zip archive") + QStringLiteral(": ") + archive);
    TOpenedZip opened = ReadZipArchive(Context, archive, ExtractFileName(archive));
    if (!opened.Zip)
      Owner.FObserver.ShowError(opened.Error);
    return std::move(opened.Zip);
  }

  // Counts one error but adds two lines to the list, the subject and the indented text, so the
  // length of ErrorList is twice Errors.
  void AddError(const QString& what, const QString& text)
  {
    ++Result.Errors;
    ErrorList << what << QStringLiteral("   ") + text;
  }

  // Members are constructed in the order declared here. Context is built from Task and Adapter,
  // and Files from Context, so these four must keep their order.
  TRavelinRestore& Owner;
  TRavelinOptions Options;
  QString Target;  // with "/"
  TRunAdapter Adapter;
  TRestoreTask Task;
  TRestoreContext Context;
  std::unique_ptr<TRestoreFiles> Files;
  TRavelinResult Result;
  QStringList ErrorList;
  QStringList Created;  // folders below Target this run made
  QSet<QString> Unmoded;  // those of them that wait for a mode (GiveDefaultMode)
  std::optional<bool> TargetKeepsModes;
  struct TLink {
    QString Descriptor;
    QString LinkPath;
  };
  std::vector<TLink> Links;
  bool SkipAllowed = false;
  bool CurrentGze = false;
  bool Refused = false;
};

TRavelinRestore::TRavelinRestore(TRavelinObserver& observer, const QString& caption, const QString& logName)
    : FObserver(observer), FCaption(caption), FLogName(logName), FControl(std::make_unique<TRunControl>())
{
  // While the control holds the run, this hook gives the window its turn; without it a resume
  // could not be noticed.
  FControl->SetWaitHook([this] { FObserver.Idle(); });
}

// Defined here because the destructor of the pointer to TRun needs the complete type, which only
// this file has.
TRavelinRestore::~TRavelinRestore() = default;

void TRavelinRestore::Stop()
{
  // The pause is lifted first, so that whatever is held by it goes on and meets the cancel.
  FControl->SetPaused(false);
  FControl->RequestCancel(false);
}

void TRavelinRestore::SetPaused(bool paused)
{
  FControl->SetPaused(paused);
}

bool TRavelinRestore::Paused() const
{
  return FControl->Paused();
}

void TRavelinRestore::Log(const QString& line)
{
  // Lines are collected in memory; EndRun writes them to the file in one go.
  FLog << line;
}

void TRavelinRestore::BeginRun()
{
  // Clears a cancel or pause left from before, which would otherwise stop the new run at its first
  // entry.
  FControl->Reset();
  FRestoring = true;
  FLog.clear();
  Log(QStringLiteral("Ravelin") + GetBitnessText() + QStringLiteral(" (") +
      GetVersionText(4, QStringLiteral("0.0.0.0")) + u')');
  Log(QStringLiteral("  ==> ") + _("Start: ") + QDateTime::currentDateTime().toString(Qt::ISODate).replace(u'T', u' '));
}

void TRavelinRestore::EndRun(const TRavelinResult& result, bool totalLine)
{
  // A paused restore does not end: it holds here until resumed or cancelled.
  FControl->HoldAtStep();
  if (totalLine)
    Log(SafeFormat(_("%u of %u files restored"), {result.Restored, result.Processed}) + QStringLiteral(" (") +
        FormatCountText(_("No errors"), _("1 error"), _("%u errors"), result.Errors, false) + u')');
  // UTF-8, so that every name and text comes back as it was.
  if (!FLogName.isEmpty()) {
    // QSaveFile replaces the previous log only at commit, so a failed write leaves the old one
    // whole. The outcome of the restore does not depend on the log.
    QSaveFile file(FLogName);
    if (file.open(QIODevice::WriteOnly)) {
      file.write((FLog.join(u'\n') + u'\n').toUtf8());
      file.commit();
    }
  }
  // Destroys the TRun, so a reference obtained from StartRun is dead after this call. Callers copy
  // Result first and pass the copy in.
  FRun.reset();
  FRestoring = false;
  FControl->Reset();
}

TJobAnswer TRavelinRestore::AskPassword(const QString& prompt, bool skipAllowed, QString& password)
{
  TPasswordQuestion question;
  question.Title = FCaption;
  question.Prompt = prompt;
  question.SkipAllowed = skipAllowed;
  return FObserver.AskPassword(question, password);
}

QString TRavelinRestore::CountText(int count, int total)
{
  // With a total, 3 and 10 give "3 of 10 files restored"; a total of 0 or less leaves it out, and
  // the count alone picks the wording.
  if (total > 0)
    return SafeFormat(_("%u of %u files restored"), {count, total});
  return FormatCountText(_("No files restored"), _("1 file restored"), _("%u files restored"), count, false);
}

// Decides by the overwrite rule whether destName may be written, and prepares it: the read-only
// flag of an existing file may be removed here, so a call is more than a question and belongs
// right before the restore.
bool TRavelinRestore::CanOverwrite(const TRavelinOptions& options, const QString& destName, qint64 sourceTime)
{
  const QFileInfo dest(destName);
  // exists() follows a link, so a link with a missing goal needs the second test to count as
  // existing.
  const bool exists = dest.exists() || dest.isSymLink();
  bool ok = true;
  switch (options.Overwrite) {
  case TOverwrite::All: ok = true; break;
  case TOverwrite::None: ok = !exists; break;
  case TOverwrite::Older:
    if (exists) {
      const qint64 d = sourceTime - dest.lastModified().toSecsSinceEpoch();
      // d is how many seconds the source is newer. With DeltaTime 2, d = 10 overwrites and d = 1
      // keeps the file. With DstIgnore, d = 3601 is also kept, since it lies within 2 seconds of
      // one hour and is taken for a clock change.
      ok = d > options.DeltaTime && (!options.DstIgnore || qAbs(d - 3600) > options.DeltaTime);
    }
    break;
  }
  // A link is left out, because the change would reach the file it points to.
  if (ok && exists && options.ReadProtected && !dest.isSymLink()) {
    const qint64 attr = FileGetAttr(destName, false);
    if (attr >= 0 && (attr & faReadOnly))
      ChangeFileAttr(destName, faReadOnly, true, false);
  }
  return ok;
}

// Goes by the name alone and opens nothing: with GzUnpack "a.txt.gz" gives "a.txt", without it the
// name is unchanged. CollectLatest uses it to compare names; whether a file really is a packed
// copy is found out when it is restored.
QString TRavelinRestore::GetRestoredName(const TRavelinOptions& options, const QString& fileName)
{
  if ((options.GzUnpack && (IsGzFile(fileName) || IsGzeFile(fileName))) || (options.ZipUnpack && IsZipFile(fileName)) ||
      (options.Decrypt && IsEncFile(fileName)))
    return RemoveFileExt(fileName);
  return fileName;
}

// ------------------------------------------------------------ selected files

namespace {

// What RestoreFile takes a selected backup file for. False with errText
// when the name its header stores is no plain file name, or when the copy
// is damaged: it is then never restored in its packed form.
bool SelectedForm(const TRavelinOptions& o, const QString& source, TForm& form, QString& errText)
{
  const QString name = ExtractFileName(source);
  form = TForm{};
  form.Name = name;
  // Starting point for a file restored as it is; a packed copy replaces name and size from its
  // header below.
  form.USize = QFileInfo(source).size();
  TGzFileInfo info;
  const auto fromHeader = [&](bool zip) {
    // A header without a name falls back to the backup file's own name less its extension. The
    // name is appended to the target folder, so one that is more than a plain file name is refused
    // and not trimmed.
    const QString stored = info.Filename.isEmpty() ? RemoveFileExt(name) : info.Filename;
    if (!IsSafeFileName(stored)) {
      errText = SafeFormat(_("The name stored in the file, \"%s\", is no plain file name: it is not used"), {stored});
      return false;
    }
    form.Name = stored;
    form.Compressed = true;
    form.ZipCompressed = zip;
    form.Encrypted = info.Encrypted;
    form.USize = info.USize;
    return true;
  };
  const bool gz = o.GzUnpack && (IsGzFile(name) || IsGzeFile(name));
  if (gz || (o.ZipUnpack && IsZipFile(name))) {
    QString reason;
    switch (ProbeCopy(source, !gz, info, reason)) {
    case TCopyProbe::Copy:
      return fromHeader(!gz);
    case TCopyProbe::Damaged:
      errText = reason;
      return false;
    // Goes the same way as a good copy: the name check in fromHeader finds the bad name and words
    // the error.
    case TCopyProbe::UnsafeName:
      return fromHeader(!gz);
    // A gzip or zip file that is not one of the suite's copies keeps the plain form set at the top
    // and is restored unchanged.
    case TCopyProbe::OtherFile:
      break;
    }
  }
  if (o.Decrypt && IsEncFile(name)) {
    QString reason;
    switch (ProbeCopy(source, TOwnCopy::Enc, info, reason)) {
    case TCopyProbe::OtherFile: return true;  // a user's file of that name
    case TCopyProbe::Damaged: errText = reason; return false;
    case TCopyProbe::Copy:
    case TCopyProbe::UnsafeName: break;
    }
    // An ".enc" copy is encrypted but not packed. Its name comes from the file name, and the size
    // stays that of the encrypted file.
    form.Encrypted = true;
    form.Name = RemoveFileExt(name);
  }
  return true;
}

// The result's text, and what the system or the restore said about it.
QString ResultText(int code, const QString& errText)
{
  const QString text = CopyErrorText(code, QString(), QString());
  return errText.isEmpty() ? text : text + QStringLiteral(": ") + errText;
}

}  // namespace

bool TRavelinRestore::SourceFound(const QString& folder, const QString& archive, bool inZip)
{
  // Inside an archive the folder path leads through the zip file and is no directory, so the
  // archive file is tested in its place.
  if (inZip && !QFileInfo(archive).isFile()) {
    FObserver.ShowError(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {archive}));
    return false;
  }
  if (!inZip && !QFileInfo(folder).isDir()) {
    FObserver.ShowError(SafeFormat(_("Directory \"%s\" not found!"), {folder}));
    return false;
  }
  return true;
}

bool TRavelinRestore::CreateTarget(const QString& target)
{
  // Callers come here when the target is no folder. Declining returns false without an error box,
  // while a failed creation shows one.
  if (!FObserver.Confirm(_("Destination directory not found - create?")))
    return false;
  if (!ForceDirectories(NoSlash(target))) {
    FObserver.ShowError(SafeFormat(_("Could not create directory: \"%s\""), {target}));
    return false;
  }
  return true;
}

TRavelinRestore::TRun& TRavelinRestore::StartRun(const TRavelinOptions& options, const QString& target)
{
  BeginRun();
  FRun = std::make_unique<TRun>(*this, options, target);
  // Tells a run that took place from the blank result returned when a check or the user turned it
  // down.
  FRun->Result.Started = true;
  return *FRun;
}

TRavelinResult TRavelinRestore::FinishRun(TRun& run, bool stopped)
{
  run.Result.Stopped = stopped;
  // Copied because EndRun destroys the run that holds the original.
  TRavelinResult r = run.Result;
  FObserver.Finished(r.Errors == 0 ? SafeFormat(_("%u of %u files restored"), {r.Restored, r.Processed})
                                   : SafeFormat(_("%u files copied"), {r.Restored}) + QStringLiteral(" - ") +
                                         SafeFormat(_("%u errors"), {r.Errors}),
                     run.ErrorList);
  EndRun(r, true);
  return r;
}

// Logs and counts the result of one file and returns true when it was restored. ResCancel must be
// handled before the call: it is not tested here and would fall through to the restored count.
bool TRavelinRestore::NoteResult(TRun& run, int res, const QString& errText, const QString& source)
{
  if (res == ResSkipped) {
    Log(kSkipLine + _("An existing file was not overwritten"));
    return false;
  }
  if (res == ResUserSkip)
    return false;
  if (res > 0) {
    const QString text = ResultText(res, errText);
    Log(kErrorLine + text);
    run.AddError(_("Error restoring file: ") + source, text);
    return false;
  }
  ++run.Result.Restored;
  return true;
}

void TRavelinRestore::GiveDefaultModes(TRun& run)
{
  // Worked on as a copy, because GiveDefaultMode removes names from Unmoded while the loop runs.
  // In descending order "a/b" comes before "a", so a folder is done before its parent.
  QStringList rest(run.Unmoded.begin(), run.Unmoded.end());
  std::sort(rest.begin(), rest.end(), [](const QString& a, const QString& b) { return a > b; });
  for (const QString& rel : rest) {
    // After a stop the remaining folders keep the private mode they were made with.
    if (run.Stopped())
      return;
    if (const int code = run.GiveDefaultMode(rel)) {
      const QString text = ResultText(TCopyResult::Err(TCopyResult::SetAttributes), SysErrorMessage(code));
      Log(kErrorLine + text);
      run.AddError(_("Error restoring directory: ") + rel, text);
    }
  }
}

// Restores the named files of one folder, or of a folder inside an archive. Files from a folder
// land directly in the target under the name SelectedForm finds; entries of an archive keep their
// path from the archive below the target.
TRavelinResult TRavelinRestore::DoRestoreSelectedFiles(const QString& folder, const QStringList& names,
                                                     const QString& target, const TRavelinOptions& options)
{
  TRavelinResult none;
  if (FRestoring)
    return none;
  if (!QFileInfo(target).isDir() && !CreateTarget(target))
    return none;
  QString archive = NoSlash(folder);
  QString inner;
  // Splits the path in place: archive is cut back to the zip file and inner receives the part
  // within it.
  const bool inZip = SplitZipPath(archive, inner);
  if (!SourceFound(folder, archive, inZip))
    return none;
  TRun& run = StartRun(options, target);
  // The run has begun by now, so it is ended properly, which also saves the log; Finished is not
  // called in this case.
  if (names.isEmpty()) {
    FObserver.ShowError(_("No files selected!"));
    TRavelinResult r = run.Result;
    EndRun(r, false);
    return r;
  }
  const int n = int(names.size());
  // False when the run ends here.
  const auto report = [&](const QString& path, int res, const QString& errText) {
    if (res == ResCancel || run.Stopped())
      return false;
    if (res == ResSkipped || res == ResUserSkip) {
      Log(kSkipLine + _("An existing file was not overwritten"));
    } else if (res > 0) {
      const QString text = ResultText(res, errText);
      Log(kErrorLine + text);
      // For a single file the error is shown at once in a box and left out of the error count;
      // with several it goes to the list, so that the run is not held up.
      if (n <= 1)
        FObserver.ShowError(text);
      else
        run.AddError(_("Error restoring file: ") + path, text);
    } else {
      ++run.Result.Restored;
      FObserver.Progress({TJobUnit::Files, run.Result.Restored, n});
    }
    return true;
  };
  if (inZip) {
    if (const std::unique_ptr<TZipRead> zip = run.OpenZip(archive)) {
      // For the inner folder "docs" this is "docs/", so the name "a.txt" is looked up as
      // "docs/a.txt"; at the top of the archive it is empty.
      const QString base = NoSlash(inner).isEmpty() ? QString() : NoSlash(inner) + u'/';
      for (const QString& name : names) {
        if (run.Stopped())
          break;
        const QString entry = base + name;
        ++run.Result.Processed;
        FObserver.CurrentItem(entry);
        Log(QStringLiteral("  ->  ") + _("Restore: ") + entry + _(" to ") + run.Target);
        int index = -1;
        // Needs the exact name, and the first entry that is no folder wins should the name occur
        // twice. Without a match res keeps the FileNotFound set below.
        for (int i = 0; i < zip->Count() && index < 0; ++i)
          if (zip->Entry(i).Name == entry && !zip->Entry(i).Header->IsDir())
            index = i;
        QString errText;
        int res = TCopyResult::Err(TCopyResult::FileNotFound);
        if (index >= 0) {
          try {
            // SafeName raises EUnsafeNameError for a name it refuses; that becomes an error of
            // this entry and the loop goes on with the next.
            res = run.RestoreZipEntry(*zip, index, zip->Entry(index).Header->SafeName(), false, errText);
          } catch (const EUnsafeNameError& e) {
            res = TCopyResult::OpZip | TCopyResult::Err(TCopyResult::CreateFile);
            errText = e.Message();
          }
        }
        if (!report(archive + u':' + entry, res, errText))
          break;
      }
      // Archives carry no folder modes, so the folders made on the way to the files get theirs
      // here, once the files are in place.
      GiveDefaultModes(run);
    }
  } else {
    for (const QString& name : names) {
      if (run.Stopped())
        break;
      const QString path = JoinPath(folder, name);
      ++run.Result.Processed;
      FObserver.CurrentItem(path);
      Log(_("Restore: ") + path + _(" to ") + run.Target);
      // A file gone since it was listed is an error, not a kept file.
      int res = TCopyResult::Err(TCopyResult::FileNotFound);
      QString errText;
      TForm form;
      if (QFileInfo(path).isFile()) {
        // A damaged copy or a refused name stops here as an error, before the target is touched.
        if (!SelectedForm(options, path, form, errText))
          res = TCopyResult::Err(TCopyResult::IllegalHeader);
        else
          res = run.RestoreOne(path, form, run.Target + form.Name, false, errText);
      }
      if (!report(path, res, errText))
        break;
    }
  }
  return FinishRun(run, run.Stopped());
}

// ----------------------------------------------------------- whole directory

namespace {

struct TListed {
  QString Source;  // the name in the backup folder
  TForm Form;
  TDateTime Time = 0;  // last write, local
  TCopyProbe Probe = TCopyProbe::OtherFile;  // of a packed copy, as read
  QString Reason;                            // why a damaged one is
};

bool IsLinkEntry(const TSearchRec& rec)
{
  return (rec.Attr & faSymLink) != 0;
}

// What a whole-directory run takes of one backup folder: its files by the
// name they restore to, its subfolders, its link descriptors.
struct TFolderScan {
  // Keyed by restored name, which gives a sorted order and leaves room for one file per name.
  std::map<QString, TListed> Listed;
  QStringList SubDirs;
  QStringList Links;
  int Found = 0;  // files that pass the filter
};

// next: called before each entry; false ends the scan.
// atRoot: s is the top folder of the backup, where "$TimeStamp.tnu" is the
// suite's.
TFolderScan ScanFolder(const QString& s, bool atRoot, const TRavelinOptions& options, const QString& mask,
                       double dateLimit,
                       const std::function<bool()>& next)
{
  // Reads one folder without descending. Every entry passes the same sequence: folders apart, then
  // links and the suite's own files, then the packed form, the filter and the rules for older
  // copies. The restore and the preview share it, so that both take the same files.
  TFolderScan scan;
  TSearchRec rec;
  for (int r = FindFirst(JoinPath(NoSlash(s), QStringLiteral("*")), faAnyFile, rec); r == SysErr::Success;
       r = FindNext(rec)) {
    if (!next())
      break;
    if (rec.Attr & faDirectory) {
      // Links to folders are dropped, not followed; a backup keeps links as descriptor files
      // instead.
      if (!IsLinkEntry(rec))
        scan.SubDirs << rec.Name;
      continue;
    }
    // The suite's own files by their content (restore/OwnFiles.h): a
    // user's look-alike is restored as the user's file.
    const TOwnFile candidate = OwnFileCandidate(rec.Name, atRoot);
    if (IsLinkEntry(rec) || candidate == TOwnFile::TimeStamp || IsTempFileName(rec.Name))
      continue;
    if (candidate == TOwnFile::LinkDescriptor) {
      TGzFileInfo own;
      // The name only makes it a candidate. If the content does not confirm a descriptor, the
      // entry goes on below as an ordinary file.
      if (OwnFileAt(JoinPath(NoSlash(s), rec.Name), atRoot, own) == TOwnFile::LinkDescriptor) {
        scan.Links << rec.Name;
        continue;
      }
    }
    TListed file;
    file.Source = rec.Name;
    file.Time = rec.TimeStamp;
    file.Form.USize = rec.Size;
    QString name = rec.Name;
    // A packed copy only when its header says the suite wrote it: a user's
    // own gzip or zip file comes back as it is, under its own name.
    const bool gz = options.GzUnpack && candidate == TOwnFile::GzCopy;
    const bool zip = options.ZipUnpack && candidate == TOwnFile::ZipCopy;
    const bool enc = options.Decrypt && candidate == TOwnFile::EncCopy;
    // candidate has one value, so at most one of the three is true. The probe reads the file,
    // which is why it runs only for these names.
    if (gz || zip || enc) {
      TGzFileInfo info;
      QString reason;
      file.Probe = ProbeCopy(JoinPath(NoSlash(s), name), gz ? TOwnCopy::Gz : zip ? TOwnCopy::Zip : TOwnCopy::Enc,
                             info, reason);
      if (file.Probe == TCopyProbe::Damaged)
        file.Reason = reason;
    }
    // A damaged copy also gets its restored name here, so that the error is reported for the file
    // it should have become. Whether a zip copy is encrypted is not known yet; DoRestoreDirectory
    // asks the archive later.
    if ((gz || zip || enc) && file.Probe != TCopyProbe::OtherFile) {
      file.Form.Compressed = !enc;
      file.Form.ZipCompressed = zip;
      file.Form.Encrypted = enc || (gz && IsGzeFile(name));
      name = RemoveFileExt(name);
    }
    // The filter sees the restored name: "a.txt.gz" is tested as "a.txt" when it is to be
    // unpacked.
    if (!options.Filter.MatchesFilter(name))
      continue;
    // Counted before the rules for older copies, so files they leave out below still belong to the
    // number processed.
    ++scan.Found;
    const bool isCopy = FileMatchesMask(mask, name);
    // Mode 1 leaves out files whose name matches the copy mask. Mode 2 accepts them up to the date
    // limit and takes their suffix off, so that the versions of a file meet under one name.
    if (options.BakMode == 1 && isCopy)
      continue;
    if (options.BakMode == 2) {
      if (std::floor(rec.TimeStamp) >= dateLimit)
        continue;
      if (isCopy)
        name = RemoveCopySuffix(name, options.BakSuffix);
    }
    file.Form.Name = name;
    // In mode 2 the newest version replaces the one held, and at equal times the first stays. In
    // the other modes the first found stays, for example when "a.txt" and "a.txt.gz" share a
    // folder.
    if (const auto held = scan.Listed.find(name); held != scan.Listed.end()) {
      if (options.BakMode == 2 && rec.TimeStamp > held->second.Time)
        held->second = file;
      continue;
    }
    scan.Listed.emplace(name, file);
  }
  FindClose(rec);
  scan.SubDirs.sort();
  return scan;
}

// path is the folder canonical names (empty: none).
bool IsFolderOf(const QString& path, const QString& canonical)
{
  // canonicalFilePath is empty for a path that does not exist, so without the first test an unset
  // name would match a folder that has gone.
  return !canonical.isEmpty() && QFileInfo(path).canonicalFilePath() == canonical;
}

// "bak-#" gives "*.bak-*".
QString CopyMask(const QString& suffix)
{
  // Everything from "#" on is replaced by "*"; a suffix without "#" serves as the mask itself.
  const qsizetype hash = suffix.indexOf(u'#');
  return hash < 0 ? suffix : QStringLiteral("*.") + suffix.left(hash) + u'*';
}

}  // namespace

// Restores a backup folder, or an archive, into the target in stages: files folder by folder, then
// the links put aside on the way, then the removal of folders that stayed empty. restoreTree and
// restoreZipTree are alternatives that share the run and the cancelled flag.
TRavelinResult TRavelinRestore::DoRestoreDirectory(const QString& folder, const QString& target,
                                                 const TRavelinOptions& options)
{
  TRavelinResult none;
  if (FRestoring)
    return none;
  QString archive = NoSlash(folder);
  QString inner;
  const bool inZip = FindZipArchiveInPath(archive, inner);
  if (!SourceFound(folder, archive, inZip))
    return none;
  if (QFileInfo(target).isDir()) {
    // An empty target needs no question; one with content is used only after the user agrees.
    if (!IsDirEmpty(target) && !FObserver.Confirm(_("Destination directory not empty - start restore anyway?")))
      return none;
  } else if (!CreateTarget(target)) {
    return none;
  }
  TRun& run = StartRun(options, target);
  // Resolved after the target has been created, since a missing folder has no canonical path. The
  // recursion compares against it.
  const QString targetFolder = QFileInfo(target).canonicalFilePath();

  const QString mask = CopyMask(options.BakSuffix);
  // The start of the day after BakDate, so that the whole day counts: with date 45000 the limit is
  // 45001, a file stamped 45000.9 is accepted and one stamped 45001.0 is not.
  const double dateLimit = std::floor(double(options.BakDate)) + 1;
  const QString source = WithSlash(folder);
  // When the backup lies below the target, the log shows its files relative to the target;
  // otherwise the full path.
  const QString shownBase = source.startsWith(run.Target) ? run.Target : QString();

  bool cancelled = false;
  // One folder of the backup and, with SubDirs, everything below it.
  std::function<void(const QString&)> restoreTree = [&](const QString& sub) {
    const QString s = source + sub;
    const QFileInfo sInfo(NoSlash(s));
    if (sInfo.isSymLink())
      return;
    // If the folder cannot be made, everything below it is left out with this one error.
    if (const int code = run.MakeDestDir(NoSlash(sub))) {
      const QString text = ResultText(TCopyResult::Err(TCopyResult::CreateDirectory), SysErrorMessage(code));
      Log(kErrorLine + text);
      run.AddError(_("Error restoring directory: ") + NoSlash(sub), text);
      return;
    }
    const QString d = run.Target + sub;
    // The folder is read to the end before its first file is restored. The callback waits during a
    // pause and ends the scan on a stop.
    TFolderScan scan = ScanFolder(s, sub.isEmpty(), options, mask, dateLimit, [&] {
      run.WaitWhilePaused();
      return !run.Stopped();
    });
    run.Result.Processed += scan.Found;
    // The link is restored under the descriptor's name without its extension, but only after all
    // folders are through.
    for (const QString& descriptor : scan.Links)
      run.Links.push_back({s + descriptor, d + RemoveFileExt(descriptor)});
    std::map<QString, TListed>& listed = scan.Listed;
    QStringList& subDirs = scan.SubDirs;
    for (auto& [name, file] : listed) {
      if (run.Stopped() || cancelled)
        break;
      run.WaitWhilePaused();
      const QString src = s + file.Source;
      QString destName = d + name;
      Log(_("Restore: ") + (shownBase.isEmpty() ? src : MakeRelativePath(shownBase, src)) + _(" to ") + run.Target);
      TForm form = file.Form;
      QString errText;
      int res = 0;
      if (file.Probe == TCopyProbe::Damaged) {
        // A damaged copy is an error, never restored in its packed form.
        res = TCopyResult::Err(TCopyResult::IllegalHeader);
        errText = file.Reason;
      }
      // The scan took this for a zip copy by its content; here the archive supplies the encryption
      // flag and the unpacked size. If it does not hold a single copied file, both the form and
      // the destination go back to the stored name.
      if (res == 0 && form.ZipCompressed) {
        TGzFileInfo info;
        if (GetZipFileInfo(src, info) == 0) {
          form.Encrypted = info.Encrypted;
          form.USize = info.USize;
        } else {
          // An archive of its own, not a copy of one file: it stays as it is.
          form = TForm{file.Source, false, false, false, file.Form.USize};
          destName = d + file.Source;
        }
      }
      FObserver.CurrentItem(destName);
      if (res == 0)
        res = run.RestoreOne(src, form, destName, true, errText);
      if (res == ResCancel) {
        // Ends the recursion at all levels, each of which tests the flag after a return from
        // below.
        cancelled = true;
        break;
      }
      // The total is -1, unknown, because deeper folders have not been read yet.
      if (NoteResult(run, res, errText, src))
        FObserver.Progress({TJobUnit::Files, run.Result.Restored, -1});
    }
    if (!options.SubDirs || cancelled)
      return;
    for (const QString& dir : subDirs) {
      if (run.Stopped() || cancelled)
        return;
      // A destination inside the backup is no part of it: its files would
      // be restored again and again.
      if (IsFolderOf(s + dir, targetFolder))
        continue;
      // The contents come first: writing files into the folder later would change the time it is
      // given below.
      restoreTree(sub + dir + u'/');
      // Through the folder as made below the destination: a link there is
      // refused, so nothing outside gets the backup folder's time or mode.
      TDirBeneath made;
      // From here on a failure only costs the folder its time and mode; its files are already
      // restored.
      if (made.Open(NoSlash(run.Target), sub + dir, false) != SysErr::Success)
        continue;
      TSearchRec dirRec;
      // Searches for the folder itself, without a wildcard, to get its own time and attributes.
      if (FindFirst(NoSlash(s + dir), faAnyFile, dirRec) != SysErr::Success)
        continue;
      FindClose(dirRec);
      const int code = SetFileTimeAndAttr(made.PathOf(QString()), dirRec);
      if (code != 0) {
        // The sign tells which step failed: 5 means the time could not be set, -5 the attributes,
        // both with system error 5.
        const QString text = ResultText(TCopyResult::Err(code > 0 ? TCopyResult::SetTimestamp : TCopyResult::SetAttributes),
                                        SysErrorMessage(std::abs(code)));
        Log(kErrorLine + text);
        run.AddError(_("Error restoring directory: ") + sub + dir, text);
      }
      // The mode last: a read-only one would stop the attributes above
      // (FAT keeps none).
      TStatInfo stored;
      if (KeepsModes(GetFileSystem(d + dir)) && StatPath(s + dir, true, &stored) == SysErr::Success &&
          stored.IsDir()) {
        const TFolderMeta meta = FolderMetaOf(s + dir, stored, run.Task.CopyPerms, run.Task.Xattrs);
        if (const int error = FinishFolderMeta(d + dir, meta)) {
          const QString text = ResultText(TCopyResult::Err(TCopyResult::SetAttributes), SysErrorMessage(error));
          Log(kErrorLine + text);
          run.AddError(_("Error restoring directory: ") + sub + dir, text);
        }
      }
    }
  };
  // The entries below inner of an archive, then its folders.
  const auto restoreZipTree = [&] {

    const std::unique_ptr<TZipRead> zip = run.OpenZip(archive);
    if (!zip)
      return;
    const QString base = NoSlash(inner).isEmpty() ? QString() : NoSlash(inner) + u'/';
    // Compares the start of the name without regard to case. base ends in "/", so "docs/" does not
    // take in "docs2/a.txt".
    const auto below = [&](const QString& name) { return base.isEmpty() || name.startsWith(base, Qt::CaseInsensitive); };
    for (int i = 0; i < zip->Count(); ++i) {
      if (run.Stopped() || cancelled)
        break;
      run.WaitWhilePaused();
      const TZipRead::TEntry& e = zip->Entry(i);
      if (e.Header->IsDir() || !below(e.Name) || !options.Filter.MatchesFilter(ExtractFileName(e.Name)))
        continue;
      ++run.Result.Processed;
      // Named before the restore starts, so a password question appears with its entry already
      // shown.
      FObserver.CurrentItem(e.Name);
      Log(QStringLiteral("  ->  ") + _("Restore: ") + e.Name + _(" to ") + run.Target);
      QString errText;
      int res = 0;
      try {
        res = run.RestoreZipEntry(*zip, i, e.Header->SafeName(), true, errText);
      } catch (const EUnsafeNameError& error) {
        res = TCopyResult::OpZip | TCopyResult::Err(TCopyResult::CreateFile);
        errText = error.Message();
      }
      if (res == ResCancel) {
        cancelled = true;
      } else if (res == ResSkipped) {
        Log(kSkipLine + _("An existing file was not overwritten"));
      } else if (res > 0) {
        const QString text = ResultText(res, errText);
        Log(kErrorLine + text);
        run.AddError(_("Error restoring file: ") + archive + u':' + e.Name, text);
      } else if (res == 0) {
        ++run.Result.Restored;
        FObserver.Progress({TJobUnit::Files, run.Result.Restored, -1});
      }
    }
    // A second pass for the folder entries, after the files, because writing files would change
    // the folder times again. It also creates folders that are empty in the archive.
    for (int i = 0; i < zip->Count() && !run.Stopped() && !cancelled; ++i) {
      const TZipRead::TEntry& e = zip->Entry(i);
      // The slash lets the chosen folder match itself: with base "docs/" the entry "docs" is
      // tested as "docs/".
      if (!e.Header->IsDir() || !below(e.Name + u'/'))
        continue;
      QString rel;
      try {
        rel = NoSlash(e.Header->SafeName());
      } catch (const EUnsafeNameError&) {
        continue;  // nothing is made for a name that leads outside
      }
      int number = 0;
      // A chain in which the first failure ends the steps for this folder: create, mode, time,
      // attributes. number keeps which step it was and code the system's error. The attributes are
      // set only if some are left beside the directory flag.
      int code = run.MakeDestDir(rel);
      if (code != 0)
        number = TCopyResult::CreateDirectory;
      else if ((code = run.GiveDefaultMode(rel)) != 0)
        number = TCopyResult::SetAttributes;
      else if ((code = SetFileDosTime(run.Target + rel, qint32(e.Header->TimeStamp), false)) != 0)
        number = TCopyResult::SetTimestamp;
      else if (e.Header->Attr & ~faDirectory &&
               (code = ChangeFileAttr(run.Target + rel, e.Header->Attr & ~faDirectory, false, false)) != 0)
        number = TCopyResult::SetAttributes;
      if (number != 0) {
        const QString text = ResultText(TCopyResult::Err(number), SysErrorMessage(code));
        Log(kErrorLine + text);
        run.AddError(_("Error restoring directory: ") + archive + u':' + e.Name, text);
      }
    }
    // Covers folders that occur only as part of a file's name and have no entry of their own.
    if (!cancelled)
      GiveDefaultModes(run);
  };
  if (inZip)
    restoreZipTree();
  else
    restoreTree(QString());

  // Links last: no file of the backup is written through one of them.
  for (const TRun::TLink& link : run.Links) {
    if (run.Stopped() || cancelled)
      break;
    Log(_("Restore: ") + link.Descriptor + _(" to ") + run.Target);
    // RestoreLink returns just success or failure, and the text comes by way of the adapter;
    // clearing it keeps an earlier file's error from being shown for this link.
    run.Adapter.LastError.clear();
    if (run.Files->RestoreLink(link.Descriptor, link.LinkPath, NoSlash(run.Target))) {
      ++run.Result.Restored;
    } else {
      Log(kErrorLine + run.Adapter.LastError);
      run.AddError(_("Error restoring file: ") + link.Descriptor, run.Adapter.LastError);
    }
  }

  // Only folders this run made, deepest first; never the destination itself.
  if (!options.EmptyDirs && !run.Stopped()) {
    FObserver.CurrentItem(_("Delete empty directories"));
    // A child's path begins with its parent's and is longer, so in descending order "a/b" comes
    // before "a". Once "a/b" is gone, "a" may be empty and is removed in turn.
    std::sort(run.Created.begin(), run.Created.end(), [](const QString& a, const QString& b) { return a > b; });
    for (const QString& rel : run.Created) {
      const QString path = run.Target + rel;
      if (!QFileInfo(path).isSymLink() && IsDirEmpty(path))
        QDir().rmdir(path);
    }
  }

  return FinishRun(run, run.Stopped() || cancelled);
}

// ----------------------------------------------------------------- preview

TRavelinPreview TRavelinRestore::PreviewDirectory(const QString& folder, const TRavelinOptions& options)
{
  // Lists what ScanFolder accepts with the same mask and date limit as the restore. No target is
  // involved, so files that the overwrite rule would keep are listed as well.
  TRavelinPreview preview;
  const QString mask = CopyMask(options.BakSuffix);
  const double dateLimit = std::floor(double(options.BakDate)) + 1;
  const QString base = WithSlash(folder);
  std::function<void(const QString&)> list = [&](const QString& rel) {
    if (QFileInfo(NoSlash(base + rel)).isSymLink())
      return;
    const TFolderScan scan = ScanFolder(base + rel, rel.isEmpty(), options, mask, dateLimit, [] { return true; });
    // The position is kept, not a reference, because the list grows while files are added; the
    // count is filled in at the end.
    const int dirLine = int(preview.Lines.size());
    preview.Lines.append({QStringLiteral("*./") + NoSlash(rel), 0});
    // Pointers into scan.Listed, which stays unchanged as long as they are in use.
    std::vector<const TListed*> files;
    for (const auto& [name, file] : scan.Listed)
      files.push_back(&file);
    // Versions newest first; else by name.
    if (options.BakMode == 2)
      std::stable_sort(files.begin(), files.end(), [](const TListed* a, const TListed* b) { return a->Time > b->Time; });
    for (const TListed* file : files) {
      // File lines start with a space and separate name, time and size by "|"; folder lines start
      // with "*./". Whoever shows them depends on this form.
      preview.Lines.append({u' ' + file->Form.Name + u'|' + TimeStampToStr(file->Time) + u'|' +
                                FileSizeToStr(file->Form.USize, false),
                            0});
      ++preview.Files;
      preview.Size += file->Form.USize;
    }
    preview.Lines[dirLine].Count = int(files.size());
    if (options.SubDirs)
      for (const QString& sub : scan.SubDirs)
        list(rel + sub + u'/');
  };
  list(QString());
  return preview;
}

// Reads the archive's directory and lists the entries below inner without unpacking them. An
// exception ends the listing: its text goes to error, and the lines gathered so far are returned.
TRavelinPreview TRavelinRestore::PreviewZip(const QString& archive, const QString& inner,
                                            const TRavelinOptions& options, QString& error)
{
  TRavelinPreview preview;
  const QString base = NoSlash(inner).isEmpty() ? QString() : NoSlash(inner) + u'/';
  try {
    TZipRead zip(archive, QByteArray(), 0, 524288);
    zip.ReadDirectory();
    int dirLine = -1;
    QString folder;
    for (int i = 0; i < zip.Count(); ++i) {
      const TZipRead::TEntry& e = zip.Entry(i);
      if (e.Header->IsDir() || !(base.isEmpty() || e.Name.startsWith(base, Qt::CaseInsensitive)) ||
          !options.Filter.MatchesFilter(ExtractFileName(e.Name)))
        continue;
      const QString part = ExtractFilePath(e.Name);
      // A folder line is added whenever the folder changes. Entries in the order "a/x", "b/y",
      // "a/z" therefore give three folder lines, two of them for "a".
      if (dirLine < 0 || part != folder) {
        folder = part;
        dirLine = int(preview.Lines.size());
        preview.Lines.append({QStringLiteral("*./") + NoSlash(part), 0});
      }
      const TDateTime time = SafeFileDateToDateTime(qint32(e.Header->TimeStamp));
      preview.Lines.append({u' ' + ExtractFileName(e.Name) + u'|' + TimeStampToStr(time) + u'|' +
                                FileSizeToStr(qint64(e.Header->USize), false),
                            0});
      ++preview.Lines[dirLine].Count;
      ++preview.Files;
      preview.Size += qint64(e.Header->USize);
    }
  } catch (const Exception& e) {
    error = e.Message();
  }
  return preview;
}

// ---------------------------------------------------------------- schedule

namespace {

// A file of the schedule's backup sets: the newest by its name.
struct TCandidate {
  QString Rel;     // below its set (or drive) folder
  QString Source;
  TDateTime Time = 0;
  qint64 Size = 0;
};

// The newest stored version dated up to day of every relative name in the
// sets below root; next is asked after each file, false ends the search.
// The folder skipped (canonical) is the destination when it lies inside.
std::vector<TCandidate> CollectLatest(const QString& root, const QString& setMask, const QString& driveMask, int day,
                                      const QString& targetFolder, const TRavelinOptions& options,
                                      const std::function<bool()>& next)
{
  const QString base = WithSlash(root);
  // Midnight after the chosen day: for day 45000, a file stamped 45000.9 still counts and one
  // stamped 45001.0 does not.
  const double dayAfter = std::floor(double(day)) + 1;
  std::vector<TCandidate> candidates;
  // Holds positions in candidates, which stay valid while the vector grows, as pointers would not.
  QHash<QString, size_t> byName;  // lower-case relative name
  bool going = true;
  // folder is the set's or drive's folder and stays the same through the recursion, while rel
  // grows. Names relative to it are what makes the same file comparable across sets.
  std::function<void(const QString&, const QString&)> collect = [&](const QString& folder, const QString& rel) {
    const QString dir = rel.isEmpty() ? folder : folder + rel;
    if (QFileInfo(NoSlash(dir)).isSymLink())
      return;
    QStringList subs;
    TSearchRec rec;
    for (int r = FindFirst(JoinPath(NoSlash(dir), QStringLiteral("*")), faAnyFile, rec);
         going && r == SysErr::Success; r = FindNext(rec)) {
      if (rec.Attr & faDirectory) {
        // Folder links are not followed, so the search cannot run in a circle or leave the backup.
        if (!(rec.Attr & faSymLink))
          subs << rec.Name;
        continue;
      }
      if ((rec.Attr & faSymLink) || OwnFileCandidate(rec.Name, rel.isEmpty()) == TOwnFile::TimeStamp ||
          IsTempFileName(rec.Name))
        continue;
      if (!options.Filter.MatchesFilter(rec.Name) || !(rec.TimeStamp < dayAfter))
        continue;
      const QString name = rel + rec.Name;
      // Sets may hold a file in different forms ("a.txt" plain in one,
      // "a.txt.gz" in another): they compete under the name they restore to.
      const QString key = (rel + TRavelinRestore::GetRestoredName(options, rec.Name)).toLower();
      const auto it = byName.constFind(key);
      if (it == byName.constEnd()) {
        // The size before push_back is the position the new element is about to get, so these two
        // lines must keep their order.
        byName.insert(key, candidates.size());
        candidates.push_back({name, dir + rec.Name, rec.TimeStamp, rec.Size});
      } else if (rec.TimeStamp > candidates[it.value()].Time) {
        // The newer version takes the older one's place in the list; at equal times the first
        // found stays. The stored name changes too, as its form may differ.
        candidates[it.value()] = {name, dir + rec.Name, rec.TimeStamp, rec.Size};
      }
      going = next();
    }
    FindClose(rec);
    subs.sort();
    for (const QString& sub : subs)
      if (going && !IsFolderOf(dir + sub, targetFolder))
        collect(folder, rel + sub + u'/');
  };
  const auto folders = [](const QString& dir, const QString& mask) {
    // "*.*" is meant as everything, but as a pattern here it would leave out folders without a dot
    // in their name.
    const QString m = mask.isEmpty() || mask == QStringLiteral("*.*") ? QStringLiteral("*") : mask;
    return QDir(dir).entryList({m}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  };
  // Without a drive mask the files lie directly in the set folders; with one, a level of drive
  // folders comes in between and is not part of the relative name.
  for (const QString& set : folders(base, setMask)) {
    if (driveMask.isEmpty()) {
      collect(base + set + u'/', QString());
      continue;
    }
    for (const QString& drive : folders(base + set, driveMask))
      collect(base + set + u'/' + drive + u'/', QString());
  }
  return candidates;
}

}  // namespace

// Runs the same search as the restore, with no destination to leave out. cancel may be null; being
// atomic, it can be set from another thread. After a cancel the lines found so far are returned
// with Cancelled set.
TRavelinPreview TRavelinRestore::PreviewSchedule(const QString& root, const QString& setMask, const QString& driveMask,
                                                 int day, const TRavelinOptions& options,
                                                 const std::atomic_bool* cancel)
{
  TRavelinPreview preview;
  const std::vector<TCandidate> candidates =
      CollectLatest(root, setMask, driveMask, day, QString(), options, [cancel] { return !cancel || !*cancel; });
  // A folder line whenever the folder changes: a folder can have several
  // when its files come from several sets.
  int dirLine = -1;
  QString folder;
  for (const TCandidate& c : candidates) {
    // Compared with the line before only; candidates stay in the order in which their names were
    // first found.
    const QString part = ExtractFilePath(c.Rel);
    if (dirLine < 0 || part != folder) {
      folder = part;
      dirLine = int(preview.Lines.size());
      preview.Lines.append({QStringLiteral("*./") + NoSlash(part), 0});
    }
    preview.Lines.append(
        {u' ' + ExtractFileName(c.Rel) + u'|' + TimeStampToStr(c.Time) + u'|' + FileSizeToStr(c.Size, false), 0});
    ++preview.Lines[dirLine].Count;
    ++preview.Files;
    preview.Size += c.Size;
  }
  preview.Cancelled = cancel && *cancel;
  return preview;
}

// Searches first and asks afterwards: the run starts only when files were found, the target is
// there and the user has confirmed the number. From then on each candidate is examined for its
// form and restored below the target with its relative folder.
TRavelinResult TRavelinRestore::DoRestoreFromSchedule(const QString& root, const QString& setMask,
                                                    const QString& driveMask, int day, const QString& target,
                                                    const TRavelinOptions& options)
{
  TRavelinResult none;
  if (FRestoring)
    return none;
  if (IsInZipArchive(root)) {
    FObserver.ShowError(_("Zip archives are not supported to restore files from schedule!"));
    return none;
  }
  if (!QFileInfo(root).isDir()) {
    FObserver.ShowError(SafeFormat(_("Directory \"%s\" not found!"), {root}));
    return none;
  }
  FObserver.CurrentItem(_("Searching for files"));
  const std::vector<TCandidate> candidates =
      CollectLatest(root, setMask, driveMask, day, QFileInfo(target).canonicalFilePath(), options, [this] {
        // Keeps the window alive during the search. It returns true each time, so the search goes
        // through to its end.
        FObserver.Idle();
        return true;
      });
  FObserver.CurrentItem(QString());
  if (candidates.empty()) {
    FObserver.ShowError(_("No matching files for Restore found!"));
    return none;
  }
  if (!QFileInfo(target).isDir()) {
    if (!CreateTarget(target))
      return none;
  } else if (!IsDirEmpty(target) && !FObserver.Confirm(_("Destination directory not empty - start restore anyway?"))) {
    return none;
  }
  const int n = int(candidates.size());
  if (!FObserver.Confirm(_("Restore files") + QStringLiteral("\r\n") +
                         SafeFormat(_("%s found - start restore?"),
                                    {FormatCountText(_("No files"), _("1 file"), _("%u files"), n, true)})))
    return none;

  TRun& run = StartRun(options, target);
  qint64 expected = 0;
  qint64 restoredBytes = 0;
  for (int i = 0; i < n && !run.Stopped(); ++i) {
    const TCandidate& c = candidates[size_t(i)];
    FObserver.CurrentItem(c.Rel);
    Log(_("Restore: ") + c.Rel + _(" to ") + run.Target);
    ++run.Result.Processed;
    TForm form;
    form.Name = ExtractFileName(c.Rel);
    // The size as stored; a packed copy replaces it with the unpacked size from its header.
    form.USize = QFileInfo(c.Source).size();
    int res = 0;
    QString errText;
    TGzFileInfo info;
    if (options.GzUnpack && (IsGzFile(c.Rel) || IsGzeFile(c.Rel))) {
      // A header that cannot be read is an error, while a readable one that is not the suite's
      // leaves the file as it is. The restored name comes from the file name and not from the
      // header, so it agrees with the key CollectLatest used.
      if (GetGzFileInfo(c.Source, info)) {
        // A ".gz" the source held itself was backed up as it stands.
        if (info.OwnCopy) {
          form.Compressed = true;
          form.Encrypted = info.Encrypted;
          form.USize = info.USize;
          form.Name = RemoveFileExt(form.Name);
        }
      } else {
        res = TCopyResult::Err(TCopyResult::IllegalHeader);
        errText = _("Error reading gz-header: ") + c.Source;
      }
    } else if (options.ZipUnpack && IsZipFile(c.Rel)) {
      const int kind = GetZipFileInfo(c.Source, info);
      // 0 stands for the copy of one file. An archive of another kind is restored unchanged,
      // unless it holds no entries or the probe finds it damaged.
      if (kind == 0) {
        form.Compressed = form.ZipCompressed = true;
        form.Encrypted = info.Encrypted;
        form.USize = info.USize;
        form.Name = RemoveFileExt(form.Name);
      } else {
        TGzFileInfo probed;
        QString reason;
        if (info.Count <= 0 || ProbeCopy(c.Source, true, probed, reason) == TCopyProbe::Damaged) {
          res = TCopyResult::Err(TCopyResult::IllegalHeader);
          errText = _("Error reading zip-header: ") + c.Source;
        }
      }
    } else if (options.Decrypt && IsEncFile(c.Rel)) {
      // Only the suite's ".enc": a user's file of that name comes back as it is.
      TGzFileInfo probed;
      QString reason;
      const TCopyProbe probe = ProbeCopy(c.Source, TOwnCopy::Enc, probed, reason);
      if (probe == TCopyProbe::Damaged) {
        res = TCopyResult::Err(TCopyResult::IllegalHeader);
        errText = reason;
      } else if (probe != TCopyProbe::OtherFile) {
        form.Encrypted = true;
        form.Name = RemoveFileExt(form.Name);
      }
    }
    // Added up before the outcome is known, so the closing message can set the restored bytes
    // against the bytes of the candidates reached.
    expected += form.USize;
    const QString rel = ExtractFilePath(c.Rel) + form.Name;
    // Each candidate's share of the run, the last one at 100.
    FObserver.ItemProgress({TJobUnit::Files, i + 1, n});
    if (res == 0) {
      // For "docs/a.txt" the folder "docs" is made first; a file without a folder goes into the
      // target itself.
      const qsizetype slash = rel.lastIndexOf(u'/');
      if (const int code = run.MakeDestDir(slash < 0 ? QString() : rel.left(slash))) {
        res = TCopyResult::Err(TCopyResult::CreateDirectory);
        errText = SysErrorMessage(code);
      } else {
        res = run.RestoreOne(c.Source, form, run.Target + rel, true, errText);
      }
    }
    if (res == ResCancel)
      break;
    // A skip at the password prompt is neither logged nor counted as an error.
    if (res == ResUserSkip)
      continue;
    if (NoteResult(run, res, errText, c.Source)) {
      restoredBytes += form.USize;
      FObserver.Progress({TJobUnit::Files, run.Result.Restored, n});
    }
    run.WaitWhilePaused();
  }
  run.Result.Stopped = run.Stopped();
  TRavelinResult r = run.Result;
  // The number found, not the number reached: a run of 10 files stopped after 3 still reports 10
  // as the total.
  r.Processed = n;
  FObserver.Finished(r.Errors == 0 ? SafeFormat(_("%u of %u files restored (%s of %s)"),
                                                {r.Restored, n, FileSizeToStr(restoredBytes, true),
                                                 FileSizeToStr(expected, true)})
                                   : SafeFormat(_("%u of %u files restored") + QStringLiteral(" - ") + _("%u errors"),
                                                {r.Restored, n, r.Errors}),
                     run.ErrorList);
  EndRun(r, false);
  return r;
}

// ---------------------------------------------------------------- zip page

TRavelinResult TRavelinRestore::DoRestoreFromZip(TFileTransferList& list, const QString& target,
                                               const TRavelinOptions& options, QString& cryptPwd)
{
  // The zip page's list is worked through in order: an archive entry opens its reader, and the
  // file entries after it are taken from that reader until the next archive entry comes.
  TRavelinResult none;
  if (FRestoring)
    return none;
  // Unlike the other restores, this one creates a missing target without asking.
  if (!QFileInfo(target).isDir() && !ForceDirectories(NoSlash(target))) {
    FObserver.ShowError(SafeFormat(_("Could not create directory: \"%s\""), {target}));
    return none;
  }
  TRun& run = StartRun(options, target);
  // The password goes both ways: a known one from the caller saves the question, and the last one
  // in use is handed back at the end.
  run.Task.CryptPwd = cryptPwd;
  std::unique_ptr<TZipRead> zip;
  for (int i = 0; i < list.Count() && !run.Stopped(); ++i) {
    run.WaitWhilePaused();
    const TFileTransferInfo& e = list.FileTransferInfo(i);
    if (e.FType == TFileType::ftZipName) {
      // Dropped before the next archive is opened, so that after a failure zip is empty and the
      // files of that archive are passed over below.
      zip.reset();
      Log(_("Restore files from zip archive") + QStringLiteral(": ") + e.FSource);
      // An archive gone or damaged since the load: its files are passed
      // over with one error, the others are restored.
      QString reason;
      int keyMode = 0;
      try {
        HasEncryptedNames(e.FSource, keyMode);
        // keyMode was filled by the call above; a negative value is raised to 0 here. The password
        // may be entered during this call and is then kept for the entries that follow.
        zip = OpenZipForList(FObserver, FCaption, e.FSource, run.Task.CryptPwd, qMax(0, keyMode), true, &reason);
      } catch (const Exception& error) {
        reason = error.Message();
      }
      // No reason: the password question was cancelled.
      if (!zip && !reason.isEmpty()) {
        Log(kErrorLine + reason);
        run.AddError(_("Error restoring file: ") + e.FSource, reason);
      }
      continue;
    }
    if (!e.IsSelected)
      continue;
    if (IsDirType(e.FType, true)) {
      if (!e.FDest.isEmpty()) {
        try {
          // Makes the folder even if no file goes into it. A name that SafeRelativePath refuses
          // makes nothing.
          run.MakeDestDir(NoSlash(SafeRelativePath(e.FDest)));
        } catch (const EUnsafeNameError&) {
        }
      }
      continue;
    }
    if (e.FType != TFileType::ftFile || !e.FromZip || !zip)
      continue;
    ++run.Result.Processed;
    FObserver.CurrentItem(e.FSource);
    Log(QStringLiteral("  ->  ") + _("Restore: ") + e.FSource + _(" to ") + run.Target);
    QString errText;
    int res = 0;
    try {
      // The destination comes from the list and not from the archive's own name, so it is checked
      // here before it is appended to the target.
      res = run.RestoreZipEntry(*zip, e.DirIndex, SafeRelativePath(e.FDest), true, errText);
    } catch (const EUnsafeNameError& error) {
      res = TCopyResult::OpZip | TCopyResult::Err(TCopyResult::CreateFile);
      errText = error.Message();
    }
    if (res == ResCancel)
      break;
    if (res == ResSkipped) {
      Log(kSkipLine + _("An existing file was not overwritten"));
    } else if (res > 0) {
      const QString text = ResultText(res, errText);
      Log(kErrorLine + text);
      run.AddError(_("Error restoring file: ") + e.FName, text);
    } else if (res == 0) {
      ++run.Result.Restored;
      FObserver.Progress({TJobUnit::Files, run.Result.Restored, -1});
    }
    FObserver.Idle();
  }
  zip.reset();
  // Runs after the last archive, because a folder may receive files from several of them.
  GiveDefaultModes(run);
  cryptPwd = run.Task.CryptPwd;
  run.Result.Stopped = run.Stopped();
  TRavelinResult r = run.Result;
  FObserver.Finished(r.Errors == 0 ? FormatCountText(_("No files copied"), _("1 file copied"), _("%u files copied"),
                                                     r.Restored, true)
                                   : SafeFormat(_("%u files copied"), {r.Restored}) + QStringLiteral(" - ") +
                                         SafeFormat(_("%u errors"), {r.Errors}),
                     run.ErrorList);
  EndRun(r, false);
  return r;
}

// ------------------------------------------------------------ run guards

// No error leaves a run: what was raised ends it, said in the window and in
// the saved log.
TRavelinResult TRavelinRestore::Guarded(const std::function<TRavelinResult()>& body)
{
  // The workers of the restore wait on its pause.
  const TRunHoldScope hold(FControl->Hold());
  // Holds the text of what was raised, so that both kinds of exception share the ending below.
  QString text;
  try {
    return body();
  } catch (const Exception& e) {
    text = e.Message();
  } catch (const std::exception& e) {
    text = QString::fromLocal8Bit(e.what());
  }
  TRavelinResult r;
  // There is a run only if the error came after StartRun. Its counts are copied before EndRun
  // destroys it, so the caller still learns how many files were restored.
  if (FRun) {
    Log(kErrorLine + text);
    FRun->AddError(_("The restore ended with an error:"), text);
    r = FRun->Result;
  }
  FObserver.ShowError(text);
  // Without this FRestoring would stay set and later restores would return at once without doing
  // anything.
  if (FRestoring)
    EndRun(r, false);
  return r;
}

TRavelinResult TRavelinRestore::RestoreSelectedFiles(const QString& folder, const QStringList& names,
                                                     const QString& target, const TRavelinOptions& options)
{
  // Capturing by reference is sound because Guarded calls the body before it returns.
  return Guarded([&] { return DoRestoreSelectedFiles(folder, names, target, options); });
}

TRavelinResult TRavelinRestore::RestoreDirectory(const QString& folder, const QString& target,
                                                 const TRavelinOptions& options)
{
  return Guarded([&] { return DoRestoreDirectory(folder, target, options); });
}

TRavelinResult TRavelinRestore::RestoreFromSchedule(const QString& root, const QString& setMask,
                                                    const QString& driveMask, int day, const QString& target,
                                                    const TRavelinOptions& options)
{
  return Guarded([&] { return DoRestoreFromSchedule(root, setMask, driveMask, day, target, options); });
}

TRavelinResult TRavelinRestore::RestoreFromZip(TFileTransferList& list, const QString& target,
                                               const TRavelinOptions& options, QString& cryptPwd)
{
  // cryptPwd is handed through by reference; if the body ends with an exception before its last
  // lines, the caller keeps the password it passed in.
  return Guarded([&] { return DoRestoreFromZip(list, target, options, cryptPwd); });
}

}  // namespace ravelin
