/*
 * Delivers mail over one SMTP connection, as a strict dialogue in which each command waits for its
 * reply. Open connects, sets up TLS as asked, greets and logs in; Send can then run once per
 * message, and Quit ends the session. Command and ReadReply carry the dialogue and leave the last
 * code and text in FCode and FReply, which the next command overwrites, so a caller must use them
 * at once. Fail records the error and closes the socket, so an open socket after a failed command
 * means that the server answered, but with another code.
 */
#include "platform/net/SmtpSession.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace {

QByteArray ReplyText(const QList<QByteArray>& reply)
{
  QByteArray text = reply.join(' ');
  QByteArray out;
  // The cast keeps UTF-8 bytes of 128 and above; as a signed char they would be negative and be
  // dropped along with the control characters.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32)
      out += c;
  return out;
}

// Brings each line to a CR LF ending, doubles a leading dot and adds the closing dot line. "a\n.b"
// becomes "a", "..b" and "." on lines of their own; without the doubling, a message line holding a
// single dot would end the data early.
QByteArray DotStuffed(const QByteArray& message)
{
  QByteArray out;
  out.reserve(message.size() + message.size() / 50 + 5);
  qsizetype pos = 0;
  while (pos < message.size()) {
    // A last line without a line break still gets one, because the closing dot must stand at the
    // start of a line. An empty message gives the dot line alone.
    qsizetype end = message.indexOf('\n', pos);
    if (end < 0)
      end = message.size();
    QByteArray line = message.mid(pos, end - pos);
    if (line.endsWith('\r'))
      line.chop(1);
    if (line.startsWith('.'))
      out += '.';
    out += line + "\r\n";
    pos = end + 1;
  }
  out += ".\r\n";
  return out;
}

QByteArray Envelope(const QString& address)
{
  QByteArray a = address.trimmed().toUtf8();
  // A line break left in the address would end the command early, and the server would read the
  // rest as a further command. An empty address gives "<>", the null sender of SMTP.
  a.replace('\r', QByteArray()).replace('\n', QByteArray()).replace('<', QByteArray()).replace('>', QByteArray());
  return '<' + a + '>';
}

}  // namespace

void TSmtpSession::Log(char direction, const QByteArray& line)
{
  // Calling an empty std::function throws, and setting a log is optional.
  if (FLog)
    FLog(direction, line);
}

bool TSmtpSession::Fail(const QString& text)
{
  FError = text;
  Log('!', text.toUtf8());
  FSocket.Close();
  return false;
}

bool TSmtpSession::ReadReply()
{
  // Collects a reply of one or more lines: "250-SIZE" adds "SIZE" and reads on, while "250 OK" or
  // a bare "250" ends it. FCode is left with the code of the last line.
  FReply.clear();
  for (;;) {
    QByteArray line;
    if (!FSocket.ReadLine(line))
      return Fail(FSocket.LastError());
    Log('<', line);
    if (line.size() < 3)
      return Fail(QStringLiteral("Invalid reply from the server: ") + QString::fromUtf8(line));
    bool ok = false;
    FCode = line.left(3).toInt(&ok);
    if (!ok)
      return Fail(QStringLiteral("Invalid reply from the server: ") + QString::fromUtf8(line));
    FReply += line.mid(4);
    if (line.size() == 3 || line[3] != '-')
      return true;
  }
}

// Sends one line and reads the reply, which must have the class of expect
// (2 for 2xx, 3 for 3xx) or the code itself.
bool TSmtpSession::Command(const QByteArray& line, int expect, bool secret)
{
  Log('>', secret ? QByteArrayLiteral("****") : line);
  if (!FSocket.Write(line + "\r\n"))
    return Fail(FSocket.LastError());
  if (!ReadReply())
    return false;
  // A wrong code returns false but leaves the socket open and FError untouched, so the caller can
  // word the error or carry on.
  return expect < 10 ? FCode / 100 == expect : FCode == expect;
}

