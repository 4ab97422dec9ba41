// Unit VerifyFiles: the pass over a scanned backup, the comparison of one
// stored file or archive member, and what each outcome leaves in the log.

#include "restore/VerifyFiles.h"

#include "backup/RunLog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreZip.h"
#include "restore/TnFileList.h"
#include "transfer/AesLib.h"
#include "services/ftp/ExtFtpCopyUtils.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/FileErrors.h"
#include "transfer/UnpackThreads.h"
#include "transfer/ZipRead.h"

#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kIndent = QStringLiteral("      ");
// Plain files compared together before their outcomes are recorded.
constexpr int kBatchSize = 64;
// At most eight batches of kBatchSize files are compared at once, so up to 512 files are in work
// on the pool.
constexpr int kCompareThreads = 8;
// Both the limit under which a file is read in one go and the block of larger ones. A comparison
// holds two such buffers, so eight threads take at most 16 MiB.
constexpr qint64 kBlockSize = 1 << 20;
constexpr int kShortPrompt = 50;

// Picks the comparison a job goes through and the codes its failure is reported with. A file that
// is both packed and encrypted is Unpacked; its Encrypted flag is kept beside the form.
enum class TForm { Plain, Unpacked, Decrypted, Member };
// Skipped is counted with the files not found; Stopped is neither counted nor logged.
enum class TVerdict { Verified, Missing, Skipped, Stopped, Failed };

// The number alone is not enough: a file for which nobody gave a password fails with
// DecryptionFailed as well, so the text decides.
bool IsWrongPassword(int code, const QString& text)
{
  return TCopyResult::Number(code) == TCopyResult::DecryptionFailed && text.contains(WrongPasswordText());
}

// Reads up to count bytes; fewer only at the end of the file.
int ReadBlock(int fd, char* buffer, qint64 count, qint64& got)
{
  return ReadFull(fd, buffer, count, &got);
}

// Closes its handle on every way out of the comparison. It must not be copied, or the same handle
// would be closed twice.
struct TFd {
  int Fd = -1;
  ~TFd()
  {
    if (Fd >= 0)
      ::close(Fd);
  }
};

// The whole content of copy against ref, block by block: 0 equal, else a
// copy result code with text.
int ComparePlainFiles(const QString& copy, const QString& ref, const TRunControl& control, QString& text)
{
  // Runs on the pool's threads, so it touches nothing but its parameters.
  TFd a, b;
  int error = 0;
  a.Fd = OpenPath(copy, TOpenMode::Read, 0, &error);
  if (a.Fd < 0) {
    text = SysErrorMessage(error);
    return TCopyResult::Err(TCopyResult::OpenFile);
  }
  b.Fd = OpenPath(ref, TOpenMode::Read, 0, &error);
  if (b.Fd < 0) {
    text = SysErrorMessage(error);
    // Only a missing reference gets FileNotFound, which Submit turns into Missing. A copy that
    // cannot be opened is a failure of the backup whatever the reason.
    return error == SysErr::FileNotFound ? TCopyResult::Err(TCopyResult::FileNotFound)
                                         : TCopyResult::Err(TCopyResult::OpenFile);
  }
  TStatInfo sa, sb;
  // The sizes are taken from the open handles, not by name, so they belong to the very files read
  // below.
  int statError = StatHandle(a.Fd, &sa);
  if (statError == 0)
    statError = StatHandle(b.Fd, &sb);
  if (statError != 0) {
    text = SysErrorMessage(statError);
    return TCopyResult::Err(TCopyResult::ReadFile);
  }
  // Different sizes settle the matter before any content is read.
  if (sa.Size != sb.Size) {
    text = SafeFormat(_("%d bytes against %d bytes of the reference"), {sa.Size, sb.Size});
    return TCopyResult::Err(TCopyResult::SizeMismatch);
  }
  // A small file is read in one go; a large one in blocks, sequentially.
  const bool small = sa.Size < kBlockSize;
  if (!small) {
    AdviseSequential(a.Fd);
    AdviseSequential(b.Fd);
  }
  // A file of 2.5 MiB takes three rounds: 1 MiB, 1 MiB and 0.5 MiB. An empty file gets a block of
  // 1, reads 0 bytes and leaves after the first round as equal.
  const qint64 block = small ? std::max<qint64>(sa.Size, 1) : kBlockSize;
  std::unique_ptr<char[]> ba(new char[block]);
  std::unique_ptr<char[]> bb(new char[block]);
  for (qint64 left = sa.Size;;) {
    // Pause and cancel are looked at once per block, so a cancel waits for one block of each file
    // at most.
    control.HoldWhilePaused();
    if (control.CancelRequested())
      return TCopyResult::Cancelled;
    const qint64 want = std::min(block, left);
    qint64 ga = 0, gb = 0;
    if (const int e = ReadBlock(a.Fd, ba.get(), want, ga)) {
      text = SysErrorMessage(e);
      return TCopyResult::Err(TCopyResult::ReadFile);
    }
    if (const int e = ReadBlock(b.Fd, bb.get(), want, gb)) {
      text = SysErrorMessage(e);
      return TCopyResult::Err(TCopyResult::ReadFile);
    }
    // ReadBlock gives fewer bytes only at the end of a file, so a short read means that a file has
    // shrunk since its size was taken.
    if (ga != want || gb != want) {
      text = _("The files changed their size while they were compared");
      return TCopyResult::Err(TCopyResult::SizeMismatch);
    }
    if (std::memcmp(ba.get(), bb.get(), size_t(ga)) != 0)
      return TCopyResult::Err(TCopyResult::DifferentContent);
    left -= want;
    // Tested after the block and not before it, so that an empty file passes through the loop
    // once, cancel check included.
    if (left == 0)
      return 0;
  }
}

}  // namespace

