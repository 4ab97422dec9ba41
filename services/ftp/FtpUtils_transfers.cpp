// Uploads, downloads and the server path functions of TExtFtp.

#include "foundation/Exceptions.h"
#include "foundation/SafeFile.h"
#include "foundation/TempNames.h"
#include "foundation/Streams.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/FileStreams.h"

#include <QFile>
#include <QFileInfo>

// Sorts the session's failure into a result code. Timeout and ClosedByServer matter most, because
// the transfer loops repeat on them. A session that is no longer open counts as closed by the
// server even when no specific failure was recorded.
int TExtFtp::TransferFailure(bool reading) const
{
  switch (FSession.Failure()) {
  case TFtpFailure::Timeout:
    return FtpResult::Timeout;
  case TFtpFailure::ConnectionLost:
    return FtpResult::ClosedByServer;
  case TFtpFailure::DataConnection:
    return reading ? FtpResult::ReadFailed : FtpResult::DataConnection;
  default:
    if (!FSession.IsOpen())
      return FtpResult::ClosedByServer;
    return reading ? FtpResult::ReadFailed : FtpResult::WriteFailed;
  }
}

// The result of a transfer whose connection could not be restored: what
// broke it (closed, timed out), else that no connection was had.
int TExtFtp::LostTransfer(int result) const
{
  // A WriteFailed that was to be repeated thus becomes ConnectFailed when no new connection could
  // be made.
  return result == FtpResult::Timeout || result == FtpResult::ClosedByServer ? result : FtpResult::ConnectFailed;
}

// The reason a local read or write failed goes to the error text before the
// session's own, so the caller learns which file failed and why.
void TExtFtp::KeepLocalError(const std::exception_ptr& error)
{
  // The exception is thrown again only to sort it by type. One of unknown type adds no text.
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    SetIndyError(e.Message());
  } catch (const std::exception& e) {
    SetIndyError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
  }
}

int TExtFtp::Flush(TStream& source, const QString& destFile, bool append)
{
  // One buffer serves all attempts. The lambda may hold it by reference because FlushFrom calls it
  // only before returning.
  QByteArray buffer(256 * 1024, Qt::Uninitialized);
  return FlushFrom(
      [&](const TFtpSession::TSink& send) {
        try {
          // Each attempt sends the whole source from position 0, wherever the caller left it, so a
          // repetition loses no bytes.
          source.SetPosition(0);
          for (;;) {
            const qint64 n = source.Read(buffer.data(), buffer.size());
            if (n == 0)
              return true;
            if (!send(buffer.constData(), n))
              return false;
          }
        } catch (...) {
          // A local read error ends the attempt as false instead of passing through the session as
          // an exception.
          KeepLocalError(std::current_exception());
          return false;
        }
      },
      destFile, append);
}

int TExtFtp::FlushFrom(const TFtpSession::TProducer& produce, const QString& destFile, bool append)
{
  if (!ReConnect(FCurrentDir, true, true))
    return FtpResult::ConnectFailed;
  // Clears an abort meant for an earlier transfer; only one that arrives after this line counts
  // here.
  FAborted = false;
  FSession.SetKeepAlive(UseKeepAlive);
  const QByteArray command = (append ? "APPE " : "STOR ") + Wire(MakeQuotedPath(ModifyName(destFile)));
  int result = 0;
  qint64 sent = 0;
  for (int attempt = 0;; ++attempt) {
    auto progress = [this, &sent](qint64 done) {
      sent = done;
      if (OnWork)
        OnWork(wmWrite, done);
    };
    // Restarted for each attempt, since NoteStored needs the size of the successful one: 6 MB lost
    // and then 10 MB sent must give 10. For APPE it covers only the added part, so it is not used
    // as the file's size.
    sent = 0;
    if (FSession.StoreFrom(command, produce, progress)) {
      result = 0;
      break;
    }
    SetIndyError(FSession.LastError());
    result = TransferFailure(false);
    // A transfer the server ended with an error may succeed when repeated.
    const bool repeatable = result == FtpResult::Timeout || result == FtpResult::ClosedByServer ||
                            FSession.Failure() == TFtpFailure::TransferFailed;
    // An abort prevents a repetition, even when the failure itself would allow one.
    if (!repeatable || FAborted || !MayRepeat(attempt))
      break;
    if (!ReconnectAfter(FCurrentDir, true)) {
      result = LostTransfer(result);
      break;
    }
  }
  FSession.SetKeepAlive(false);
  // A stored file joins the listing; anything else may have left a part.
  if (result == 0 && !append)
    NoteStored(destFile, sent);
  else
    DropListing();
  if (result == 0 && !ReConnect(FCurrentDir, true, true))
    result = FtpResult::ClosedByServer;
  return result;
}

