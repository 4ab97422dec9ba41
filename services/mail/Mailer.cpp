/*
 * Composes a mail as a MIME message and delivers it over one SMTP session. Send composes first and
 * connects afterwards, so an unreadable attachment ends the run before the server is contacted.
 * Failures are collected in FErrors, which also decides the result of Send, while the callbacks
 * report the stages of the run and FAborted stops the transfer. SaveToFile takes the same composed
 * message to a file without any session.
 */
#include "services/mail/Mailer.h"

#include "foundation/InitProg.h"
#include "foundation/TlsFiles.h"
#include "platform/net/MimeMessage.h"
#include "platform/net/SmtpSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

QByteArray CharsetType(const char* type, TContentType content)
{
  return QByteArray(type) + (content == TContentType::ctUtf8 ? "; charset=utf-8" : "; charset=iso-8859-1");
}

// Must choose the encoding by the same test as CharsetType, or the receiver would decode the text
// with the wrong character set. With Latin-1 characters outside that set are lost.
QByteArray Encoded(const QStringList& lines, TContentType content)
{
  const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  return content == TContentType::ctUtf8 ? text.toUtf8() : text.toLatin1();
}

QList<TMailAddress> Addresses(const QList<TMailAddressItem>& items)
{
  QList<TMailAddress> out;
  for (const TMailAddressItem& i : items)
    out += TMailAddress{i.Name, i.Address};
  return out;
}

// "name|type": the content type of the attachment.
QByteArray AttachmentType(const QString& fileName, const QString& type)
{
  // Without a type the file name decides. "text/csv" is used as it is, and a bare "pdf" becomes
  // "application/pdf". Line breaks are taken out because they would break up the header line.
  if (type.isEmpty())
    return MimeTypeOfFile(fileName);
  if (type.contains(u'/'))
    return WithoutLineBreaks(type).toLatin1();
  return "application/" + WithoutLineBreaks(type).toLatin1();
}

TSmtpTls SessionTls(TSecTransfer mode)
{
  switch (mode) {
  case TSecTransfer::stExplicit: return TSmtpTls::IfAvailable;
  case TSecTransfer::stRequired: return TSmtpTls::Required;
  case TSecTransfer::stImplicit: return TSmtpTls::Implicit;
  case TSecTransfer::stNone: break;
  }
  return TSmtpTls::None;
}

// The boundary must not occur inside any part, or the receiver would split the mail there; 128
// random bits make that practically impossible.
QByteArray Boundary()
{
  return "=_tn_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
         QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

}  // namespace

TmMailer::TmMailer() : TmMailer(QString(), QString(), QString(), QString(), QString()) {}

TmMailer::TmMailer(const QString& path, const QString& root, const QString& cert, const QString& key,
                   const QString& pwd)
    : FKeyPassword(pwd)
{
  Logname = GetProgramTempDir() + QStringLiteral("SmtpLog.txt");
  // The names are appended to path directly, so path must be empty or end with a separator. A file
  // that does not exist counts as not given.
  auto existing = [&](const QString& name) {
    return !name.isEmpty() && QFileInfo::exists(path + name) ? path + name : QString();
  };
  FRootFile = existing(root);
  FCertFile = existing(cert);
  FKeyFile = existing(key);
  // A certificate is of no use without its key, so both are dropped when either is missing.
  if (FCertFile.isEmpty() || FKeyFile.isEmpty())
    FCertFile = FKeyFile = QString();
}

TmMailer::TmMailer(const TTlsFiles& files)
    : TmMailer(QString(), files.RootCertFile, files.CertFile, files.KeyFile, files.KeyPassword)
{
}

std::unique_ptr<TmMailer> MakeProgramMailer()
{
  auto mailer = std::make_unique<TmMailer>(FindTlsFiles());
  mailer->ContentType = TContentType::ctUtf8;
  return mailer;
}

void TmMailer::AddExtraHeader(const QString& fId, const QString& fContents)
{
  // Header names are compared without regard to case, so setting "reply-to" after "Reply-To"
  // replaces the value and the header is not sent twice.
  for (auto& header : FExtraHeaders) {
    if (header.first.compare(fId, Qt::CaseInsensitive) == 0) {
      header.second = fContents;
      return;
    }
  }
  FExtraHeaders += {fId, fContents};
}

TMailAddressItem ParseMailAddress(const QString& item)
{
  const QString t = item.trimmed();
  // Splits at the last "<", so that one in the display name does no harm: "Jo <a@b>" gives the
  // name "Jo" and the address "a@b". Text without closing brackets at its end is taken as the
  // address as a whole.
  const qsizetype open = t.lastIndexOf(u'<');
  if (open < 0 || !t.endsWith(u'>'))
    return {QString(), t};
  return {UnquoteMailItem(t.left(open)), t.mid(open + 1, t.size() - open - 2).trimmed()};
}

void TmMailer::SetRecipients(const QString& commaList)
{
  Recipients.clear();
  // Items without an address, such as "<>", are dropped.
  for (const QString& item : SplitMailList(commaList))
    if (const TMailAddressItem a = ParseMailAddress(item); !a.Address.isEmpty())
      Recipients += a;
}

void TmMailer::AddError(TSendErrorType type, const QString& text)
{
  FErrors += TSendError{type, text};
}

