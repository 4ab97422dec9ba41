#pragma once
// TExtFtp: the suite's FTP and FTPS client for backup destinations. It
// connects with several attempts, checks the server's certificate in the
// handshake (system roots and host name by default, or a SHA-256 pin), maps
// local names to server names, keeps the first error text of an operation,
// reconnects into the directory it was working in (a few times, not without
// end), and writes a connection log without passwords. Failures are results.
//
// One thread at a time: the caller's, or a transfer thread's while the
// caller waits; AbortTransfer may come from another thread.

#include "foundation/DateTimeUtils.h"
#include "platform/net/FtpListing.h"
#include "platform/net/FtpSession.h"
#include "services/ftp/FtpListingCache.h"
#include "services/ftp/FtpParams.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class TStream;
struct TTlsFiles;

enum class TFtpEncoding { feASCII, fe8Bit, feUtf8 };

struct TCertificateInfo {
  int Version = 0;
  qint64 SerialNumber = 0;
  QString Server;
  QString Issuer;
  QString Fingerprint;  // SHA-256, lower-case hex pairs joined by ":"
  QDateTime ValidUntil;
  bool ChainValid = false;  // the chain and the host name checked out
  void Init();
};

// One entry of a server listing.
struct TFtpFileInfo {
  QString FileName;            // as the server listed it (server form)
  qint64 Size = 0;
  TDateTime ModifiedDate = 0;  // local time; 0 when unknown
  TDateTime ModifiedDateGMT = 0;
};

// Names of a listing in local form, in listing order, each with its entry;
// looked up by name in constant time.
class TFtpNameList {
public:
  void Clear();
  void Add(const QString& name, const TFtpFileInfo& info);
  int Count() const { return int(FItems.size()); }
  const QString& Name(int i) const { return FItems[i].first; }
  const TFtpFileInfo& Info(int i) const { return FItems[i].second; }
  // -1 when absent; case-sensitive.
  int IndexOf(const QString& name) const;
  // The entry of name replaced, or added at the end.
  void Put(const QString& name, const TFtpFileInfo& info);
  void Remove(const QString& name);

private:
  QList<std::pair<QString, TFtpFileInfo>> FItems;
  mutable QHash<QString, int> FIndex;  // rebuilt after a removal
  mutable bool FIndexValid = true;
};
using TFileList = TFtpNameList;       // the entries that are not directories
using TDirectoryList = TFtpNameList;  // the directories, without "." and ".."

// Result codes of the transfers (copy-engine codes, class 1).
namespace FtpResult {
inline constexpr int CannotCreate = 257;
inline constexpr int CannotOpen = 258;
inline constexpr int ReadFailed = 280;
inline constexpr int WriteFailed = 281;
inline constexpr int ConnectFailed = 282;
inline constexpr int ClosedByServer = 283;
inline constexpr int DataConnection = 284;
inline constexpr int Timeout = 285;
}  // namespace FtpResult

class TExtFtp {
public:
  enum TWorkDirection { wmRead, wmWrite };
  using TConfirmPeerCert = std::function<bool(const TCertificateInfo&)>;
  using TWork = std::function<void(TWorkDirection, qint64 bytesSoFar)>;

  // Without TLS files: the system's roots only, no client certificate.
  TExtFtp();
  // path: folder of the TLS files (with "/"); root: further trusted roots,
  // cert and key: an optional client certificate, pwd its key's password.
  // Files that do not exist are left out.
  TExtFtp(const QString& path, const QString& root, const QString& cert, const QString& key, const QString& pwd);
  // The suite's TLS files (FindTlsFiles).
  explicit TExtFtp(const TTlsFiles& files);
  ~TExtFtp();
  TExtFtp(const TExtFtp&) = delete;
  TExtFtp& operator=(const TExtFtp&) = delete;

