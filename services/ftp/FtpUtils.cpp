/*
 * Runs an FTP session for its callers: it carries the settings into each connection attempt,
 * converts names between Qt strings and the server's bytes, and keeps the first error until it is
 * read. DoConnect makes the attempts, settles the encoding and reads the current directory;
 * ReConnect and ReconnectAfter go through it again after a loss. The Note methods carry a change
 * into two views of the current directory: the cache, keyed by the server's bytes, and the name
 * list, keyed by unescaped names and followed only while FListMirrors is set.
 */
#include "services/ftp/FtpUtils.h"

#include "foundation/StringUtils.h"
#include "platform/FileSys.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace {

constexpr int ReconnectPauseMs = 200;

QString OneLine(const QString& text)
{
  QString s = text.trimmed();
  s.remove(u'\r');
  s.remove(u'\n');
  return s;
}

// "A1B2C3" becomes "a1:b2:c3"; a single digit left at the end is dropped.
QString ColonHex(const QByteArray& hex)
{
  QString out;
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
    if (!out.isEmpty())
      out += u':';
    out += QString::fromLatin1(hex.mid(i, 2).toLower());
  }
  return out;
}

}  // namespace

void TCertificateInfo::Init()
{
  *this = TCertificateInfo();
  ValidUntil = QDateTime::currentDateTime();
}

void TFtpNameList::Clear()
{
  FItems.clear();
  FIndex.clear();
  // An empty index is right for an empty list, so the following Add calls can extend it without a
  // rebuild.
  FIndexValid = true;
}

void TFtpNameList::Add(const QString& name, const TFtpFileInfo& info)
{
  // The first of two equal names is the one found, as in a listing read in order.
  if (FIndexValid && !FIndex.contains(name))
    FIndex.insert(name, int(FItems.size()));
  FItems.append({name, info});
}

int TFtpNameList::IndexOf(const QString& name) const
{
  if (!FIndexValid) {
    FIndex.clear();
    // Walking backwards lets the first of equal names win: for a name at 2 and 0, position 2 is
    // inserted and then overwritten by 0.
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
      FIndex.insert(FItems[i].first, int(i));
    FIndexValid = true;
  }
  return FIndex.value(name, -1);
}

void TFtpNameList::Put(const QString& name, const TFtpFileInfo& info)
{
  const int i = IndexOf(name);
  if (i >= 0)
    FItems[i].second = info;
  else
    Add(name, info);
}

// Takes out every entry of that name, duplicates too; the index goes stale only if positions
// really moved.
void TFtpNameList::Remove(const QString& name)
{
  const int before = int(FItems.size());
  FItems.removeIf([&name](const std::pair<QString, TFtpFileInfo>& item) { return item.first == name; });
  if (FItems.size() != before)
    FIndexValid = false;
}

TExtFtp::TExtFtp()
{
  FCertInfo.Init();
  // The callback holds this pointer, so the object must stay at its address while the session can
  // log.
  FSession.SetLog([this](char direction, const QByteArray& line) { Log(direction, line); });
}

TExtFtp::TExtFtp(const QString& path, const QString& root, const QString& cert, const QString& key,
                 const QString& pwd)
    : TExtFtp()
{
  // The path and file names are joined as they are, so path must end with "/".
  if (!root.isEmpty() && QFileInfo::exists(path + root))
    FTls.CaFile = path + root;
  // Certificate and key are taken only as a pair; if either file is absent, no client certificate
  // is set.
  if (!cert.isEmpty() && !key.isEmpty() && QFileInfo::exists(path + cert) && QFileInfo::exists(path + key)) {
    FTls.CertFile = path + cert;
    FTls.KeyFile = path + key;
    FTls.KeyPassword = pwd.toUtf8();
  }
}

TExtFtp::~TExtFtp()
{
  // Closing in the destructor's body means that the members Log reads still exist if the session
  // logs its end.
  FSession.Close();
}

// Takes over all but the password and the proxy, which the caller sets separately because they may
// come from a prompt.
void TExtFtp::SetParams(const TFtpParams& par)
{
  SetSecureTransfer(par.SecureMode);
  Host = par.Host;
  Port = quint16(par.Port);
  Passive = par.Passive;
  UseHost = par.UseHost;
  Username = par.Username;
  ForceUtf8 = par.ForceUtf8;
  UseOpts = par.UseOpts;
  UseExts = par.UseExts;
  UseKeepAlive = par.KeepAlive != 0;
  UseIPv6 = par.UseIPv6;
  VerifyPeerMode = par.CertVerify;
  PeerFingerprint = par.Fingerprint;
  SetWriteLogFile(par.WriteLog);
  CaseMode = par.CaseMode;
  UseQuotes = par.Quotes;
  ReplaceChars = par.InvalidChars;
  TimeOffset = par.UseTimeOffset ? par.TimeOffset : 0;
  ConnectTimeout = par.ConnTimeout;
  ReadTimeout = par.ResponseTimeOut;
}