QString VerifiedCountText(int verified)
{
  return FormatCountText(_("No files verified"), _("1 file verified"), _("%u files verified"), verified, true);
}

QString NotFoundErrorsText(int notFound, int errors)
{
  // With 2 files not found and 1 error the parts are joined to "2 files not found - 1 error"; with
  // neither the text is empty.
  QString text = notFound == 0 ? QString()
                               : FormatCountText(QString(), _("1 file not found"), _("%u files not found"), notFound, true);
  if (errors > 0) {
    if (!text.isEmpty())
      text += QStringLiteral(" - ");
    text += FormatCountText(QString(), _("1 error"), _("%u errors"), errors, true);
  }
  return text;
}

// One file of the pass and what became of it.
struct TVerifyFiles::TJob {
  // Points into the list given to Feed. Only member and server comparisons read it here, and they
  // end before Feed goes on; jobs left on the pool do without it.
  const TFileTransferInfo* Entry = nullptr;
  QString Copy;      // the stored file (layout 0) or the member name
  QString Ref;       // the reference file
  QString Path;      // as the log names it
  TForm Form = TForm::Plain;
  bool Unpack = false;     // Compressed as the scan found it
  bool ZipUnpack = false;
  bool Encrypted = false;
  // For the log and the prompt only: the unpacked size at first, replaced by the stored size when
  // the file is compared as it is.
  qint64 Size = 0;
  TVerdict Result = TVerdict::Verified;
  int Code = 0;      // the comparison's result code
  QString Text;
};

TVerifyFiles::TVerifyFiles(TRestoreContext& context, int layout, TVerifyCounts& counts,
                           std::vector<TVerifyFailure>& failures)
    : FContext(context), FLayout(layout), FCounts(counts), FFailures(failures)
{
}

TVerifyFiles::~TVerifyFiles() = default;

void TVerifyFiles::VerifyList(const TFileTransferList& list, int total)
{
  // The way for a complete list. A list that is still growing can be given to Feed piece by piece
  // instead, with one Finish at the end.
  Feed(list, list.Count());
  Finish(total);
}

// Plain copies compared together on one worker of the pool.
struct TVerifyFiles::TBatch {
  std::vector<TJob> Jobs;
  // Set last by the worker. Until it is seen, the run thread must leave Jobs alone.
  std::atomic<bool> Done{false};
  std::atomic<int> Compared{0};  // of Jobs, while the pool works on them
};

