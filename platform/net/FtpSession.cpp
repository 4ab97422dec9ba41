/*
 * Drives an FTP control connection from greeting to QUIT and opens one data connection beside it
 * for each transfer. Open comes first: it connects, secures, logs in, reads the features and sets
 * binary mode. List runs on Retrieve; Retrieve and StoreFrom both go through OpenData, a copy step
 * and FinishData, which reads the closing reply. Commands and replies must stay paired, since
 * FReply holds only the latest reply and the next step decides on it. Fail records a failure's
 * kind and text and returns false, so callers can return its result directly.
 */
#include "platform/net/FtpSession.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Listings beyond this are refused rather than held in memory.
constexpr qsizetype MaxListingBytes = qsizetype(256) << 20;
constexpr qint64 DataBlock = 256 * 1024;

QByteArray HostWithPort(const QString& host, quint16 port)
{
  QByteArray h = host.toUtf8();
  if (port != 21)
    h += ':' + QByteArray::number(port);
  return h;
}

bool IsPositive(int code)
{
  return code >= 100 && code < 400;
}

}  // namespace

// The sockets of one transfer, local to Retrieve or StoreFrom, so they last no longer than that
// call. Listener listens only in active mode; in passive mode Socket connects out by itself.
class TFtpSession::TDataConnection {
public:
  TNetSocket Socket;
  TNetListener Listener;
};

TFtpSession::TFtpSession() = default;

TFtpSession::~TFtpSession()
{
  Drop();
}

void TFtpSession::Log(char direction, const QByteArray& line)
{
  if (FLog)
    FLog(direction, line);
}

bool TFtpSession::Fail(TFtpFailure failure, const QString& text)
{
  FFailure = failure;
  FError = text;
  Log('!', text.toUtf8());
  return false;
}

bool TFtpSession::FailSocket(const TNetSocket& socket)
{
  return Fail(socket.TimedOut() ? TFtpFailure::Timeout : TFtpFailure::ConnectionLost, socket.LastError());
}

// Tests the time-out first, so a handshake that took too long is not reported as a certificate or
// security problem.
bool TFtpSession::FailTls()
{
  if (FControl.TimedOut())
    return FailSocket(FControl);
  return Fail(FControl.CertificateRefused() ? TFtpFailure::Certificate : TFtpFailure::Security, FControl.LastError());
}

// Reports what FReply holds, so call it before another command replaces that. A 425 means that the
// server could not open the data connection; other codes count as Refused.
bool TFtpSession::FailReply(const QString& what)
{
  const TFtpFailure kind = FReply.Code == 425 ? TFtpFailure::DataConnection : TFtpFailure::Refused;
  return Fail(kind, what + QStringLiteral(": %1 %2").arg(FReply.Code).arg(QString::fromUtf8(FReply.First())));
}

// Fills FReply with one whole reply. "230 Done" ends at once; "211-Features" opens a block that
// runs until a line starts with "211 " or is just "211". Lines inside the block are kept whole,
// while the first and last lose their code. Error codes also return true; false means that no
// valid reply was read.
bool TFtpSession::ReadReply()
{
  FReply = TFtpReply();
  QByteArray line;
  if (!FControl.ReadLine(line))
    return FailSocket(FControl);
  Log('<', line);
  static const QRegularExpression start(QStringLiteral("^[1-5][0-9][0-9]([ -]|$)"));
  if (!start.match(QString::fromLatin1(line.left(4))).hasMatch()) {
    // After a line that is no reply, later answers can no longer be matched to their commands, so
    // the connection is given up.
    FControl.Close();
    return Fail(TFtpFailure::Protocol, QStringLiteral("Invalid reply from the server: ") + QString::fromUtf8(line.left(200)));
  }
  FReply.Code = line.left(3).toInt();
  FReply.Lines += line.mid(4);
  if (line.size() < 4 || line[3] != '-')
    return true;
  const QByteArray end = line.left(3) + ' ';
  for (int n = 0; n < 10000; ++n) {
    if (!FControl.ReadLine(line))
      return FailSocket(FControl);
    Log('<', line);
    if (line.startsWith(end) || line == end.trimmed()) {
      FReply.Lines += line.mid(4);
      return true;
    }
    FReply.Lines += line;
  }
  FControl.Close();
  return Fail(TFtpFailure::Protocol, QStringLiteral("Reply without end from the server"));
}

bool TFtpSession::Command(const QByteArray& line)
{
  Log('>', line);
  if (!FControl.Write(line + "\r\n"))
    return FailSocket(FControl);
  return ReadReply();
}