void TExtFtp::SetProxy(const TFtpProxyParams& proxy, const QString& password)
{
  // Starting from defaults removes an earlier proxy, also when the new mode is none.
  ProxySettings = TFtpProxy();
  if (proxy.Mode == TFtpProxyType::fpcmNone)
    return;
  // The kind is converted by its number, so both enums must keep the same order.
  ProxySettings.Kind = TFtpProxyKind(int(proxy.Mode));
  ProxySettings.Host = proxy.Server;
  ProxySettings.Port = quint16(proxy.Port);
  ProxySettings.User = proxy.Username;
  ProxySettings.Password = password;
}

void TExtFtp::SetSecureTransfer(int mode)
{
  FSecure = mode <= 0 ? TFtpTls::None : mode == 1 ? TFtpTls::IfAvailable : mode == 2 ? TFtpTls::Required
                                                                                    : TFtpTls::Implicit;
}

void TExtFtp::SetTempDir(const QString& dir)
{
  // An empty folder stays empty; adding the slash would turn it into the root directory.
  FTempDir = dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/';
}

// --- log and errors

void TExtFtp::Log(char direction, const QByteArray& line)
{
  // The file is opened and closed for each line, and a log that cannot be opened is skipped, so
  // logging does not fail the operation.
  if (!FWriteLog || Logname.isEmpty())
    return;
  int error = 0;
  int fd = OpenPath(Logname, TOpenMode::Append, 0600, &error);
  if (fd < 0)
    fd = OpenPath(Logname, TOpenMode::CreateNew, 0600, &error);
  if (fd < 0)
    return;
  const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
  const char* what = direction == '>' ? "Sent" : direction == '<' ? "Recv" : direction == '*' ? "Stat" : "Error";
  const QByteArray text = stamp + ' ' + what + ": " + line + "\r\n";
  qint64 done = 0;
  WriteFull(fd, text.constData(), text.size(), &done);
  ::close(fd);
}

void TExtFtp::LogError(const QString& text)
{
  Log('!', text.toUtf8());
}

void TExtFtp::SetIndyError(const QString& text)
{
  // The first error stays until it is cleared, so that follow-up errors do not hide the cause.
  if (FError.isEmpty())
    FError = OneLine(text);
}

// Reading the error also clears it: a second call in a row reports the last server response
// instead.
QString TExtFtp::IndyError()
{
  const QString text =
      FError.isEmpty() ? QStringLiteral("Last FTP response: ") + LastResponseString() : QStringLiteral("Reported error: ") + FError;
  FError.clear();
  return text;
}

int TExtFtp::LastResponseCode() const
{
  return FSession.Reply().Code;
}

QString TExtFtp::ReplyLine() const
{
  return QString::number(FSession.Reply().Code) + u' ' + FromWire(FSession.Reply().First());
}

QString TExtFtp::LastResponseString() const
{
  QString s = QString::number(FSession.Reply().Code);
  const QString first = FromWire(FSession.Reply().First());
  if (!first.isEmpty())
    s += u' ' + first;
  // CommandOk may have stored the reply line itself as the error; the comparison keeps it from
  // appearing twice.
  if (!FError.isEmpty() && !s.contains(FError, Qt::CaseInsensitive))
    s += QStringLiteral(" (") + FError + u')';
  return s;
}

QString TExtFtp::ServerName() const
{
  QString s = FSecure == TFtpTls::None ? QStringLiteral("ftp") : QStringLiteral("ftps");
  s += UseIPv6 ? QStringLiteral("://[") + Host + QStringLiteral("]:") : QStringLiteral("://") + Host + u':';
  return s + QString::number(Port);
}

QString TExtFtp::CapabilitiesString() const
{
  QStringList lines;
  for (const QByteArray& f : FSession.Features())
    lines += FromWire(f);
  return lines.join(u',');
}

// --- encoding

QByteArray TExtFtp::Wire(const QString& s) const
{
  // The suite's 8-bit code page is UTF-8 as well; ASCII keeps Latin-1 bytes.
  return FEncoding == TFtpEncoding::feASCII ? s.toLatin1() : s.toUtf8();
}

QString TExtFtp::FromWire(const QByteArray& s) const
{
  const QString text = QString::fromUtf8(s);
  // Bytes that are not valid UTF-8 are read as Latin-1 unless UTF-8 was settled: a lone E9 then
  // gives "é".
  if (!text.contains(QChar::ReplacementCharacter) || FEncoding == TFtpEncoding::feUtf8)
    return text;
  return QString::fromLatin1(s);
}