void TVerifyFiles::Feed(const TFileTransferList& list, int limit)
{
  // Goes on at FNext, where the last call stopped; limit is an index in the list, not a number of
  // files. The top folder and the open archive are kept between calls, so a call may begin in the
  // middle of an archive's members.
  const TRestoreTask& t = FContext.Task;
  for (; FNext < limit && !FContext.Stopped() && !FFtpLost; ++FNext) {
    const TFileTransferInfo& e = list.FileTransferInfo(FNext);
    if (e.FType == TFileType::ftRoot && FTop.isEmpty())
      FTop = AddPathDelimiter(e.FSource);
    if (e.FType == TFileType::ftZipName) {
      // The outcomes of earlier files must stand in the log before a line about this archive.
      Drain(true);
      FZip.reset();
      TOpenedZip opened = ReadZipArchive(FContext, e.FSource, ExtractFileName(e.FSource));
      // An archive that cannot be read is left out, with its line.
      if (!opened.Zip && FContext.Log)
        FContext.Log->WriteErrorToLog(TLogLevel::Short, TLogGroup::Verify, opened.Error);
      FZip = std::move(opened.Zip);
      const QString dir = AddPathDelimiter(ExtractFileDir(e.FSource));
      // With the top folder "/b/" the archive "/b/docs/a.zip" gives "docs/", and its member
      // "x.txt" is logged as "docs/x.txt".
      FArchiveDir = FLayout == RestModes::ZipPerDirectory && !FTop.isEmpty() && dir.startsWith(FTop)
                        ? dir.mid(FTop.size())
                        : QString();
      continue;
    }
    if (e.FType != TFileType::ftFile || !e.IsSelected)
      continue;
    TJob job;
    job.Entry = &e;
    job.Copy = e.FSource;
    job.Ref = e.FDest;
    job.Size = e.USize;
    job.Unpack = e.Compressed;
    job.ZipUnpack = e.ZipCompressed;
    job.Encrypted = e.Encrypted;
    if (e.FromZip) {
      // Members of an archive that could not be opened are passed over and not counted as
      // examined; the archive's own error line stands for them.
      if (!FZip)
        continue;
      job.Form = TForm::Member;
      job.Path = FArchiveDir + e.FSource;
    } else {
      job.Path = FTop.isEmpty() || !e.FSource.startsWith(FTop) ? e.FSource : e.FSource.mid(FTop.size());
      // The backup is to be left encrypted, so the .enc file is compared byte for byte with a
      // reference that carries .enc too, and needs no password.
      if (t.NoDecrypt && e.Encrypted && !e.Compressed && e.FSource.endsWith(QLatin1String(".enc"), Qt::CaseInsensitive)) {
        job.Encrypted = false;
        job.Ref += QStringLiteral(".enc");
      }
      // A packed file the source held itself was backed up as it is.
      if ((job.Unpack || job.Encrypted) && !QFileInfo::exists(job.Ref)) {
        // Example: the stored a.gz is to be compared with a, but there is no a, only an a.gz in
        // its folder. Then a.gz is the reference and both are compared as plain files.
        const QString asStored = JoinPath(ExtractFileDir(job.Ref), ExtractFileName(e.FSource));
        if (QFileInfo::exists(asStored)) {
          job.Ref = asStored;
          job.Unpack = job.ZipUnpack = job.Encrypted = false;
        }
      }
      // A packed copy whose header cannot be read is damaged when its
      // source is there: the unpacking names the damage.
      if (!job.Unpack && t.GzUnPack) {
        const bool gze = e.FSource.endsWith(QLatin1String(".gze"), Qt::CaseInsensitive);
        const bool gz = gze || e.FSource.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
        const bool zip = t.ZipUnpack && e.FSource.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
        const QString unpacked = RemoveFileExt(job.Ref);
        if ((gz || zip) && !QFileInfo::exists(job.Ref) && QFileInfo::exists(unpacked)) {
          job.Ref = unpacked;
          job.Unpack = true;
          job.ZipUnpack = zip;
          // A .gze file is encrypted as well as packed, so it needs the password before it can be
          // unpacked.
          job.Encrypted = gze;
        }
      }
      job.Form = job.Unpack ? TForm::Unpacked : job.Encrypted ? TForm::Decrypted : TForm::Plain;
      if (!job.Unpack && !job.Encrypted)
        job.Size = e.FSize;
    }
    ++FCounts.Examined;
    // Only local plain files go to the pool; with a server, plain files too must take their turn
    // on the one connection. Whether the reference exists is not asked here: opening it tells.
    if (job.Form == TForm::Plain && !FFtp) {
      FCollecting.push_back(std::move(job));
      if (int(FCollecting.size()) >= kBatchSize)
        Submit();
      continue;
    }
    // In order: what is on the pool is recorded first.
    Drain(true);
    // Asked before Compare, so that no password is requested and nothing is downloaded for a file
    // without a reference.
    if (!QFileInfo::exists(job.Ref))
      job.Result = TVerdict::Missing;
    else
      Compare(job);
    Record(job);
  }
  // Takes in what is finished without waiting. A batch that is not full stays in FCollecting for a
  // later call or for Finish.
  Drain(false);
}