// An expect below 10 is compared with the first digit: for 2, 226 / 100 = 2 matches and 350 / 100
// = 3 does not. False means a failed connection or another code; Open tells these apart by
// FControl.IsOpen().
bool TFtpSession::Expect(const QByteArray& line, int expect)
{
  if (!Command(line))
    return false;
  return expect < 10 ? FReply.Code / 100 == expect : FReply.Code == expect;
}

bool TFtpSession::SendSecret(const QByteArray& verb, const QString& secret)
{
  Log('>', verb + " ****");
  if (!FControl.Write(verb + ' ' + secret.toUtf8() + "\r\n"))
    return FailSocket(FControl);
  return ReadReply();
}

bool TFtpSession::HasFeature(const QByteArray& name) const
{
  for (const QByteArray& f : FFeatures) {
    const QByteArray word = f.left(f.indexOf(' ') < 0 ? f.size() : f.indexOf(' '));
    if (word.compare(name, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

bool TFtpSession::Open(const TFtpSessionSettings& settings)
{
  Drop();
  FSettings = settings;
  FFailure = TFtpFailure::None;
  FError.clear();
  FFeatures.clear();
  FGreeting.clear();
  FProtected = false;
  const bool viaProxy = settings.Proxy.Kind != TFtpProxyKind::None;
  const QString host = viaProxy ? settings.Proxy.Host : settings.Host;
  const quint16 port = viaProxy ? settings.Proxy.Port : settings.Port;
  Log('*', QStringLiteral("Connecting to %1:%2").arg(host).arg(port).toUtf8());
  if (!FControl.Connect(host, port, settings.ConnectTimeoutMs, settings.Family))
    return FailSocket(FControl);
  // Implicit TLS has to start before the greeting is read, as the server sends that inside TLS.
  // The explicit kind waits for Secure, after the greeting.
  if (settings.Tls == TFtpTls::Implicit && !FControl.StartTls(settings.TlsOptions))
    return FailTls();
  // The greeting is a reply and the end of establishing the connection: it
  // is waited for no longer than either time-out allows, so a server that
  // takes connections but never answers costs little.
  FControl.SetTimeout(std::min(settings.ConnectTimeoutMs, settings.TimeoutMs));
  if (!ReadReply())
    return false;
  // 120 announces that the service will be ready later, so the real greeting is still to come.
  while (FReply.Code == 120)
    if (!ReadReply())
      return false;
  FControl.SetTimeout(settings.TimeoutMs);
  if (FReply.Code != 220)
    return FailReply(QStringLiteral("Greeting refused"));
  FGreeting = FReply.First();
  if (!Secure() || !Login())
    return false;
  // The result is ignored, since a server may lack FEAT; the feature list then stays empty.
  ReadFeatures();
  if (FControl.IsTls()) {
    // The FTP security extensions want PBSZ before PROT, with size 0 for TLS. PROT P asks for
    // encrypted data connections; without a 2xx to both, Open fails rather than go on to transfers
    // in clear.
    if (!Expect("PBSZ 0", 2) || !Expect("PROT P", 2)) {
      if (!FControl.IsOpen())
        return false;
      return Fail(TFtpFailure::Security, QStringLiteral("The server refused protected data connections"));
    }
    FProtected = true;
  }
  // Binary type keeps the server from converting line ends, which would change the contents of
  // files.
  if (!Expect("TYPE I", 2))
    return FControl.IsOpen() ? FailReply(QStringLiteral("Binary mode refused")) : false;
  return true;
}

bool TFtpSession::Secure()
{
  if (FSettings.Tls == TFtpTls::None || FSettings.Tls == TFtpTls::Implicit)
    return true;
  if (!Command("AUTH TLS"))
    return false;
  if (FReply.Code == 234) {
    if (!FControl.StartTls(FSettings.TlsOptions))
      return FailTls();
    return true;
  }
  // Without TLS only a login that has no password to lose goes on.
  if (FSettings.Tls == TFtpTls::IfAvailable && FSettings.Password.isEmpty() &&
      (FSettings.Proxy.Kind == TFtpProxyKind::None || FSettings.Proxy.Password.isEmpty())) {
    Log('*', "The server offers no TLS; going on without it");
    return true;
  }
  // Closed before Fail, so the session cannot go on in clear after the server has declined.
  FControl.Close();
  return Fail(TFtpFailure::Security,
              QStringLiteral("The server declined TLS (%1 %2); the password is not sent in clear")
                  .arg(FReply.Code)
                  .arg(QString::fromUtf8(FReply.First())));
}

// USER, then PASS when the server asks for it. required: a refusal fails.
bool TFtpSession::LoginAs(const QString& user, const QString& password, bool required)
{
  if (!Command("USER " + user.toUtf8()))
    return false;
  if (FReply.Code == 331 || FReply.Code == 332) {
    if (!SendSecret("PASS", password))
      return false;
  }
  // After PASS this judges the reply to PASS, no longer the one to USER. With required false a 3xx
  // passes too, so that Login can go on to ACCT.
  if (FReply.Code == 230 || FReply.Code == 202 || (!required && IsPositive(FReply.Code)))
    return true;
  FControl.Close();
  FFailure = TFtpFailure::Refused;
  return FailReply(QStringLiteral("Login refused"));
}

// Sends the login in the form the proxy kind calls for. With user "ann", proxy user "gate" and
// server "host" on port 2121, UserSite sends "ann@host:2121", UserPass "ann@gate@host:2121" and
// UserHostFireWallId "ann@host:2121 gate".
bool TFtpSession::Login()
{
  const TFtpProxy& proxy = FSettings.Proxy;
  const QByteArray target = HostWithPort(FSettings.Host, FSettings.Port);
  auto proxyLogin = [&] { return proxy.User.isEmpty() || LoginAs(proxy.User, proxy.Password, true); };
  // Only a failed connection stops the login here; an error code from a server that does not know
  // HOST is ignored.
  if (FSettings.SendHost && proxy.Kind == TFtpProxyKind::None && !Command("HOST " + FSettings.Host.toUtf8()))
    return false;
  switch (proxy.Kind) {
  case TFtpProxyKind::None:
    return LoginAs(FSettings.User, FSettings.Password, true);
  case TFtpProxyKind::UserSite:
    return proxyLogin() && LoginAs(FSettings.User + u'@' + QString::fromUtf8(target), FSettings.Password, true);
  case TFtpProxyKind::Site:
  case TFtpProxyKind::Open: {
    if (!proxyLogin())
      return false;
    const QByteArray verb = proxy.Kind == TFtpProxyKind::Site ? "SITE " : "OPEN ";
    if (!Command(verb + target))
      return false;
    if (!IsPositive(FReply.Code))
      return FailReply(QStringLiteral("The proxy refused the server"));
    return LoginAs(FSettings.User, FSettings.Password, true);
  }
  case TFtpProxyKind::UserPass:
    return LoginAs(FSettings.User + u'@' + proxy.User + u'@' + QString::fromUtf8(target),
                   FSettings.Password + u'@' + proxy.Password, true);
  case TFtpProxyKind::Transparent:
    return proxyLogin() && LoginAs(FSettings.User, FSettings.Password, true);
  case TFtpProxyKind::UserHostFireWallId:
    if (!LoginAs(FSettings.User + u'@' + QString::fromUtf8(target) + u' ' + proxy.User, FSettings.Password, false))
      return false;
    // A 331 or 332 left over from LoginAs means that the proxy still wants its own password. A 230
    // skips this step.
    if (FReply.Code == 332 || FReply.Code == 331) {
      if (!SendSecret("ACCT", proxy.Password))
        return false;
      if (FReply.Code != 230 && FReply.Code != 202)
        return FailReply(QStringLiteral("Login refused"));
    }
    return true;
  }
  return LoginAs(FSettings.User, FSettings.Password, true);
}

// The first and last line of a 211 reply only frame the list, so of 5 lines those at index 1 to 3
// are features. A reply of one or two lines gives none.
bool TFtpSession::ReadFeatures()
{
  if (!Command("FEAT") || FReply.Code != 211)
    return false;
  for (int i = 1; i + 1 < FReply.Lines.size(); ++i) {
    const QByteArray f = FReply.Lines[i].trimmed();
    if (!f.isEmpty())
      FFeatures += f;
  }
  return true;
}

void TFtpSession::Close()
{
  // The reply to QUIT is read but not judged, and a failure here is not recorded, so LastError
  // keeps its earlier text.
  if (FControl.IsOpen()) {
    Log('>', "QUIT");
    if (FControl.Write(QByteArrayLiteral("QUIT\r\n"))) {
      QByteArray line;
      if (FControl.ReadLine(line))
        Log('<', line);
    }
  }
  FControl.Close();
}

void TFtpSession::Drop()
{
  FControl.Close();
}

void TFtpSession::SetKeepAlive(bool on)
{
  FControl.SetKeepAlive(on);
}

// EPSV or PASV; the port only: the data connection goes to the control
// connection's peer.
bool TFtpSession::PassiveAddress(quint16& port)
{
  // PASV can name only an IPv4 address, so an IPv6 peer leaves EPSV as the sole choice. On IPv4 a
  // refused EPSV falls through to PASV.
  const bool v6 = FControl.PeerAddress().contains(u':');
  if (FSettings.Extended || v6) {
    if (!Command("EPSV"))
      return false;
    if (FReply.Code == 229) {
      // "(|||6446|)" gives port 6446; the back-references demand the same delimiter in all four
      // places. toUInt yields 0 for a number that overflows, and the range test then refuses it.
      static const QRegularExpression rx(QStringLiteral("\\((.)\\1\\1(\\d+)\\1\\)"));
      const auto m = rx.match(QString::fromLatin1(FReply.First()));
      if (m.hasMatch() && m.captured(2).toUInt() > 0 && m.captured(2).toUInt() < 65536) {
        port = quint16(m.captured(2).toUInt());
        return true;
      }
      return Fail(TFtpFailure::Protocol, QStringLiteral("Invalid EPSV reply: ") + QString::fromUtf8(FReply.First()));
    }
    if (v6)
      return FailReply(QStringLiteral("Passive mode refused"));
  }
  if (!Command("PASV"))
    return false;
  if (FReply.Code != 227)
    return FailReply(QStringLiteral("Passive mode refused"));
  static const QRegularExpression rx(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
  const auto m = rx.match(QString::fromLatin1(FReply.First()));
  // A reply ending in "19,137" gives 19 * 256 + 137 = 5001. With both bytes held to 255 the sum
  // fits in quint16.
  const uint p1 = m.captured(5).toUInt(), p2 = m.captured(6).toUInt();
  if (!m.hasMatch() || p1 > 255 || p2 > 255 || p1 * 256 + p2 == 0)
    return Fail(TFtpFailure::Protocol, QStringLiteral("Invalid PASV reply: ") + QString::fromUtf8(FReply.First()));
  port = quint16(p1 * 256 + p2);
  return true;
}

// Listens before it announces, because the port is known only once the listener is up and the
// server may connect as soon as the transfer command arrives.
bool TFtpSession::ActiveAddress(TDataConnection& data)
{
  const QString local = FControl.LocalAddress();
  if (!data.Listener.Listen(local))
    return Fail(TFtpFailure::DataConnection, data.Listener.LastError());
  const quint16 port = data.Listener.Port();
  QByteArray line;
  // EPRT names the address family, 1 for IPv4 and 2 for IPv6. PORT splits the port into two bytes:
  // 5001 is sent as 5001 / 256 = 19 and 5001 % 256 = 137.
  if (FSettings.Extended || local.contains(u':')) {
    line = "EPRT |" + QByteArray(local.contains(u':') ? "2" : "1") + '|' + local.toLatin1() + '|' +
           QByteArray::number(port) + '|';
  } else {
    line = "PORT " + local.toLatin1().replace('.', ',') + ',' + QByteArray::number(port / 256) + ',' +
           QByteArray::number(port % 256);
  }
  if (!Command(line))
    return false;
  if (FReply.Code / 100 != 2)
    return FailReply(QStringLiteral("Active mode refused"));
  return true;
}

// Passive mode connects before the transfer command goes out; active mode accepts after the 150 or
// 125, when the server has taken up the transfer. That reply is only preliminary: the final one is
// still to come and FinishData reads it. After false the caller returns without FinishData.
bool TFtpSession::OpenData(TDataConnection& data, const QByteArray& command)
{
  FDataReused = false;
  if (!FControl.IsOpen())
    return Fail(TFtpFailure::ConnectionLost, QStringLiteral("Not connected"));
  if (FSettings.Passive) {
    quint16 port = 0;
    if (!PassiveAddress(port))
      return false;
    if (!data.Socket.Connect(FControl.PeerAddress(), port, FSettings.TimeoutMs))
      return Fail(TFtpFailure::DataConnection, data.Socket.LastError());
  } else if (!ActiveAddress(data)) {
    return false;
  }
  if (!Command(command))
    return false;
  if (FReply.Code != 150 && FReply.Code != 125)
    return FailReply(QStringLiteral("Transfer refused"));
  if (!FSettings.Passive && !data.Listener.Accept(data.Socket, FSettings.TimeoutMs))
    return Fail(TFtpFailure::DataConnection, data.Listener.LastError());
  data.Listener.Close();
  if (FProtected) {
    if (!data.Socket.StartTls(FSettings.TlsOptions, &FControl))
      return Fail(data.Socket.TimedOut() ? TFtpFailure::Timeout : TFtpFailure::DataConnection, data.Socket.LastError());
    FDataReused = data.Socket.SessionReused();
  }
  return true;
}

// Closes the data connection and reads the end of the transfer.
bool TFtpSession::FinishData(TDataConnection& data, bool ok)
{
  // After an upload the end of the data connection tells the server that the file is complete, so
  // it has to come before the wait for the final reply.
  if (ok && !data.Socket.CloseGracefully()) {
    // A server that does not even end the data connection will not answer.
    FControl.Close();
    return FailSocket(data.Socket);
  }
  if (!ok)
    data.Socket.Close();
  // The reply to the broken transfer is read here, or it would be taken for the answer to the next
  // command. A 2xx is turned into 426, so that Reply() does not show success for a transfer that
  // failed on this side.
  if (!ok) {
    // The server may still answer on the control connection; a broken one
    // is found by the next command.
    if (FControl.IsOpen() && ReadReply() && FReply.Code / 100 == 2)
      FReply.Code = 426;
    return false;
  }
  if (!ReadReply())
    return false;
  if (FReply.Code / 100 != 2) {
    FailReply(QStringLiteral("Transfer failed"));
    // Replaces the kind chosen by FailReply, to set a transfer that had begun apart from a refused
    // command.
    FFailure = TFtpFailure::TransferFailed;
    return false;
  }
  return true;
}

bool TFtpSession::List(const QByteArray& command, QByteArray& out)
{
  out.clear();
  bool tooLarge = false;
  const bool ok = Retrieve(command, [&](const char* data, qint64 size) {
    tooLarge = out.size() + size > MaxListingBytes;
    if (!tooLarge)
      out.append(data, size);
    return !tooLarge;
  });
  // Retrieve has reported only that the data could not be stored; this puts the real reason in its
  // place.
  if (tooLarge)
    return Fail(TFtpFailure::Protocol, QStringLiteral("The listing is too large"));
  return ok;
}

bool TFtpSession::StoreFrom(const QByteArray& command, const TProducer& produce, const TProgress& progress)
{
  TDataConnection data;
  if (!OpenData(data, command))
    return false;
  qint64 total = 0;
  bool sendFailed = false;
  // Both a network error and a producer that gives up make produce return false; sendFailed tells
  // them apart afterwards.
  const TSink send = [&](const char* bytes, qint64 size) {
    if (!data.Socket.Write(bytes, size)) {
      sendFailed = true;
      return false;
    }
    total += size;
    if (progress)
      progress(total);
    return true;
  };
  if (!produce(send)) {
    if (sendFailed) {
      FailSocket(data.Socket);
    } else {
      FFailure = TFtpFailure::Protocol;
      FError = QStringLiteral("Could not read the data to send");
    }
    // FinishData reads a reply and may overwrite FFailure and FError, so the first cause is saved
    // and reported again after it.
    const TFtpFailure kind = FFailure;
    const QString text = FError;
    FinishData(data, false);
    return Fail(kind, text);
  }
  return FinishData(data, true);
}

// The end of the data connection marks the end of the file, so a 0 from ReadSome may also be a
// transfer cut short. Only the 2xx reply that FinishData demands makes it a success.
bool TFtpSession::Retrieve(const QByteArray& command, const TSink& sink, const TProgress& progress)
{
  TDataConnection data;
  if (!OpenData(data, command))
    return false;
  QByteArray buffer(int(DataBlock), Qt::Uninitialized);
  qint64 total = 0;
  for (;;) {
    const qint64 n = data.Socket.ReadSome(buffer.data(), buffer.size());
    if (n == 0)
      break;
    if (n < 0) {
      FailSocket(data.Socket);
      const TFtpFailure kind = FFailure;
      const QString text = FError;
      FinishData(data, false);
      return Fail(kind, text);
    }
    if (!sink(buffer.constData(), n)) {
      FinishData(data, false);
      return Fail(TFtpFailure::Protocol, QStringLiteral("Could not store the data received"));
    }
    total += n;
    if (progress)
      progress(total);
  }
  return FinishData(data, true);
}