QByteArray TmMailer::Compose(QString& error)
{
  TMimeMessage m;
  m.From = {From.Name, From.Address};
  m.To = Addresses(Recipients);
  // BCCList is not passed to the message, since its headers would show those addresses to
  // everyone; Send hands them only to the session.
  m.Cc = Addresses(CCList);
  m.Subject = Subject;
  m.Priority = int(Priority) + 1;
  for (const auto& [name, value] : FExtraHeaders)
    m.ExtraHeaders += {name.toLatin1(), value};
  if (ContentType == TContentType::ctHtml) {
    if (!Body.isEmpty())
      m.Texts += TMimeText{CharsetType("text/plain", ContentType), Encoded(Body, ContentType)};
    m.Texts += TMimeText{CharsetType("text/html", ContentType), Encoded(HTMLBody, ContentType)};
  } else {
    m.Texts += TMimeText{CharsetType("text/plain", ContentType), Encoded(Body, ContentType)};
  }
  for (const QString& entry : Attachments) {
    const qsizetype bar = entry.indexOf(u'|');
    const QString fileName = bar < 0 ? entry : entry.left(bar);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
      // Callers recognise a failure by the error text, not by the empty result.
      error = QStringLiteral("Cannot read the attachment %1: %2").arg(fileName, file.errorString());
      return {};
    }
    m.Attachments += TMimeAttachment{QFileInfo(fileName).fileName(),
                                     AttachmentType(fileName, bar < 0 ? QString() : entry.mid(bar + 1)),
                                     file.readAll()};
  }
  return ComposeMime(m, Boundary());
}

bool TmMailer::SaveToFile(const QString& filename)
{
  QString error;
  const QByteArray message = Compose(error);
  if (!error.isEmpty())
    return false;
  // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
  // file as it was.
  QSaveFile file(filename);
  return file.open(QIODevice::WriteOnly) && file.write(message) == message.size() && file.commit();
}

void TmMailer::WriteLog(char direction, const QByteArray& line)
{
  if (!WriteLogFile || Logname.isEmpty())
    return;
  QFile log(Logname);
  // Has to be asked before the file is opened, because opening creates it. The permissions are set
  // just once, on a new file.
  const bool created = !log.exists();
  if (created)
    QDir().mkpath(QFileInfo(Logname).path());
  if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
    return;
  // The conversation names servers and addresses: for the user only.
  if (created)
    log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
  const char* what = direction == '>' ? "Sent" : direction == '<' ? "Recv" : "Error";
  log.write(stamp + ' ' + what + ": " + line + "\r\n");
}

bool TmMailer::Send()
{
  FErrors.clear();
  FAborted = false;
  FDelivered = false;
  QString error;
  const QByteArray message = Compose(error);
  if (!error.isEmpty()) {
    AddError(TSendErrorType::seUnknown, error);
    return false;
  }
  TSmtpSettings settings;
  settings.Host = Host;
  settings.Port = Port;
  settings.HeloName = HeloName;
  settings.User = UserId;
  settings.Password = Password;
  settings.Tls = SessionTls(SecureTransfer);
  settings.TimeoutMs = TimeoutMs;
  settings.TlsOptions.CaFile = FRootFile;
  settings.TlsOptions.CertFile = FCertFile;
  settings.TlsOptions.KeyFile = FKeyFile;
  QString keyPassword = FKeyPassword;
  // The key password is asked for only when a client certificate is in use; the callback starts
  // from the password given to the constructor and may change it.
  if (!FCertFile.isEmpty() && OnSSLPassword)
    OnSSLPassword(keyPassword);
  settings.TlsOptions.KeyPassword = keyPassword.toUtf8();
  settings.TlsOptions.Pins = FPins;

  TSmtpSession session;
  session.SetLog([this](char direction, const QByteArray& line) { WriteLog(direction, line); });
  if (!session.Open(settings)) {
    // A failed TLS setup gets an error type of its own. On this way out neither OnConnected nor
    // OnDisconnected is called, so the two stay paired.
    AddError(session.TlsFailed() ? TSendErrorType::seNoSecure : TSendErrorType::seSmtp, session.LastError());
    session.Quit();
    return false;
  }
  if (OnConnected)
    OnConnected(*this);
  QStringList recipients;
  // These are the addresses the server is told to deliver to, separate from the headers, and the
  // one place where the BCC recipients come in.
  for (const auto* list : {&Recipients, &CCList, &BCCList})
    for (const TMailAddressItem& r : *list)
      if (!r.Address.trimmed().isEmpty())
        recipients += r.Address.trimmed();
  if (OnBeginSend)
    OnBeginSend(*this, TWorkMode::wmWrite, message.size());
  QStringList refused;
  const bool sent = session.Send(From.Address, recipients, message, ContinueOnFailedRecipient, refused,
                                 [this](qint64 done) {
                                   if (OnSending)
                                     OnSending(*this, TWorkMode::wmWrite, done);
                                   // Returning false asks the session to stop. FAborted is cleared
                                   // at the start of Send, so an abort only counts once the run
                                   // has begun.
                                   return !FAborted;
                                 });
  // A mail that some recipients refused can still have been delivered: FDelivered is then true
  // although Send returns false because of the errors added next.
  FDelivered = sent;
  for (const QString& r : refused)
    AddError(TSendErrorType::seFailedRecipient, r);
  // The session's own error is added only when no refused recipient already explains the failure.
  if (!sent && refused.isEmpty())
    AddError(TSendErrorType::seSmtp, session.LastError());
  if (OnEndSend)
    OnEndSend(*this, TWorkMode::wmWrite);
  session.Quit();
  if (OnDisconnected)
    OnDisconnected(*this);
  return FErrors.isEmpty();
}