void TVerifyFiles::Finish(int total)
{
  // Set before the last wait, so that ShowCounts can show a percentage during it.
  FTotal = total;
  Drain(true);
  FZip.reset();
  FDecryption.reset();
  FDecryptionPwd.clear();
}

void TVerifyFiles::Submit()
{
  if (FCollecting.empty())
    return;
  if (!FPool) {
    FPool = std::make_unique<QThreadPool>();
    FPool->setMaxThreadCount(kCompareThreads);
  }
  auto batch = std::make_unique<TBatch>();
  batch->Jobs = std::move(FCollecting);
  // A moved-from vector holds an unspecified content; this makes it surely empty for the next
  // batch.
  FCollecting.clear();
  // The worker keeps this plain pointer, so the batch must stay in FPending until Done is set.
  // Moving the owning pointer into the queue does not move the batch itself.
  TBatch* b = batch.get();
  const TRunControl& control = FContext.Control;
  FPending.push_back(std::move(batch));
  // The worker only fills in the jobs' results. Counts, log and observer are left to Record on the
  // calling thread.
  FPool->start([b, &control] {
    for (TJob& job : b->Jobs) {
      job.Code = ComparePlainFiles(job.Copy, job.Ref, control, job.Text);
      // A cancel does not leave the loop: each job gets a result and Done is set in any case, or
      // Drain would never take the batch out.
      job.Result = job.Code == 0                                                  ? TVerdict::Verified
                   : TCopyResult::Number(job.Code) == TCopyResult::Cancelled      ? TVerdict::Stopped
                   : job.Code == TCopyResult::Err(TCopyResult::FileNotFound)      ? TVerdict::Missing
                                                                                  : TVerdict::Failed;
      b->Compared.fetch_add(1, std::memory_order_relaxed);
    }
    // Pairs with the acquire in Drain: whoever sees Done also sees all results written before it.
    b->Done.store(true, std::memory_order_release);
  });
}

void TVerifyFiles::Drain(bool wait)
{
  // With wait, the batch begun is sent off too and the pool is emptied, in steps of 20 ms so that
  // the display stays alive.
  if (wait) {
    Submit();
    // The files compared so far move the total while the pool works.
    while (FPool && !FPool->waitForDone(20)) {
      ShowCounts();
      FContext.Observer.Idle();
    }
  }
  // Stops at the first unfinished batch, even when later ones are done, so the log keeps the order
  // of the list.
  while (!FPending.empty() && FPending.front()->Done.load(std::memory_order_acquire)) {
    for (const TJob& job : FPending.front()->Jobs)
      Record(job);
    FPending.pop_front();
  }
}

