/*
 * Uploads, downloads and compares files over FTP on worker threads. Each Execute gets a result
 * number from its working method and passes it to FinishThread. An upload sends the source as it
 * is, encrypts it while sending, or packs it in a private folder first; a plain download goes
 * straight to the destination, while packed or encrypted ones are staged and then unpacked. The
 * session behind FFtp comes from the caller, and its OnWork callback points into the thread object
 * for as long as that lives.
 */
#include "services/ftp/ExtFtpCopyUtils.h"

#include "foundation/StagingDir.h"
#include "foundation/Streams.h"
#include "services/ftp/FtpUtils.h"
#include "foundation/Exceptions.h"
#include "transfer/AesLib.h"
#include "transfer/AesStreams.h"
#include "transfer/FileErrors.h"
#include "transfer/FileStreams.h"
#include "transfer/ExtFileTools.h"
#include "transfer/PackedFormats.h"

#include <QFileInfo>
#include <QThread>

namespace {

// Downloads for a verification stay in memory up to this size.
constexpr qint64 MemoryCopyLimit = 1048576;

// Gives null when the folder could not be made; the callers report that as CannotCreate.
std::unique_ptr<TStagingDir> MakeStage()
{
  auto stage = std::make_unique<TStagingDir>(QStringLiteral("ftp"));
  return stage->IsValid() ? std::move(stage) : nullptr;
}

// A file of the private folder, read and written, removed with the folder.
std::unique_ptr<TStream> StageStream(const TStagingDir& stage, const QString& name)
{
  const QString path = stage.FilePath(name);
  // Creates the file empty. The temporary QFile closes it at the end of the statement, before the
  // stream opens it.
  QFile(path).open(QIODevice::WriteOnly);
  return std::make_unique<TFileStream>(path, fmOpenReadWrite);
}

}  // namespace

// --- uploads

TWriteFtpThread::TWriteFtpThread(const TFtpUpload& upload)
    : TGZipThread(upload.SourceName, upload.DestName, upload.Encryption, upload.BufSize, upload.Priority),
      FFtp(upload.Ftp),
      FRemoteName(upload.DestName),
      FDestDir(upload.DestDir),
      FZipCompress(upload.Options.Contains(TCopyOption::coZipCompress)),
      FVerifyUpload(upload.Options.Contains(TCopyOption::coVerify))
{
  FCompress = upload.Options.Contains(TCopyOption::coCompress);
  // Zip is tested first: with both options set the result is a zip file, and FCompress only goes
  // along as the argument of ZipSingleFile.
  FErrFlag = FZipCompress ? TCopyResult::OpZip : FCompress ? TCopyResult::OpGzip
           : upload.Encryption ? TCopyResult::OpEncrypt : TCopyResult::OpCopy;
  FFtp->OnWork = [this](TExtFtp::TWorkDirection direction, qint64 done) {
    DoProgress(direction == TExtFtp::wmWrite ? TFileAction::acFtpWrite : TFileAction::acFtpRead, done, true);
  };
}

TWriteFtpThread::~TWriteFtpThread()
{
  // The thread has to end before the callback is cleared, because it may be inside that callback,
  // which uses this object.
  Stop();
  FFtp->OnWork = nullptr;
}

// The base class learns of the cancel first, then the running transfer is broken off, so that the
// thread does not have to wait for the server.
void TWriteFtpThread::CancelThread()
{
  TGZipThread::CancelThread();
  FFtp->AbortTransfer();
}

void TWriteFtpThread::Execute()
{
  const int value = Upload();
  FinishThread(value);
}

