// Unit RestoreFiles: the pass over the list, the restore of one stored file
// or archive member, and the folder pass at the end.

#include "restore/RestoreFiles.h"

#include "backup/CopyControl.h"
#include "backup/LinkDescriptor.h"
#include "backup/RunLog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/PathBeneath.h"
#include "platform/SysErrors.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreZip.h"
#include "transfer/AesLib.h"
#include "transfer/FileErrors.h"
#include "transfer/UnpackThreads.h"
#include "transfer/ZipRead.h"

#include <QDir>

#include <cmath>
#include <vector>

namespace {

const QString kIndent = QStringLiteral("      ");

enum class TOutcome { Restored, Skipped, Cancelled, Warning, Error };

// A finishing step that failed after the data was complete (class 2) and
// a warning (class 3) keep the file; everything else but success, a skip
// and a cancel is an error.
TOutcome OutcomeOf(int result)
{
  if (result == 0)
    return TOutcome::Restored;
  if (result == 1)
    return TOutcome::Skipped;
  if (TCopyResult::Number(result) == TCopyResult::Cancelled)
    return TOutcome::Cancelled;
  const int cls = TCopyResult::Class(result);
  if (cls == 2 || cls == 3)
    return TOutcome::Warning;
  return TOutcome::Error;
}

QString WithoutSlash(const QString& path)
{
  return path.size() > 1 ? ExcludeTrailingPathDelimiter(path) : path;
}

// path below root as a relative path; false when it is not below it.
bool RelativeBelow(const QString& root, const QString& path, QString& rel)
{
  const QString r = WithoutSlash(root);
  const QString p = WithoutSlash(path);
  if (p == r) {
    rel.clear();
    return true;
  }
  const QString prefix = r == u"/" ? r : r + u'/';
  if (!p.startsWith(prefix))
    return false;
  rel = p.mid(prefix.size());
  return true;
}

bool IsInside(const QString& root, const QString& path)
{
  QString rel;
  return RelativeBelow(QDir::cleanPath(root), QDir::cleanPath(path), rel);
}

// Why a destination cannot be reached below root.
QString UnreachableText(const QString& path, int code)
{
  if (code == LinkBeneathError())
    return SafeFormat(_("The destination \"%s\" leads through a symbolic link: nothing is written there"), {path});
  return SafeFormat(_("Could not create directory: \"%s\""), {ExtractFileDir(path)}) + QStringLiteral(" - ") +
         SysErrorMessage(code);
}

}  // namespace

QString RestoreRootOf(const TFileTransferList& list, int index)
{
  for (int i = std::min(index, list.Count() - 1); i >= 0; --i)
    if (list.GetFileType(i) == TFileType::ftRoot)
      return WithoutSlash(list.FileTransferInfo(i).FDest);
  return QString();
}

// ---------------------------------------------------------------- the pass

TRestoreFiles::TRestoreFiles(TRestoreContext& context, int restMode) : FContext(context), FRestMode(restMode) {}

TRestoreFiles::~TRestoreFiles() = default;

void TRestoreFiles::RestoreFiles(TFileTransferList& list, TRestoreCounts& counts)
{
  FZip.reset();
  FDecryption.reset();
  FDecryptionPwd.clear();
  int total = 0;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetSelected(i) && IsFileType(list.GetFileType(i)))
      ++total;
  struct TLink {
    int Index;
    QString Root;
  };
  std::vector<TLink> links;
  QString root;
  for (int i = 0; i < list.Count() && !FContext.Stopped(); ++i) {
    TFileTransferInfo& e = list.FileTransferInfo(i);
    switch (e.FType) {
    case TFileType::ftRoot: root = WithoutSlash(e.FDest); break;
    case TFileType::ftZipName: OpenArchive(e); break;
    case TFileType::ftError:
      ++counts.Errors;
      FContext.LogError(TLogLevel::Short, list.Strings(i), QString());
      break;
    case TFileType::ftDir:
    case TFileType::ftEmpty:
      if (e.IsSelected && (e.FType == TFileType::ftDir || FContext.Task.EmptyDirs))
        MakeDir(e, root, counts);
      break;
    case TFileType::ftLink:
      if (e.IsSelected)
        links.push_back({i, root});
      break;
    case TFileType::ftFile:
      if (e.IsSelected) {
        QString errText;
        const int result = RestoreEntry(e, root, errText);
        Report(e, result, errText, counts);
        ShowCounts(counts, total);
      }
      break;
    default: break;
    }
  }
  FZip.reset();
  if (FContext.Stopped())
    return;
  // Links last: no file of the backup can be written through one of them.
  for (const TLink& link : links) {
    if (FContext.Stopped())
      return;
    const TFileTransferInfo& e = list.FileTransferInfo(link.Index);
    ++counts.Count;
    if (!RestoreLink(e.FSource, RemoveFileExt(e.FDest), link.Root))
      ++counts.Errors;
    ShowCounts(counts, total);
  }
  FinishDirs(list);
}