bool TVerifyFiles::SettlePassword(TJob& job, const QString& prompt)
{
  // True when CryptPwd is set and the file can be tried; false when job.Result already says what
  // became of it. A password once set serves the following files without another question.
  TRestoreTask& t = FContext.Task;
  if (!t.CryptPwd.isEmpty())
    return true;
  QString password;
  TJobAnswer answer = TJobAnswer::Ok;
  if (!t.DefPwd.isEmpty())
    password = t.DefPwd;
  else
    answer = FContext.AskPassword(SafeFormat(prompt, {ShortenPath(job.Path, kShortPrompt)}), true, password);
  switch (answer) {
  case TJobAnswer::Ok: break;
  case TJobAnswer::Cancel:
    // Cancel at the prompt ends the whole run, while Skip leaves out this file only.
    FContext.Control.RequestCancel(false);
    job.Result = TVerdict::Stopped;
    return false;
  case TJobAnswer::Skip: job.Result = TVerdict::Skipped; return false;
  case TJobAnswer::Nobody:
    job.Result = TVerdict::Failed;
    job.Code = TCopyResult::OpDecrypt | TCopyResult::Err(TCopyResult::DecryptionFailed);
    job.Text = _("No password was given for the encrypted file");
    return false;
  }
  t.CryptPwd = password;
  // The archive was opened before this password was known, so it has to be told now.
  if (job.Form == TForm::Member && FZip)
    FZip->InitEncryption(password.toUtf8(), FContext.KeyMode);
  return true;
}

void TVerifyFiles::Compare(TJob& job)
{
  TRestoreTask& t = FContext.Task;
  QString prompt = _("To verify encrypted file:\r\n%s\r\nrequires a password!");
  for (;;) {
    if (job.Encrypted && !SettlePassword(job, prompt))
      return;
    FContext.Observer.UpdatePrompt(TSourceSelection::ssFile, QString(), job.Path, job.Size);
    FContext.Observer.SetAction(TFileAction::acVerify);
    // An error text from the round before must not stay with a file that is verified at the second
    // try.
    job.Text.clear();
    job.Code = job.Form == TForm::Member ? CompareMember(job) : FFtp ? CompareOnServer(job) : ComparePacked(job);
    job.Result = job.Code == 0                                              ? TVerdict::Verified
                 : TCopyResult::Number(job.Code) == TCopyResult::Cancelled  ? TVerdict::Stopped
                                                                            : TVerdict::Failed;
    // A failure with DefPwd is final: SettlePassword would take the same password again and the
    // loop would not end.
    if (!job.Encrypted || !IsWrongPassword(job.Code, job.Text) || !t.DefPwd.isEmpty() || FContext.Stopped())
      return;
    // A wrong password that was asked for is asked again.
    t.CryptPwd.clear();
    prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
  }
}

int TVerifyFiles::ComparePacked(TJob& job)
{
  const TRestoreTask& t = FContext.Task;
  // The cipher is kept from file to file and made anew only when the password has changed, as
  // after a wrong one.
  if (job.Encrypted && (FDecryptionPwd != t.CryptPwd || !FDecryption)) {
    FDecryption = std::make_unique<TEncryption>(t.CryptPwd.toUtf8(), GetCryptMode(t.CryptPwd),
                                                RestoreBufferSize(FContext.Settings));
    FDecryptionPwd = t.CryptPwd;
  }
  TCompareThread worker(job.Copy, job.Ref, job.Encrypted ? FDecryption.get() : nullptr, job.Unpack, job.ZipUnpack,
                        RestoreBufferSize(FContext.Settings));
  const TResult<void> done = RunContextWorker(FContext, worker);
  job.Text = done.Error();
  return done.Code();
}