bool TSmtpSession::Ehlo()
{
  const QByteArray name = FSettings.HeloName.isEmpty() ? QByteArrayLiteral("localhost") : FSettings.HeloName.toUtf8();
  // A server that refuses EHLO gets the older HELO, which announces no extensions. Such a session
  // can neither start TLS by command nor find a login method.
  if (!Command("EHLO " + name, 2)) {
    if (!FSocket.IsOpen() || !Command("HELO " + name, 2))
      return Fail(QStringLiteral("Greeting refused: ") + QString::fromUtf8(ReplyText(FReply)));
    FExtensions.clear();
    return true;
  }
  // The first line of the reply is the server's greeting, not an extension. The upper case lets
  // later comparisons be exact.
  FExtensions = FReply.mid(1);
  for (QByteArray& e : FExtensions)
    e = e.toUpper();
  return true;
}

bool TSmtpSession::FailTls(const QString& text)
{
  FTlsFailed = true;
  return Fail(text);
}

bool TSmtpSession::StartTls()
{
  if (!Command("STARTTLS", 220))
    return FailTls(QStringLiteral("STARTTLS refused: ") + QString::fromUtf8(ReplyText(FReply)));
  if (!FSocket.StartTls(FSettings.TlsOptions))
    return FailTls(FSocket.LastError());
  // What the server announced before TLS no longer counts, so the greeting is repeated and
  // FExtensions is filled anew; many servers offer AUTH only now.
  return Ehlo();
}

bool TSmtpSession::LoginExchange(const QByteArray& mechanism)
{
  const QByteArray user = FSettings.User.toUtf8();
  const QByteArray password = FSettings.Password.toUtf8();
  // PLAIN sends an empty identity, the user and the password, separated by zero bytes: user "a"
  // with password "b" gives "AGEAYg==".
  if (mechanism == "PLAIN")
    return Command("AUTH PLAIN " + (QByteArray(1, '\0') + user + '\0' + password).toBase64(), 235, true);
  if (!Command("AUTH " + mechanism, 334))
    return false;
  // LOGIN is asked in two steps: the server answers the user name with another 334 and only the
  // password with 235.
  if (mechanism == "LOGIN")
    return Command(user.toBase64(), 334, true) && Command(password.toBase64(), 235, true);
  // The CRAM methods answer the challenge with an HMAC keyed by the password, so the password
  // itself is not sent. The challenge is still in FReply from the AUTH command above.
  const QByteArray challenge = QByteArray::fromBase64(FReply.value(0));
  const auto algorithm = mechanism == "CRAM-MD5" ? QCryptographicHash::Md5 : QCryptographicHash::Sha1;
  const QByteArray digest = QMessageAuthenticationCode::hash(challenge, password, algorithm).toHex();
  return Command((user + ' ' + digest).toBase64(), 235, true);
}

bool TSmtpSession::Login()
{
  QList<QByteArray> offered;
  // Both spellings of the announcement are five characters long, so "AUTH LOGIN PLAIN" and
  // "AUTH=LOGIN PLAIN" both yield "LOGIN" and "PLAIN".
  for (const QByteArray& e : FExtensions)
    if (e.startsWith("AUTH ") || e.startsWith("AUTH="))
      offered += e.mid(5).split(' ');
  // The order of this list decides, not the server's. Only the first method offered is tried; when
  // it fails, the others are not attempted.
  for (const char* mechanism : {"LOGIN", "PLAIN", "CRAM-MD5", "CRAM-SHA1"}) {
    if (!offered.contains(mechanism))
      continue;
    if (LoginExchange(mechanism))
      return true;
    // A socket still open means that the server turned the login down; a connection lost midway
    // does not count as refused.
    if (FSocket.IsOpen())
      FLoginRefused = true;
    return Fail(QStringLiteral("Authentication Failed"));
  }
  return Fail(QStringLiteral("The server offers no login method of this program"));
}