int TRestoreFiles::RestoreCopy(const TFileTransferList& list, int index, const QString& dir, QString& destPath,
                              QString& errText)
{
  TFileTransferInfo entry = list.FileTransferInfo(index);
  if (entry.FromZip) {
    int archive = index;
    while (archive >= 0 && list.GetFileType(archive) != TFileType::ftZipName)
      --archive;
    if (archive < 0)
      return TCopyResult::Err(TCopyResult::OpenFile);
    if (!FZip || FZipName != ExtractFileName(list.FileTransferInfo(archive).FSource))
      OpenArchive(list.FileTransferInfo(archive));
  }
  entry.FDest = JoinPath(dir, entry.FName.isEmpty() ? ExtractFileName(entry.FSource) : entry.FName);
  const int result = RestoreEntry(entry, dir, errText);
  destPath = entry.FDest;
  return result;
}

void TRestoreFiles::OpenArchive(const TFileTransferInfo& entry)
{
  FZip.reset();
  FZipName = ExtractFileName(entry.FSource);
  TOpenedZip opened = ReadZipArchive(FContext, entry.FSource, FZipName);
  if (!opened.Zip)
    throw Exception(opened.Error, opened.Code);
  FZip = std::move(opened.Zip);
}

int TRestoreFiles::OpenParent(const QString& root, const QString& path, bool create,
                              std::unique_ptr<TDirBeneath>& dir, QString& name)
{
  QString rel;
  if (!RelativeBelow(root, path, rel) || rel.isEmpty())
    return SysErr::InvalidName;
  name = ExtractFileName(rel);
  const QString parent = rel.contains(u'/') ? rel.left(rel.lastIndexOf(u'/')) : QString();
  dir = std::make_unique<TDirBeneath>();
  int code = dir->Open(root, parent, create);
  // The destination folder itself is the user's: it may be made as it is.
  if (create && (code == SysErr::PathNotFound || code == SysErr::FileNotFound) && MakeDirs(root) == 0)
    code = dir->Open(root, parent, create);
  return code;
}

void TRestoreFiles::MakeDir(const TFileTransferInfo& entry, const QString& root, TRestoreCounts& counts)
{
  QString rel;
  if (!RelativeBelow(root, entry.FDest, rel))
    return;
  TDirBeneath dir;
  int code = dir.Open(root, rel, true);
  if ((code == SysErr::PathNotFound || code == SysErr::FileNotFound) && MakeDirs(root) == 0)
    code = dir.Open(root, rel, true);
  if (code == SysErr::Success)
    return;
  ++counts.Errors;
  FContext.LogError(TLogLevel::Short,
                    code == LinkBeneathError()
                        ? SafeFormat(_("The destination \"%s\" leads through a symbolic link: nothing is written there"),
                                     {entry.FDest})
                        : SafeFormat(_("Could not create directory: \"%s\""), {entry.FDest}),
                    SysErrorMessage(code));
}

// ---------------------------------------------------------------- one file

