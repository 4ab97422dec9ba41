#pragma once
// TmMailer: the suite's mail component. It composes one message (plain
// text, HTML or both, attachments, extra headers) and delivers it to one
// SMTP server with optional TLS and login; failures end in ErrorList,
// never in exceptions.
//
// TLS always checks the server's certificate and host name against the
// system's roots and the suite's root file (TlsFiles.h), unless the
// certificate is pinned by its SHA-256 digest; the client certificate and
// key are used when both files exist.

#include "services/mail/MailTypes.h"

#include <QString>
#include <QStringList>
#include <QList>

#include <functional>
#include <memory>

struct TTlsFiles;

enum class TContentType { ctAscii, ctHtml, ctUtf8 };
enum class TSendErrorType { seUnknown, seSmtp, seFailedRecipient, seNoSecure };
enum class TMailPriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

struct TSendError {
  TSendErrorType ErrType = TSendErrorType::seUnknown;
  QString ErrMsg;
};
using TSendErrors = QList<TSendError>;

struct TMailAddressItem {
  QString Name;
  QString Address;
};

// Work modes of the transfer events.
enum class TWorkMode { wmRead, wmWrite };

class TmMailer {
public:
  using TBeginSend = std::function<void(TmMailer& sender, TWorkMode mode, qint64 countMax)>;
  using TSending = std::function<void(TmMailer& sender, TWorkMode mode, qint64 count)>;
  using TEndSend = std::function<void(TmMailer& sender, TWorkMode mode)>;
  using TNotify = std::function<void(TmMailer& sender)>;
  using TGetPassword = std::function<void(QString& password)>;

  // No TLS files: TLS checks the server against the system's roots only.
  TmMailer();
  // path: folder of the TLS files, with "/"; root, cert, key their names;
  // pwd the password of the key file.
  TmMailer(const QString& path, const QString& root, const QString& cert, const QString& key, const QString& pwd);
  // The suite's TLS files (FindTlsFiles).
  explicit TmMailer(const TTlsFiles& files);

  QStringList Body;
  QStringList HTMLBody;
  // One entry per file: a file name, optionally "|" and a type.
  QStringList Attachments;
  QString Host;
  quint16 Port = 25;
  QString UserId;
  QString Password;
  QString HeloName = QStringLiteral("Test");
  TMailPriority Priority = TMailPriority::mpNormal;
  TMailAddressItem From;
  QList<TMailAddressItem> Recipients;
  QList<TMailAddressItem> CCList;
  QList<TMailAddressItem> BCCList;
  QString Subject;
  TContentType ContentType = TContentType::ctAscii;
  TSecTransfer SecureTransfer = TSecTransfer::stNone;
  bool ContinueOnFailedRecipient = false;
  QString Logname;  // default: "SmtpLog.txt" in the program's private temporary folder
  bool WriteLogFile = false;
  int TimeoutMs = 30000;

  TNotify OnConnected;
  TNotify OnDisconnected;
  TBeginSend OnBeginSend;
  TSending OnSending;
  TEndSend OnEndSend;
  TGetPassword OnSSLPassword;

  const TSendErrors& ErrorList() const { return FErrors; }
  // The server took the message for at least one recipient in the last
  // Send (the others, refused, are in ErrorList).
  bool Delivered() const { return FDelivered; }
  // SHA-256 pins of accepted server certificates (see TTlsOptions).
  void SetCertificatePins(const QList<QByteArray>& pins) { FPins = pins; }

  void ClearBody() { Body.clear(); }
  void AddToBody(const QString& text) { Body += text; }
  void ClearExtraHeaders() { FExtraHeaders.clear(); }
  // Replaces a header of that name.
  void AddExtraHeader(const QString& fId, const QString& fContents);
  // Recipients from a recipient list (MailTypes.h): a display name goes
  // into the header, the bare address into the envelope.
  void SetRecipients(const QString& commaList);

  // The composed message in mail format; false on any error.
  bool SaveToFile(const QString& filename);
  // Composes and delivers; true when ErrorList is empty afterwards.
  bool Send();
  // Stops a delivery in progress at its next progress event (called from
  // OnSending, for example by a Cancel button); the server gets no message.
  void Abort() { FAborted = true; }

private:
  QByteArray Compose(QString& error);
  void AddError(TSendErrorType type, const QString& text);
  void WriteLog(char direction, const QByteArray& line);

  QString FRootFile;
  QString FCertFile;
  QString FKeyFile;
  QString FKeyPassword;
  QList<QByteArray> FPins;
  QList<QPair<QString, QString>> FExtraHeaders;
  TSendErrors FErrors;
  bool FAborted = false;
  bool FDelivered = false;
};

// One recipient item: "Name <address>", "\"Name\" <address>", "<address>"
// or a bare address.
TMailAddressItem ParseMailAddress(const QString& item);

// The mailer of the suite's programs: its TLS files, UTF-8 text.
std::unique_ptr<TmMailer> MakeProgramMailer();