int TWriteFtpThread::Upload()
{
  if (!QFileInfo(SourceName).isFile())
    return TCopyResult::ClassError | TCopyResult::FileNotFound;
  if (FRemoteName.isEmpty())
    return FtpResult::CannotCreate;
  // An ".enc" copy has nothing to patch after its data: it streams, unless
  // a verification needs the bytes again.
  if (FCrypting && !FZipCompress && !FCompress && !FVerifyUpload)
    return UploadEncrypted();
  if (FZipCompress || FCompress || FCrypting)
    return UploadStaged();
  if (const int value = OpenSource())
    return value;
  // A stage opens with its size as a negative number; the bytes done so far then follow as
  // positive numbers through OnWork.
  DoProgress(TFileAction::acFtpWrite, -FSourceStat.Size, false);
  // The source stays open after sending because the verification reads it a second time.
  int value = Send(*sSource);
  if (value == 0 && FVerifyUpload)
    value = VerifyUpload(*sSource);
  sSource.reset();
  return value;
}

namespace {

// The bytes written to it go to the server as they come.
class TSendStream : public TStream {
public:
  // Keeps only a reference to the sink, so the stream must not outlive the FlushFrom callback it
  // is made in.
  explicit TSendStream(const TFtpSession::TSink& send) : FSend(send) {}
  qint64 Write(const void* buffer, qint64 count) override
  {
    // A refused block becomes an exception, which leaves the nested writers at once;
    // UploadEncrypted catches it and returns false to the session.
    if (!FSend(static_cast<const char*>(buffer), count))
      throw EWriteError(QStringLiteral("Could not write to FTP"), 0);
    FCount += count;
    return count;
  }
  using TStream::Write;
  // Answers only the question for the current position, with the bytes sent so far. Sent data
  // cannot be revisited, so other moves go to the base class.
  qint64 Seek(qint64 offset, TSeekOrigin origin) override
  {
    if (offset != 0 || origin != TSeekOrigin::soCurrent)
      return TStream::Seek(offset, origin);
    return FCount;
  }
  qint64 Count() const { return FCount; }

private:
  const TFtpSession::TSink& FSend;
  qint64 FCount = 0;
};

}  // namespace

int TWriteFtpThread::UploadEncrypted()
{
  if (const int value = OpenSource())
    return value;
  if (!FFtp->ReConnect(FDestDir, true, true))
    return FtpResult::ConnectFailed;
  DoProgress(TFileAction::acFtpWrite, -FSourceStat.Size, false);
  int packing = 0;
  const int value = FFtp->FlushFrom(
      [&](const TFtpSession::TSink& send) {
        TSendStream out(send);
        // The checksum and the total start at zero and the source at its beginning, since End
        // writes both figures behind the data.
        FCrc = 0;
        UTotal = 0;
        try {
          sSource->SetPosition(0);
          TEncWriter writer(out, FCrypting->KeyMode(), SourceUnixTime(), SourceAttr());
          writer.Begin();
          TAesEncryptStream aes(*FCrypting, out);
          packing = CopyToEnd(*sSource, aes, TFileAction::acEncrypt, TCopyResult::ClassError | TCopyResult::EncryptionFailed, true);
          if (packing != 0)
            return false;
          // Finish has to come before End, so that the last encrypted bytes stand ahead of the
          // closing record.
          aes.Finish();
          writer.End(FCrc, UTotal);
        } catch (const Exception&) {
          return false;
        }
        FFileSize = out.Count();
        return true;
      },
      FRemoteName);
  sSource.reset();
  if (UserBreak()) {
    SleepUnlessCancelled(1000);
    return TCopyResult::Cancelled;
  }
  // The callback can only return false, so a reading or encryption error is kept in packing and
  // takes precedence over the session's general result.
  return packing != 0 ? packing : value;
}