bool TRestoreFiles::PreparePassword(TFileTransferInfo& entry, QString& prompt, int& result, QString& errText)
{
  TRestoreTask& t = FContext.Task;
  QString password;
  TPasswordAnswer answer = TPasswordAnswer::Ok;
  if (!t.DefPwd.isEmpty())
    password = t.DefPwd;
  else
    answer = FContext.AskPassword(SafeFormat(prompt, {ShortenPath(entry.FSource, 50)}), true, password);
  switch (answer) {
  case TPasswordAnswer::Ok: break;
  case TPasswordAnswer::Cancel: FContext.Control.RequestCancel(false); [[fallthrough]];
  case TPasswordAnswer::Skip: result = 1; return false;
  case TPasswordAnswer::None:
    result = TCopyResult::OpDecrypt | TCopyResult::Err(TCopyResult::DecryptionFailed);
    errText = _("No password was given for the encrypted file");
    return false;
  }
  t.CryptPwd = password;
  if (FRestMode != RestModes::SeparateFiles) {
    if (FZip)
      FZip->InitEncryption(password.toUtf8(), FContext.KeyMode);
    return true;
  }
  if (password.isEmpty()) {
    // No password: the stored form itself is restored, still encrypted.
    FDecryption.reset();
    FDecryptionPwd.clear();
    entry.FDest += entry.ZipCompressed ? QStringLiteral(".zip")
                   : entry.Compressed  ? QStringLiteral(".gze")
                                       : QStringLiteral(".enc");
    entry.Compressed = false;
    entry.ZipCompressed = false;
    entry.Encrypted = false;
  }
  return true;
}

int TRestoreFiles::RestoreEntry(TFileTransferInfo& entry, const QString& root, QString& errText)
{
  TRestoreTask& t = FContext.Task;
  QString prompt = _("To restore encrypted file:\r\n%s\r\nrequires a password!");
  int err = 0;
  errText.clear();
  for (bool retry = true; retry;) {
    if (t.NoDecrypt && entry.Encrypted && entry.FSource.endsWith(QStringLiteral(".enc"), Qt::CaseInsensitive)) {
      entry.Encrypted = false;
      entry.FDest += QStringLiteral(".enc");
    }
    int result = 0;
    if (entry.Encrypted && t.CryptPwd.isEmpty() && !PreparePassword(entry, prompt, result, errText))
      return result;
    if (entry.Encrypted && FRestMode == RestModes::SeparateFiles && FDecryptionPwd != t.CryptPwd) {
      FDecryption = std::make_unique<TEncryption>(t.CryptPwd.toUtf8(), GetCryptMode(t.CryptPwd),
                                                  RestoreBufferSize(FContext.Settings));
      FDecryptionPwd = t.CryptPwd;
    }
    FContext.Observer.UpdatePrompt(TSourceSelection::ssFile, QString(), entry.FSource, entry.USize);
    LogDetail(entry);
    std::unique_ptr<TDirBeneath> dir;
    QString name;
    const int code = OpenParent(root, entry.FDest, true, dir, name);
    if (code != SysErr::Success) {
      errText = UnreachableText(entry.FDest, code);
      return TCopyResult::Err(TCopyResult::CreateFile);
    }
    const QString destPath = dir->PathOf(name);
    // A killed restore leaves its temporary files behind; those nobody
    // holds go before this one writes the folder again.
    if (!FSwept.contains(dir->Path())) {
      FSwept.insert(dir->Path());
      for (const QString& left : RemoveLeftoverTempFiles(dir->Path()))
        FContext.LogLine(TLogLevel::Verbose,
                         kIndent + SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {left}));
    }
    if (FRestMode == RestModes::SeparateFiles) {
      const std::unique_ptr<TCopyThread> worker = MakeWorker(entry, destPath);
      err = RunCopyThread(*worker, errText);
    } else {
      err = ExtractMember(entry, destPath, errText);
    }
    errText = dir->Shown(errText);
    retry = false;
    if (TCopyResult::Number(err) == TCopyResult::DecryptionFailed) {
      t.CryptPwd.clear();
      prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
      retry = t.DefPwd.isEmpty() && !FContext.Stopped();
    }
  }
  return err;
}

std::unique_ptr<TCopyThread> TRestoreFiles::MakeWorker(const TFileTransferInfo& entry, const QString& destPath)
{
  TEncryption* cipher = entry.Encrypted ? FDecryption.get() : nullptr;
  const int buf = RestoreBufferSize(FContext.Settings);
  if (entry.Compressed && entry.ZipCompressed)
    return std::make_unique<TUnZipThread>(entry.FSource, destPath, cipher, buf);
  if (entry.Compressed)
    return std::make_unique<TGUnZipThread>(entry.FSource, destPath, cipher, buf);
  return std::make_unique<TDecryptThread>(entry.FSource, destPath, cipher, buf);
}