  // --- settings (Part of the connection)
  void SetParams(const TFtpParams& par);
  // The proxy of par (none for mode 0), with the password to use for it.
  void SetProxy(const TFtpProxyParams& proxy, const QString& password);
  void SetSecureTransfer(int mode);
  QString Host;
  quint16 Port = 21;
  QString Username;
  QString Password;
  bool Passive = true;
  bool UseHost = false;
  bool UseIPv6 = false;
  bool UseExts = false;
  bool UseOpts = false;
  bool ForceUtf8 = false;
  bool UseKeepAlive = false;
  bool UseQuotes = false;
  TTextChange CaseMode = TTextChange::tcNone;
  QString ReplaceChars;
  int TimeOffset = 0;  // minutes added to times set on the server
  int ConnectTimeout = 60000;
  int ReadTimeout = 60000;
  int VerifyPeerMode = 0;  // 0 system roots and host name, 1 also ask OnConfirmCert, 2 PeerFingerprint
  QString PeerFingerprint;
  TFtpProxy ProxySettings;
  TConfirmPeerCert OnConfirmCert;
  TWork OnWork;
  // Repetitions of an operation after a lost connection; after a time-out
  // one only, so that a server that stopped answering costs one time-out
  // for the reply and one for a new connection's greeting.
  int MaxRetries = 3;

  bool CanUseTls() const { return true; }
  // The control connection runs over TLS now.
  bool UsesTls() const { return FSession.IsTls(); }
  void SetTempDir(const QString& dir);
  const QString& TempDir() const { return FTempDir; }
  // The connection log ("TnFtp.log"), private to the user; never holds a password.
  QString Logname;
  void SetWriteLogFile(bool on) { FWriteLog = on; }

  // --- connection
  bool DoConnect(int nRepeat, bool verify);
  bool ReConnect(const QString& dir, bool check, bool updateList);
  bool Connected() const;
  void Disconnect();
  void AbortTransfer() { FAborted = true; }

  TFtpEncoding Encoding() const { return FEncoding; }
  void ForceEncoding(TFtpEncoding value, bool useOpts);

  // The first error text since the last read, as "Reported error: ..."; or
  // "Last FTP response: ..." when none is stored. Reading clears it.
  QString IndyError();
  void SetIndyError(const QString& text);
  int LastResponseCode() const;
  QString LastResponseString() const;
  QString ServerName() const;
  QString CapabilitiesString() const;
  const QString& RemoteDir() const { return FDir; }
  const QString& CurrentDir() const { return FCurrentDir; }
  const QString& ChangeDirResponse() const { return FChangeDirResponse; }
  const QString& Fingerprint() const { return FFingerprint; }
  const TCertificateInfo& CertInfo() const { return FCertInfo; }
  bool DataSessionReused() const { return FSession.DataSessionReused(); }
  bool ValidDirectoryListing() const { return FCache.Valid(); }

  // --- names and paths
  QString ModifyName(const QString& name) const;
  QString RetrieveName(const QString& name) const;
  QString MakeQuotedPath(const QString& s) const;

  // --- listings and tests
  // The current directory's listing, to take back after a visit elsewhere
  // that changed nothing here (RestoreListing when back in that directory).
  struct TSavedListing {
    QString Dir;
    TFtpListingCache Listing;
    TFileList Files;
    bool Mirrors = false;
  };
  TSavedListing SaveListing() const { return {FCurrentDir, FCache, FList, FListMirrors}; }
  void RestoreListing(const TSavedListing& saved);
  bool GetFileList(TFileList& list);
  bool GetFileList() { return GetFileList(FList); }
  bool GetDirList(TDirectoryList& list);
  const TFileList& FileList() const { return FList; }
  bool FtpFileExists(const QString& name);
  bool FtpDirExists(const QString& name);
  int DirFiles(const QString& dir);

  // --- directories
  bool ReadCurrentDir(QString& dir);
  QString GetCurrentDir();
  bool FtpChangeDir(const QString& dir);
  bool ChangeToDir(const QString& dir);
  bool ChangeOneDirUp();
  int ChangeToNewDir(const QString& dir);
  bool ForceDir(const QString& dir);
  bool ForceDirUp();
  bool SetRemoteDir(const QString& dir);
  bool DeleteDir(const QString& dir);
  // Deletes the files and folders of dir (a folder right below the current
  // one; empty: the current one) and, with delRoot, dir itself; false when
  // anything could not be deleted, or the server led outside dir.
  bool DeleteTree(const QString& dir, bool delRoot, int& fileCount);
  bool DeleteEmptyDirs(const QString& dir, bool delRoot, int& dirCount, const std::function<bool()>& wasCanceled = {});