// The engine's packed copy in the private folder, then its upload.
int TWriteFtpThread::UploadStaged()
{
  FStage = MakeStage();
  if (!FStage)
    return FtpResult::CannotCreate;
  // From here the engine's methods write to the private folder; the name on the server is kept in
  // FRemoteName.
  DestName = DestNameXL = FStage->FilePath(QStringLiteral("upload"));
  int value = 0;
  if (FZipCompress) {
    value = OpenStreams();
    if (value == 0)
      value = ZipSingleFile(FCompress);
    if (value == 0)
      value = FinishCopy(false, false, false);
    else
      ReleaseStreams();
  } else {
    value = FCompress ? GZipFile() : EncryptFile();
  }
  if (value != 0)
    return value;
  std::unique_ptr<TFileStream> staged;
  try {
    staged = std::make_unique<TFileStream>(DestWorkName(), fmOpenRead, true);
  } catch (const Exception&) {
    return FtpResult::CannotOpen;
  }
  DoProgress(TFileAction::acFtpWrite, -staged->Size(), false);
  value = Send(*staged);
  // Send has just stored the size of the packed file; for zip it is replaced by the size of the
  // source.
  if (FZipCompress)
    FFileSize = FSourceStat.Size;
  if (value == 0 && FVerifyUpload)
    value = VerifyUpload(*staged);
  return value;
}

// Connects, sends and notes the size. After a cancel the result is Cancelled, whatever the
// interrupted transfer returned.
int TWriteFtpThread::Send(TStream& data)
{
  if (!FFtp->ReConnect(FDestDir, true, true))
    return FtpResult::ConnectFailed;
  const int value = FFtp->Flush(data, FRemoteName);
  FFileSize = data.Size();
  if (UserBreak()) {
    SleepUnlessCancelled(1000);
    return TCopyResult::Cancelled;
  }
  return value;
}

// Downloads the file just sent and compares it with the data still at hand. Up to and including
// 1048576 bytes the copy stays in memory; a larger one goes to the private folder, which a staged
// upload already has.
int TWriteFtpThread::VerifyUpload(TStream& uploaded)
{
  const qint64 size = uploaded.Size();
  DoProgress(TFileAction::acVerify, -size, false);
  std::unique_ptr<TStream> copy;
  if (size > MemoryCopyLimit) {
    if (!FStage)
      FStage = MakeStage();
    if (!FStage)
      return FtpResult::CannotCreate;
    copy = StageStream(*FStage, QStringLiteral("compare"));
  } else {
    copy = std::make_unique<TMemoryStream>();
  }
  DoProgress(TFileAction::acFtpRead, -size, false);
  const int value = FFtp->Fill(FRemoteName, *copy);
  if (value != 0)
    return value;
  // Both streams stand at their ends after the transfers and must be rewound before they are
  // compared.
  uploaded.SetPosition(0);
  copy->SetPosition(0);
  return CompareStreams(uploaded, *copy, true);
}

// --- downloads

TReadFtpThread::TReadFtpThread(const TFtpDownload& download)
    : TGUnZipThread(download.SourceName, download.DestName, download.Encryption,
                    download.ZipCompress ? TCopyResult::OpZip
                    : download.Compress  ? TCopyResult::OpGunzip
                                         : TCopyResult::OpCopy,
                    download.BufSize, download.Priority),
      FFtp(download.Ftp),
      FRemoteName(download.SourceName),
      FFileSize(download.FileSize),
      FZipCompress(download.ZipCompress),
      FStoredDestName(download.StoredDestName)
{
  FCompress = download.Compress;
  FFtp->OnWork = [this](TExtFtp::TWorkDirection, qint64 done) { DoProgress(TFileAction::acFtpRead, done, true); };
}

TReadFtpThread::~TReadFtpThread()
{
  Stop();
  FFtp->OnWork = nullptr;
}

void TReadFtpThread::CancelThread()
{
  TGUnZipThread::CancelThread();
  FFtp->AbortTransfer();
}

void TReadFtpThread::Execute()
{
  const int value = Download();
  FinishThread(value);
}