int TRestoreFiles::RunCopyThread(TCopyThread& worker, QString& errText)
{
  const TRestoreTask& t = FContext.Task;
  worker.SetCopyCreationTime(t.CreationTime);
  worker.SetCopyPermissions(t.CopyPerms);
  worker.SetCopyStorage(t.CopySummary);
  // Packed copies keep the named streams of their file as its extended
  // attributes, so they come back with any form.
  worker.SetCopyAltStreams(t.AltStreams);
  worker.SetResetArchiveBit(t.ResArchive);
  worker.SetOverwrite(true);
  // A restore waits as long as its worker works: no time-out.
  return RunContextWorker(FContext, worker, errText);
}

int TRestoreFiles::ExtractMember(const TFileTransferInfo& entry, const QString& destPath, QString& errText)
{
  if (!FZip)
    throw Exception(SafeFormat(_("No archive is open for \"%s\""), {entry.FSource}));
  TCopyControl control(TCopyControlSettings{.CopyTimeout = 0}, &FContext.Control);
  TZipRead& zip = *FZip;
  const TFileProgressEvent progress = control.ProgressHandler();
  zip.SetOnProgress([&](TFileAction action, qint64 count, bool speedLimit) {
    progress(action, count, speedLimit);
    FContext.Observer.Idle();
    if (FContext.Stopped())
      zip.Cancel();
  });
  try {
    zip.ExtractToFile(entry.DirIndex, destPath, false);
    zip.SetOnProgress({});
    return 0;
  } catch (const EZipError& e) {
    zip.SetOnProgress({});
    errText = e.SysErrorMsg().isEmpty() ? e.Message() : e.SysErrorMsg();
    return e.ErrorCode();
  }
}

void TRestoreFiles::LogDetail(const TFileTransferInfo& entry) const
{
  if (!FContext.Log || FContext.Log->CurrentLogMode() < TLogLevel::Verbose)
    return;
  const QString action = SafeFormat(GetTransferActionText(true, entry.Compressed, entry.Encrypted),
                                    {entry.FSource, FileSizeToStr(entry.USize, true), entry.FDest});
  FContext.LogLine(TLogLevel::Verbose, kIndent + action);
  const QString stored = AttrToString(quint32(entry.FAttr)) + u' ' + TimeStampToStr(entry.FTimeStamp) + " -> ";
  TFileInfo info;
  const QString now = XlGetFileInfo(entry.FDest, info)
                          ? AttrToString(info.Attr) + u' ' + TimeStampToStr(info.DateTime)
                          : _("not present");
  FContext.LogLine(TLogLevel::Verbose, QStringLiteral("         ") + stored + now);
}

void TRestoreFiles::Report(const TFileTransferInfo& entry, int result, const QString& errText,
                           TRestoreCounts& counts)
{
  QString status;
  const TOutcome outcome = OutcomeOf(result);
  switch (outcome) {
  case TOutcome::Restored:
    ++counts.Count;
    status = _("was restored");
    FContext.LogLine(TLogLevel::Long, kIndent + _("Restored: ") + entry.FDest);
    break;
  case TOutcome::Skipped:
    status = _("was skipped");
    FContext.LogLine(TLogLevel::Long, kIndent + _("Skipped: ") + entry.FDest);
    break;
  case TOutcome::Cancelled: return;
  case TOutcome::Warning:
  case TOutcome::Error:
    ++counts.Count;
    if (outcome == TOutcome::Error) {
      ++counts.Errors;
      status = _(" - Error on restore!");
    } else {
      ++counts.Warnings;
      status = _("was restored with a warning");
    }
    FContext.LogError(outcome == TOutcome::Error ? TLogLevel::Short : TLogLevel::LongOrWarning,
                      CopyErrorText(result & 0xFFF, QString(), QString()) + QStringLiteral(": ") + _("Restoring") +
                          u' ' + entry.FSource + _(" to ") + entry.FDest,
                      errText);
    break;
  }
  if (!FContext.Stopped())
    FContext.Observer.SetStatus(2, entry.FName + u' ' + status);
}

void TRestoreFiles::ShowCounts(const TRestoreCounts& counts, int total) const
{
  if (FContext.Stopped())
    return;
  const auto restored = [](int n) {
    return FormatCountText(_("No files restored"), _("1 file restored"), _("%u files restored"), n, true);
  };
  QString line;
  if (counts.Errors > 0)
    line = restored(counts.Count - counts.Errors) + QStringLiteral(" - ") +
           FormatCountText(QString(), _("1 error"), _("%u errors"), counts.Errors, true);
  else
    line = restored(counts.Count) +
           (counts.Warnings > 0 ? QStringLiteral(" - ") +
                                      FormatCountText(QString(), _("1 warning"), _("%u warnings"), counts.Warnings, true)
                                : QString());
  FContext.Observer.SetStatus(1, line);
  TProgressValues values;
  values.TotalPercent = total > 0 ? int(std::lround(100.0 * counts.Count / total)) : 0;
  FContext.Observer.SetProgress(values);
  FContext.Observer.Idle();
}