int TVerifyFiles::CompareOnServer(TJob& job)
{
  const TRestoreTask& t = FContext.Task;
  const QString dir = ExtractFtpPath(job.Copy).isEmpty() ? QStringLiteral("/") : ExtractFtpPath(job.Copy);
  // Without a connection this file is recorded as failed, and FFtpLost then ends the loop in Feed.
  if (!FFtp->Connected() && !FFtp->ReConnect(FServerDir, true, false)) {
    FFtpLost = true;
    job.Text = _("FTP connection lost!");
    return TCopyResult::Err(TCopyResult::ReadFile);
  }
  // Each file by its own folder's absolute path.
  if (dir != FServerDir) {
    // Forgotten before the change, so that after a failed one the next file does not take the old
    // folder for the current one.
    FServerDir.clear();
    if (!FFtp->ChangeToDir(dir)) {
      job.Text = FFtp->IndyError();
      return TCopyResult::Err(TCopyResult::OpenFile);
    }
    FServerDir = dir;
  }
  if (job.Encrypted && (FDecryptionPwd != t.CryptPwd || !FDecryption)) {
    FDecryption = std::make_unique<TEncryption>(t.CryptPwd.toUtf8(), GetCryptMode(t.CryptPwd),
                                                RestoreBufferSize(FContext.Settings));
    FDecryptionPwd = t.CryptPwd;
  }
  TFtpDownload download;
  download.Ftp = FFtp;
  download.SourceName = ExtractLastPart(QStringLiteral("/"), job.Copy);
  download.DestName = job.Ref;
  // The size as stored on the server; job.Size may be the unpacked one.
  download.FileSize = job.Entry ? job.Entry->FSize : 0;
  download.Encryption = job.Encrypted ? FDecryption.get() : nullptr;
  download.Compress = job.Unpack && !job.ZipUnpack;
  download.ZipCompress = job.ZipUnpack;
  download.BufSize = FContext.Settings.CopySettings.FTPBufferSize;
  TCompareFtpThread worker(download);
  const TResult<void> done = RunContextWorker(FContext, worker);
  const int code = done.Code();
  job.Text = done.Error();
  if (code != 0 && job.Text.isEmpty())
    job.Text = FFtp->IndyError();
  // A failure may come from a broken connection. It is restored here for the next file; this one
  // is not tried again and keeps its code.
  if (code != 0 && !FFtp->Connected() && !FFtp->ReConnect(FServerDir, true, false)) {
    FFtpLost = true;
    job.Text = _("FTP connection lost!");
  }
  return code;
}

int TVerifyFiles::CompareMember(TJob& job)
{
  TZipRead& zip = *FZip;
  // The comparison runs on this thread, so its progress calls are the chance to keep the display
  // alive and to pass a stop on to the archive.
  zip.SetOnProgress([this, &zip](TFileAction, qint64, bool) {
    FContext.Observer.Idle();
    if (FContext.Stopped())
      zip.Cancel();
  });
  int code = 0;
  try {
    zip.CompareToFile(job.Entry->DirIndex, job.Ref);
  } catch (const EZipError& e) {
    // An archive error brings its own result code; other exceptions have none and count as a read
    // error.
    code = e.ErrorCode();
    job.Text = e.SysErrorMsg().isEmpty() ? e.Message() : e.SysErrorMsg();
  } catch (const Exception& e) {
    code = TCopyResult::OpZip | TCopyResult::Err(TCopyResult::ReadFile);
    job.Text = e.Message();
  }
  // The callback holds a reference to this object and must not stay in the archive after the
  // comparison.
  zip.SetOnProgress({});
  return code;
}