void TExtFtp::ForceEncoding(TFtpEncoding value, bool useOpts)
{
  if (value == TFtpEncoding::feUtf8) {
    // The second spelling is tried only when the server answered the first with something other
    // than 200 or 220. FEncoding changes below whatever the answers were.
    if (useOpts && FSession.Command("OPTS UTF8 ON") && FSession.Reply().Code != 200 && FSession.Reply().Code != 220)
      FSession.Command("OPTS UTF-8 NLST");
  } else if (useOpts) {
    FSession.Command("OPTS UTF8 OFF");
  }
  FEncoding = value;
}

// --- connection

bool TExtFtp::Connected() const
{
  return FSession.IsOpen() && !FSession.IsGone();
}

void TExtFtp::Disconnect()
{
  FSession.Close();
}

TCertificateInfo TExtFtp::CertificateInfo(const TPeerCertificate& cert) const
{
  TCertificateInfo info;
  info.Init();
  info.Version = cert.Version;
  bool ok = false;
  // The serial is read as hexadecimal, "1F" as 31; one that does not fit a signed 64-bit number
  // gives 0.
  info.SerialNumber = QString::fromLatin1(cert.Serial).toLongLong(&ok, 16);
  info.Server = ServerName();
  info.Issuer = cert.Issuer;
  info.Fingerprint = ColonHex(cert.Digest);
  info.ValidUntil = cert.ValidUntil.toLocalTime();
  info.ChainValid = cert.ChainValid;
  return info;
}

bool TExtFtp::Attempt()
{
  TFtpSessionSettings s;
  s.Host = Host;
  s.Port = Port;
  s.User = Username;
  s.Password = Password;
  s.Tls = FSecure;
  s.TlsOptions = FTls;
  if (VerifyPeerMode == 2)
    s.TlsOptions.Pins = {PeerFingerprint.toLatin1()};
  // The user is asked only in mode 1, when DoConnect was called with verify and a callback is set.
  if (VerifyPeerMode == 1 && FLastVerify && OnConfirmCert)
    s.TlsOptions.Confirm = [this](const TPeerCertificate& cert) { return OnConfirmCert(CertificateInfo(cert)); };
  s.ConnectTimeoutMs = ConnectTimeout;
  s.TimeoutMs = ReadTimeout;
  s.Passive = Passive;
  s.Extended = UseExts;
  s.Family = UseIPv6 ? TNetFamily::IPv6 : TNetFamily::Any;
  s.SendHost = UseHost;
  s.Proxy = ProxySettings;
  const bool ok = FSession.Open(s);
  const TPeerCertificate& cert = FSession.Certificate();
  // The certificate is recorded after a failed attempt too, provided the session received one.
  if (!cert.Digest.isEmpty()) {
    FCertInfo = CertificateInfo(cert);
    FFingerprint = FCertInfo.Fingerprint;
  }
  return ok;
}

bool TExtFtp::DoConnect(int nRepeat, bool verify)
{
  FError.clear();
  FLastVerify = verify;
  Log('*', QStringLiteral("Connection to FTP server: %1:%2").arg(Host).arg(Port).toUtf8());
  DropListing();
  // The encoding settled with an earlier connection must not carry over, as the server's features
  // are asked anew.
  FEncoding = TFtpEncoding::fe8Bit;
  bool connected = false;
  // A count of zero or less still makes one attempt.
  for (int left = std::max(1, nRepeat); left > 0 && !connected; --left) {
    connected = Attempt();
    if (connected)
      break;
    if (FSession.Failure() == TFtpFailure::Certificate) {
      // SetIndyError keeps an existing text, so an error from an earlier attempt has to go first.
      // A refused certificate is not tried again.
      FError.clear();
      SetIndyError(QStringLiteral("Error verifying server certificate"));
      LogError(QStringLiteral("Reported error: ") + FError);
      return false;
    }
    SetIndyError(FSession.LastError());
    FSession.Drop();
    if (left > 1)
      QThread::msleep(ReconnectPauseMs);
  }
  if (!connected) {
    LogError(QStringLiteral("Reported error: ") + FError);
    return false;
  }
  // An announced UTF8 feature is enough to switch the names; the OPTS command is sent only with
  // UseOpts.
  if (FSession.HasFeature("UTF8"))
    FEncoding = TFtpEncoding::feUtf8;
  if (ForceUtf8)
    ForceEncoding(TFtpEncoding::feUtf8, UseOpts);
  else if (UseOpts && FSession.HasFeature("UTF8"))
    FSession.Command("OPTS UTF8 ON");
  // A connection whose current directory cannot be read counts as failed, although the session is
  // open.
  return ReadCurrentDir(FDir);
}