bool TSmtpSession::Open(const TSmtpSettings& settings)
{
  FSettings = settings;
  FError.clear();
  FLoginRefused = false;
  FTlsFailed = false;
  if (!FSocket.Connect(settings.Host, settings.Port, settings.TimeoutMs))
    return Fail(FSocket.LastError());
  // With implicit TLS the handshake comes before the server's greeting, so it must precede the
  // first ReadReply.
  if (settings.Tls == TSmtpTls::Implicit && !FSocket.StartTls(settings.TlsOptions))
    return FailTls(FSocket.LastError());
  if (!ReadReply())
    return false;
  if (FCode != 220)
    return Fail(QStringLiteral("Connection refused: ") + QString::fromUtf8(ReplyText(FReply)));
  if (!Ehlo())
    return false;
  const bool offersTls = FExtensions.contains("STARTTLS");
  if (settings.Tls == TSmtpTls::Required && !offersTls)
    return FailTls(QStringLiteral("The server offers no STARTTLS"));
  // IfAvailable tolerates a server without STARTTLS, but once it is offered, a failed handshake
  // ends the session instead of going on in clear.
  if ((settings.Tls == TSmtpTls::Required || settings.Tls == TSmtpTls::IfAvailable) && offersTls && !StartTls())
    return false;
  if (settings.User.isEmpty() || settings.Password.isEmpty())
    return true;
  // TLS was asked for: the password never goes in clear.
  if (settings.Tls != TSmtpTls::None && !FSocket.IsTls())
    return FailTls(QStringLiteral("The server offers no TLS: the login is not sent unencrypted"));
  return Login();
}

bool TSmtpSession::Send(const QString& from, const QStringList& recipients, const QByteArray& message,
                        bool continueOnRefused, QStringList& refused, const TProgress& progress)
{
  if (!FSocket.IsOpen())
    return Fail(QStringLiteral("Not connected"));
  if (!Command("MAIL FROM:" + Envelope(from), 2))
    return Fail(QStringLiteral("Sender refused: ") + QString::fromUtf8(ReplyText(FReply)));
  int accepted = 0;
  for (const QString& r : recipients) {
    if (Command("RCPT TO:" + Envelope(r), 2)) {
      ++accepted;
      continue;
    }
    // A lost connection is no refusal of this address: the error set by Command stands and the
    // address is not added to refused, a list that Send only appends to.
    if (!FSocket.IsOpen())
      return false;
    refused += r.trimmed().isEmpty() ? QString::fromUtf8(ReplyText(FReply)) : r.trimmed();
    if (!continueOnRefused) {
      Command("RSET", 2);
      FError = QStringLiteral("Recipient refused: ") + QString::fromUtf8(ReplyText(FReply));
      return false;
    }
  }
  if (accepted == 0) {
    // RSET drops the sender already given, and FError is set without Fail, so that the connection
    // can serve another Send.
    Command("RSET", 2);
    FError = QStringLiteral("No recipient accepted");
    return false;
  }
  if (!Command("DATA", 354))
    return Fail(QStringLiteral("DATA refused: ") + QString::fromUtf8(ReplyText(FReply)));
  Log('>', QByteArrayLiteral("(message of ") + QByteArray::number(message.size()) + " bytes)");
  const QByteArray data = DotStuffed(message);
  constexpr qsizetype Chunk = 64 * 1024;
  for (qsizetype pos = 0; pos < data.size(); pos += Chunk) {
    if (!FSocket.Write(data.mid(pos, Chunk)))
      return Fail(FSocket.LastError());
    // The position counts the stuffed data, which can be longer than the message, hence the cap:
    // for 100000 bytes the reports are 65536 and then 100000.
    if (progress && !progress(std::min<qint64>(qint64(pos + Chunk), qint64(message.size())))) {
      FSocket.Close();
      return Fail(QStringLiteral("Mail delivery was cancelled"));
    }
  }
  if (!ReadReply())
    return false;
  if (FCode / 100 != 2)
    return Fail(QStringLiteral("Message refused: ") + QString::fromUtf8(ReplyText(FReply)));
  return true;
}

void TSmtpSession::Quit()
{
  if (FSocket.IsOpen())
    Command("QUIT", 221);
  FSocket.Close();
}