void TVerifyFiles::Record(const TJob& job)
{
  TRunLog* log = FContext.Log;
  TRunObserver& obs = FContext.Observer;
  const bool member = job.Form == TForm::Member;
  const auto missingCode = [&] {
    switch (job.Form) {
    case TForm::Unpacked: return TVerifyCode::UnpackedMissing;
    case TForm::Decrypted: return TVerifyCode::DecryptedMissing;
    case TForm::Member: return TVerifyCode::MemberMissing;
    default: return TVerifyCode::PlainMissing;
    }
  };
  const auto failedCode = [&] {
    switch (job.Form) {
    case TForm::Unpacked: return TVerifyCode::UnpackedFailed;
    case TForm::Decrypted: return TVerifyCode::DecryptedFailed;
    // A member reports the code of its comparison itself; the other forms report one code each and
    // put the cause in a second line.
    case TForm::Member: return job.Code;
    default: return TVerifyCode::PlainFailed;
    }
  };
  const auto logLine = [&](int level, const QString& text) {
    // The run may have no log; the observer gets the line either way.
    if (log)
      log->WriteToLog(level, text);
    obs.LogLine(text, level);
  };
  const auto logError = [&](int mode, const QString& text) {
    if (log)
      log->WriteErrorToLog(mode, TLogGroup::Verify, text);
    obs.LogLine(TLogMarker::Error + text, mode);
  };
  QString hint;
  switch (job.Result) {
  case TVerdict::Verified:
    ++FCounts.Verified;
    hint = _("was verified");
    logLine(TLogLevel::Long, kIndent + _("Verified: ") + job.Path + QStringLiteral(" (") + FileSizeToStr(job.Size, true) +
                                 u')');
    logLine(TLogLevel::Verbose, TLogMarker::SummaryEntry + _("Reference file: ") + job.Ref);
    break;
  case TVerdict::Missing: {
    ++FCounts.NotFound;
    hint = _("not verified - reference file not found");
    const int code = missingCode();
    FFailures.push_back({job.Path, code, 0, QString(), false});
    logError(FLayout == RestModes::SingleZip ? TLogLevel::Short : TLogLevel::LongOrWarning,
             CopyErrorText(code, job.Path, QStringLiteral("N")));
    logLine(TLogLevel::Long, TLogMarker::SummaryEntry + _("Reference file not found: ") + job.Ref);
    break;
  }
  case TVerdict::Skipped:
    // Counted here so that each recorded file stands in one of the three counts, whose sum is the
    // progress. Its failure has code 0 and only a text.
    ++FCounts.NotFound;
    hint = _("was skipped");
    FFailures.push_back({job.Path, 0, 0, _("Skipped"), false});
    logLine(TLogLevel::Long, kIndent + _("Skipped: ") + job.Path);
    break;
  // A stopped file was not judged, so it leaves no count, no line and no hint.
  case TVerdict::Stopped: return;
  case TVerdict::Failed: {
    ++FCounts.Errors;
    hint = _("verification failed");
    const bool wrongPassword = IsWrongPassword(job.Code, job.Text);
    const int code = failedCode();
    FFailures.push_back({job.Path, code, job.Code, job.Text, wrongPassword});
    const QString reason = wrongPassword ? _("Wrong password") : CopyErrorText(job.Code & 0xFF, QString(), QString());
    if (!member) {
      logError(TLogLevel::Short, CopyErrorText(code, job.Path, QStringLiteral("D")));
      logLine(TLogLevel::Long, TLogMarker::SummaryEntry + reason +
                                   (job.Text.isEmpty() ? QString() : QStringLiteral(" (") + job.Text + u')') +
                                   QStringLiteral(" - ") + _("Reference file: ") + job.Ref);
    } else {
      logError(FLayout == RestModes::SingleZip ? TLogLevel::Short : TLogLevel::LongOrWarning,
               CopyErrorText(code, job.Path, wrongPassword ? _("Wrong password") : QString()));
      logLine(TLogLevel::Long, TLogMarker::SummaryEntry + _("Difference to reference file: ") + job.Ref +
                                   QStringLiteral(" (D)") +
                                   (job.Text.isEmpty() ? QString() : QStringLiteral(" - ") + job.Text));
    }
    break;
  }
  }
  obs.UpdatePrompt(TSourceSelection::ssFile, hint, job.Path, job.Size);
  ShowCounts();
}

void TVerifyFiles::ShowCounts() const
{
  TRunObserver& obs = FContext.Observer;
  obs.SetStatus(1, VerifiedCountText(FCounts.Verified));
  obs.SetStatus(2, NotFoundErrorsText(FCounts.NotFound, FCounts.Errors));
  TProgressValues values;
  // With 10 verified, 2 not found, 1 error and 20 compared in waiting batches the sum is 33.
  // FShownDone keeps the number shown from going back.
  int done = FCounts.Verified + FCounts.NotFound + FCounts.Errors;
  for (const std::unique_ptr<TBatch>& b : FPending)
    done += b->Compared.load(std::memory_order_relaxed);
  // A batch being recorded is counted twice for a moment, or not at all.
  done = FShownDone = std::max(FShownDone, std::min(done, FTotal));
  // A total of -1 stands for one not yet known.
  obs.Progress(TJobProgress{TJobUnit::Files, done, FTotal > 0 ? FTotal : -1});
  // 300 of 400 files give 75; 400 of 400 give 99, as 100 is not shown from here. The product is
  // taken in 64 bits, since an int would overflow above some 21 million files.
  values.TotalPercent = FTotal > 0 ? qBound(0, int(qint64(done) * 100 / FTotal), 99) : 0;
  obs.SetProgress(values);
  obs.Idle();
}