bool TExtFtp::ReConnect(const QString& dir, bool check, bool updateList)
{
  // With check, a live connection is kept as it is: neither dir nor updateList has an effect.
  if (check && Connected())
    return true;
  // A server that let a reply time out gets one more chance, not three.
  const int attempts = FSession.Failure() == TFtpFailure::Timeout ? 1 : 3;
  FSession.Drop();
  // The verify choice of the last DoConnect is used again, so a reconnect checks the certificate
  // in the same way.
  if (!DoConnect(attempts, FLastVerify))
    return false;
  const bool ok = dir.isEmpty() || ChangeToDir(dir);
  if (updateList)
    GetFileList();
  return ok;
}

// The log line, the pause and the reconnect before an operation repeats.
bool TExtFtp::ReconnectAfter(const QString& dir, bool updateList)
{
  // Logged before reconnecting, because DoConnect clears FError.
  LogError(QStringLiteral("Trying to reconnect - ") + FError);
  QThread::msleep(ReconnectPauseMs);
  return ReConnect(dir, false, updateList);
}

void TExtFtp::DropListing()
{
  FCache.Invalidate();
  // FList keeps its entries but no longer follows changes.
  FListMirrors = false;
}

void TExtFtp::NoteStored(const QString& name, qint64 size)
{
  const QString server = ModifyName(name);
  FCache.Stored(Wire(server), size);
  // Checked after the cache was told, since Stored itself may have dropped the listing.
  if (!FListMirrors || !FCache.Valid() || server.contains(u'/'))
    return;
  TFtpFileInfo info;
  info.FileName = server;
  info.Size = size;
  FList.Put(RetrieveName(server), info);
}

void TExtFtp::NoteRemoved(const QString& name)
{
  const QString server = ModifyName(name);
  FCache.Removed(Wire(server));
  if (FListMirrors && FCache.Valid())
    FList.Remove(RetrieveName(server));
}

void TExtFtp::NoteRenamed(const QString& from, const QString& to)
{
  const QString source = ModifyName(from);
  const QString target = ModifyName(to);
  // The entry is copied before anything is removed, so size and times move to the new name; for an
  // unknown source only the name is filled in.
  const int i = FList.IndexOf(RetrieveName(source));
  TFtpFileInfo info = i >= 0 ? FList.Info(i) : TFtpFileInfo();
  FCache.Renamed(Wire(source), Wire(target));
  if (!FListMirrors || !FCache.Valid())
    return;
  FList.Remove(RetrieveName(source));
  if (target.contains(u'/'))
    return;
  info.FileName = target;
  FList.Put(RetrieveName(target), info);
}

void TExtFtp::NoteModified(const QString& name, const QDateTime& utc)
{
  const QString server = ModifyName(name);
  FCache.Modified(Wire(server), utc);
  if (!FListMirrors || !FCache.Valid())
    return;
  const int i = FList.IndexOf(RetrieveName(server));
  if (i < 0)
    return;
  TFtpFileInfo info = FList.Info(i);
  info.ModifiedDateGMT = DateTimeFromQt(utc);
  info.ModifiedDate = DateTimeFromQt(utc.toLocalTime());
  FList.Put(RetrieveName(server), info);
}

bool TExtFtp::MayRepeat(int attempt) const
{
  // After a timeout only attempt 0 may repeat; after other failures attempts below MaxRetries may.
  return attempt < (FSession.Failure() == TFtpFailure::Timeout ? 1 : MaxRetries);
}

bool TExtFtp::LostConnection() const
{
  const TFtpFailure f = FSession.Failure();
  return f == TFtpFailure::ConnectionLost || f == TFtpFailure::Timeout || !FSession.IsOpen();
}

bool TExtFtp::CommandOk(const QByteArray& line, int expect)
{
  if (!FSession.Expect(line, expect)) {
    // On a closed session the last reply may belong to an earlier command, so the session's own
    // error is used.
    SetIndyError(FSession.IsOpen() ? ReplyLine() : FSession.LastError());
    return false;
  }
  return true;
}

// --- names

QString TExtFtp::ModifyName(const QString& name) const
{
  // Escaping comes first, so the escapes go through the case change as well.
  return ConvertCase(EscapeChars(name, ReplaceChars), int(CaseMode));
}

QString TExtFtp::RetrieveName(const QString& name) const
{
  // Only the escapes are undone; a changed case stays as the server has it.
  return ReplaceChars.isEmpty() ? name : UnescapeChars(name);
}

QString TExtFtp::MakeQuotedPath(const QString& s) const
{
  // Inner quotes are doubled: a "b" becomes "a ""b""". A name without a space is left alone even
  // with UseQuotes.
  if (UseQuotes && s.contains(u' '))
    return u'"' + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
  return s;
}

// A listed name that could lead elsewhere is never used.
bool TExtFtp::SafeListedName(const QString& name) const
{
  // A line break inside a name would end the FTP command line early, and a "/" or ".." would leave
  // the listed directory.
  return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") && !name.contains(u'/') &&
         !name.contains(u'\0') && !name.contains(u'\r') && !name.contains(u'\n');
}