  // --- files
  bool DeleteFile(const QString& name, bool initListing);
  int DeleteExistingFile(const QString& name);
  int DeleteSubDirFile(const QString& dir, const QString& name);
  int DeleteMatchingFiles(const QString& mask);
  bool RenameFile(const QString& oldName, const QString& newName, bool initListing);
  qint64 GetSize(const TFileList& list, const QString& name) const;
  qint64 GetSize(const QString& name) const { return GetSize(FList, name); }
  bool CheckSize(const QString& name, qint64 size) const { return GetSize(name) != size; }
  TDateTime GetModTime(const QString& serverPath, bool asGmt);
  TDateTime GetTimeStamp(const TFileList& list, const QString& name, bool asGmt);
  TDateTime GetTimeStamp(const QString& name, bool asGmt) { return GetTimeStamp(FList, name, asGmt); }
  // 0 no time known, 1 the server's copy is older than tm - delta seconds,
  // 2 within tm +- delta, 3 newer.
  int CheckTimeStamp(const QString& name, TDateTime tm, int delta, TDateTime& fdt, bool asGmt);
  bool SetTimeStamp(const QString& name, TDateTime time, bool useGmt);
  bool SetTimeStampFromFile(const QString& sourceFile, const QString& name, bool checkTime);

  // --- uploads and downloads (result codes above, 0 success)
  int Flush(TStream& source, const QString& destFile, bool append = false);
  // Flush of what produce sends; each attempt calls it anew from the start.
  int FlushFrom(const TFtpSession::TProducer& produce, const QString& destFile, bool append = false);
  int Fill(const QString& sourceFile, TStream& dest);
  int CopyFile(const QString& sourceFile, const QString& destFile);

private:
  bool Attempt();
  TCertificateInfo CertificateInfo(const TPeerCertificate& cert) const;
  bool FetchListing(QList<TFtpListItem>& items);
  // The safe entries of the listing that are directories, or that are not.
  bool ListEntries(TFtpNameList& list, bool directories);
  bool ReconnectAfter(const QString& dir, bool updateList);
  bool MayRepeat(int attempt) const;
  void DropListing();
  // This client's own changes in the current directory (local names), so
  // that its listing stays current.
  void NoteStored(const QString& name, qint64 size);
  void NoteRemoved(const QString& name);
  void NoteRenamed(const QString& from, const QString& to);
  void NoteModified(const QString& name, const QDateTime& utc);
  bool LostConnection() const;
  bool CommandOk(const QByteArray& line, int expect);
  QByteArray Wire(const QString& s) const;
  QString FromWire(const QByteArray& s) const;
  QString ReplyLine() const;
  QString ServerPath(const QString& dir) const;
  bool SafeListedName(const QString& name) const;
  void Log(char direction, const QByteArray& line);
  void LogError(const QString& text);
  bool UsesUtcTimes() const;
  int TransferFailure(bool reading) const;
  void KeepLocalError(const std::exception_ptr& error);
  int LostTransfer(int result) const;

  TFtpSession FSession;
  TTlsOptions FTls;
  TFtpTls FSecure = TFtpTls::None;
  TFileList FList;
  // The current directory's listing; FList mirrors its files while FListMirrors.
  TFtpListingCache FCache;
  bool FListMirrors = false;
  TFtpEncoding FEncoding = TFtpEncoding::feASCII;
  QString FDir;
  QString FCurrentDir;
  QString FChangeDirResponse;
  QString FFingerprint;
  TCertificateInfo FCertInfo;
  QString FTempDir;
  QString FError;
  bool FWriteLog = false;
  bool FLastVerify = false;
  int FDCount = 0;
  std::atomic<bool> FAborted{false};
};

// The name an upload, or a copy it replaces, has on the server until it
// takes its final name or goes: the suite's private form of temporary names
// (foundation/TempNames.h), so that a later run knows what a killed one left.
QString FtpTempName(const QString& finalName);
bool IsFtpTempName(const QString& name);
// The temporary names of a server directory's listing that keep does not
// claim: what killed runs left behind.
QStringList FtpLeftoverTempNames(const TFileList& files, const std::function<bool(const QString&)>& keep);

// Path functions of server paths (no server traffic).
QString IncludeTrailingSlash(const QString& path);
QString IncludeLeadingSlash(const QString& path);
QString ExcludeTrailingSlash(const QString& path);
bool HasLeadingSlash(const QString& path);
QString ConvertToFtpPath(const QString& path);
QString ExtractLastPart(const QString& delims, const QString& s);
QString ExtractFtpPath(const QString& path);
QString JoinFtpPath(const QString& dir, const QString& name);
QString ExtractRelativeFtpPath(const QString& base, const QString& path);