// Downloads into the private folder and returns the path, or an empty string with the reason in
// value. It also sets FAsStored and FModTime for the steps that follow.
QString TReadFtpThread::Stage(int& value)
{
  DoProgress(TFileAction::acFtpRead, -FFileSize, false);
  FStage = MakeStage();
  if (!FStage) {
    value = FtpResult::CannotCreate;
    return {};
  }
  const QString path = FStage->FilePath(QStringLiteral("download"));
  {
    // The inner block closes the stream before a worker opens the same file by its path.
    std::unique_ptr<TStream> staged = StageStream(*FStage, QStringLiteral("download"));
    value = FFtp->Fill(FRemoteName, *staged);
    if (value == 0 && (FCompress || FZipCompress || FCrypting)) {
      // The name only said what the file might be; its header decides.
      TGzFileInfo info;
      QString reason;
      const TOwnCopy form = FZipCompress ? TOwnCopy::Zip : FCompress ? TOwnCopy::Gz : TOwnCopy::Enc;
      const TCopyProbe probe = ProbeCopyContent(form, *staged, info, reason);
      // If the content is not the form its name suggested, the file is kept unchanged, provided
      // the caller gave a name for that case. The time comes from the header and is 0 when no
      // valid one was found.
      FAsStored = probe == TCopyProbe::OtherFile && !FStoredDestName.isEmpty();
      FModTime = probe == TCopyProbe::Copy ? info.UnixTime : 0;
    }
  }
  if (value == 0 && UserBreak()) {
    SleepUnlessCancelled(1000);
    value = TCopyResult::Cancelled;
  }
  return value == 0 ? path : QString();
}

// Starts a second thread and waits for it, so the caller's local object lives long enough. Only
// the low 12 bits of its result are kept: 0x2005 would give 0x005.
int TReadFtpThread::RunLocal(TCopyThread& worker)
{
  worker.Start();
  const int value = worker.WaitForResult() & 0x0FFF;
  // The cipher served the local worker; it serves this one again.
  if (FCrypting)
    FCrypting->SetEvent(&FEvent);
  return value;
}

int TReadFtpThread::Download()
{
  if (DestName.isEmpty())
    return FtpResult::CannotCreate;
  if (!FCompress && !FZipCompress && !FCrypting) {
    // Straight into the destination's temporary name; it takes the final
    // name only when the download is complete.
    DoProgress(TFileAction::acFtpRead, -FFileSize, false);
    // The server keeps no mode of the file: it gets the user's default
    // (0666 less the umask), as the unpacked forms do from their staged copy.
    FSourceStat.Mode = 0666;
    if (const int value = CreateDest())
      return value;
    const int value = FFtp->Fill(FRemoteName, *sDest);
    if (UserBreak()) {
      SleepUnlessCancelled(1000);
      return TCopyResult::Cancelled;
    }
    return value;
  }
  int value = 0;
  const QString staged = Stage(value);
  if (value != 0)
    return value;
  if (FAsStored) {
    // No cipher is passed, so the staged bytes are taken over as they are, under the stored name.
    TDecryptThread copy(staged, FStoredDestName, nullptr, int(FBufSize));
    return RunLocal(copy);
  }
  if (FCompress) {
    // Unlike the other forms, gzip is unpacked by this thread itself, so its source is pointed at
    // the staged file.
    SourceName = SourceNameXL = staged;
    return GUnzipFile();
  }
  if (FZipCompress) {
    TUnZipThread unzip(staged, DestName, FCrypting, int(FBufSize));
    return RunLocal(unzip);
  }
  TDecryptThread decrypt(staged, DestName, FCrypting, int(FBufSize));
  return RunLocal(decrypt);
}

void TCompareFtpThread::Execute()
{
  const int value = Compare();
  FinishThread(value);
}

int TCompareFtpThread::Compare()
{
  // The local file is checked first, so that a missing one does not cost a download.
  if (!QFileInfo(DestName).isFile())
    return TCopyResult::ClassError | TCopyResult::FileNotFound;
  int value = 0;
  const QString staged = Stage(value);
  if (value != 0)
    return value;
  TCompareThread compare(staged, DestName, FCrypting, FCompress, FZipCompress, int(FBufSize));
  return RunLocal(compare);
}