int TExtFtp::Fill(const QString& sourceFile, TStream& dest)
{
  if (!ReConnect(FCurrentDir, true, true))
    return FtpResult::ConnectFailed;
  FAborted = false;
  FSession.SetKeepAlive(UseKeepAlive);
  // The download begins where the caller left dest, and each repetition returns to this point, so
  // data before it survives.
  const qint64 start = dest.Position();
  const QByteArray command = "RETR " + Wire(MakeQuotedPath(ModifyName(sourceFile)));
  int result = 0;
  for (int attempt = 0;; ++attempt) {
    auto write = [this, &dest](const char* data, qint64 size) {
      try {
        dest.Write(data, size);
        return true;
      } catch (...) {
        KeepLocalError(std::current_exception());
        return false;
      }
    };
    auto progress = [this](qint64 done) {
      if (OnWork)
        OnWork(wmRead, done);
    };
    if (FSession.Retrieve(command, write, progress)) {
      result = 0;
      // After success the caller finds dest at its beginning, not at start.
      dest.SetPosition(0);
      break;
    }
    SetIndyError(FSession.LastError());
    result = TransferFailure(true);
    FSession.SetKeepAlive(false);
    // Unlike in FlushFrom, a transfer that the server ended with an error is not repeated.
    const bool repeatable = result == FtpResult::Timeout || result == FtpResult::ClosedByServer;
    if (!repeatable || FAborted || !MayRepeat(attempt))
      break;
    if (!ReconnectAfter(FCurrentDir, true)) {
      result = LostTransfer(result);
      break;
    }
    // What the failed attempt wrote is dropped.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&dest))
      memory->SetSize(start);
    // Only a memory stream is cut back. Any other stream is moved to start and overwritten by the
    // next attempt.
    dest.SetPosition(start);
  }
  FSession.SetKeepAlive(false);
  if (result == 0 && !ReConnect(FCurrentDir, true, true))
    result = FtpResult::ClosedByServer;
  return result;
}

int TExtFtp::CopyFile(const QString& sourceFile, const QString& destFile)
{
  // Both checks come before any server traffic. Failure to open the file is turned into a result
  // as well, so the caller gets codes, not exceptions.
  if (!QFileInfo(sourceFile).isFile())
    return FtpResult::CannotOpen;
  if (destFile.isEmpty())
    return FtpResult::CannotCreate;
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(sourceFile, fmOpenRead, true);
  } catch (...) {
    return FtpResult::CannotOpen;
  }
  return Flush(*file, destFile, false);
}

// --- temporary names

QString FtpTempName(const QString& finalName)
{
  return MakeTempFileName(finalName);
}

bool IsFtpTempName(const QString& name)
{
  return IsTempFileName(name);
}

// keep receives local names and has to claim those of transfers still under way, or they are
// returned as leftovers.
QStringList FtpLeftoverTempNames(const TFileList& files, const std::function<bool(const QString&)>& keep)
{
  QStringList leftovers;
  for (int i = 0; i < files.Count(); ++i)
    if (IsFtpTempName(files.Name(i)) && !keep(files.Name(i)))
      leftovers << files.Name(i);
  return leftovers;
}

// --- server paths

QString IncludeTrailingSlash(const QString& path)
{
  // An empty path stays empty, because adding a slash would turn "no directory" into the root.
  return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

QString IncludeLeadingSlash(const QString& path)
{
  return path.startsWith(u'/') ? path : u'/' + path;
}

QString ExcludeTrailingSlash(const QString& path)
{
  // Removes one slash at most: "/a/" gives "/a", and the root "/" becomes empty.
  return path.endsWith(u'/') ? path.left(path.size() - 1) : path;
}

bool HasLeadingSlash(const QString& path)
{
  return path.startsWith(u'/');
}

QString ConvertToFtpPath(const QString& path)
{
  return QString(path).replace(u'\\', u'/');
}

QString ExtractLastPart(const QString& delims, const QString& s)
{
  // With "/" as delimiter, "a/b" gives "b" and "a/" gives an empty string; without a delimiter the
  // whole string comes back.
  for (qsizetype i = s.size() - 1; i >= 0; --i)
    if (delims.contains(s[i]))
      return s.mid(i + 1);
  return s;
}

QString ExtractFtpPath(const QString& path)
{
  // "/a/b.txt" gives "/a". Both "/b.txt" and "b.txt" give an empty string, so the result does not
  // tell the root from no directory.
  const qsizetype i = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return i <= 0 ? QString() : path.left(i);
}

QString JoinFtpPath(const QString& dir, const QString& name)
{
  // Without a directory the name stays relative; a slash in front would move it to the root.
  if (dir.isEmpty())
    return name;
  return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

QString ExtractRelativeFtpPath(const QString& base, const QString& path)
{
  // Both sides get forward slashes before the comparison, which ignores case. Base "/srv/a/" and
  // "/SRV/a/b/c" give "b/c". An empty result means that the paths are equal or that path does not
  // start with base.
  const QString p = ConvertToFtpPath(path);
  const QString b = ConvertToFtpPath(base);
  return p.startsWith(b, Qt::CaseInsensitive) ? p.mid(b.size()) : QString();
}