// ---------------------------------------------------------------- folders

void TRestoreFiles::FinishDirs(const TFileTransferList& list)
{
  QString root;
  for (int i = 0; i < list.Count() && !FContext.Stopped(); ++i) {
    const TFileTransferInfo& e = list.FileTransferInfo(i);
    if (e.FType == TFileType::ftRoot)
      root = WithoutSlash(e.FDest);
    else if (e.IsSelected && IsDirType(e.FType, true))
      FinishDir(e, root);
  }
}

void TRestoreFiles::FinishDir(const TFileTransferInfo& entry, const QString& root)
{
  QString rel;
  TDirBeneath dir;
  if (!RelativeBelow(root, entry.FDest, rel) || dir.Open(root, rel, false) != SysErr::Success)
    return;
  const QString path = dir.PathOf(QString());
  const auto error = [&](const QString& text, int code) {
    FContext.LogError(TLogLevel::LongOrWarning, text, dir.Shown(SysErrorMessage(code)));
  };
  const bool stored = IsAbsolutePath(entry.FSource);
  if (FRestMode == RestModes::SeparateFiles && FContext.Task.CopyPerms && stored) {
    if (const int code = CopyFileSecurity(entry.FSource, path))
      error(SafeFormat(_("Error setting permissions of \"%s\""), {entry.FDest}), code);
  }
  if (entry.FAttr != 0) {
    const int code = XlChangeFileAttr(path, quint32(entry.FAttr) & ~faDirectory, false, true);
    if (code != 0)
      error(SafeFormat(_("Error setting attributes of \"%s\""), {entry.FDest}) + QStringLiteral(" (") +
                AttrToString(quint32(entry.FAttr)) + u')',
            code);
  }
  if (!stored)
    return;
  const TFileTimestamps times = XlGetDirTimes(entry.FSource, true);
  if (!times.Valid)
    return;
  if (const int code = XlSetFileTimes(path, times, false, FContext.Task.CreationTime, true))
    error(SafeFormat(_("Error setting timestamps of \"%s\""), {entry.FDest}), code);
}

// ---------------------------------------------------------------- links

bool TRestoreFiles::RestoreLink(const QString& descriptor, const QString& linkPath, const QString& root)
{
  QByteArray bytes;
  if (ReadWholeFile(descriptor, &bytes) != SysErr::Success) {
    FContext.LogError(TLogLevel::Short, SafeFormat(_("File not found: \"%s\""), {linkPath}), QString());
    return false;
  }
  QString target;
  TLinkKind kind = TLinkKind::lkSymLink;
  if (!ParseStoredLinkDescriptor(bytes, target, kind)) {
    FContext.LogError(TLogLevel::Short, SafeFormat(_("Invalid link descriptor: \"%s\""), {descriptor}), QString());
    return false;
  }
  // A relative target is relative to the folder of the link.
  const QString resolved = IsAbsolutePath(target) ? target : JoinPath(ExtractFileDir(linkPath), target);
  if (!IsInside(root, resolved) && !FContext.ConfirmOutsideLink(linkPath, target)) {
    FContext.LogError(TLogLevel::Short,
                      SafeFormat(_("The link \"%s\" points outside the restored folder to \"%s\": not created"),
                                 {linkPath, target}),
                      QString());
    return false;
  }
  std::unique_ptr<TDirBeneath> dir;
  QString name;
  int code = OpenParent(root, linkPath, true, dir, name);
  if (code == SysErr::Success)
    code = dir->MakeLink(name, target);
  if (code == SysErr::Success)
    return true;
  const QString what = kind == TLinkKind::lkJunction ? _("Error creating junction: \"%s\" (%s)")
                                                     : _("Error creating symbolic link: \"%s\" (%s)");
  FContext.LogError(TLogLevel::Short, SafeFormat(what, {linkPath, SysErrorMessage(code)}), QString());
  return false;
}
