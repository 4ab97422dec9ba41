#pragma once
// The mail settings of a task (TMailData) and what the mail dialog does
// with them apart from its window: the recipient list with its marks, the
// input check, the test mail and the histories of the dialog's boxes in the
// program's settings file. The task-file section "Mail" is read and written
// by the backup engine (backup/MailData.h).
//
// Passwords live here only in memory: the histories hold server names,
// user names, subjects and addresses, never a password.

#include "services/mail/MailTypes.h"

#include <QList>
#include <QString>

class TmMailer;
class TMemIniFile;
struct TMailAddressItem;

// When a mail is sent or a log attached: never, always, only on errors.
enum class TMailMode { mmNone, mmAlways, mmError };
// How the attached log is packed.
enum class TZipMode { zmNo, zmYes, zmEncrypt };

inline constexpr int MaxMailAttachments = 10;

struct TMailData {
  QString SMTP;
  QString Username;
  QString Password;     // in clear in memory, enciphered in files
  QString Sender;       // an address, or a display name without "@"
  QString ReplyTo;
  QString Recipients;   // comma list; "#" before an entry: only on errors, "*": off
  QString Subject;      // empty: the built-in subject
  QString Attachments;  // comma text, at most 10 entries
  QString CryptKey;     // password of the encrypted zip of the log
  int Port = 25;
  TSecTransfer SecureMode = TSecTransfer::stNone;
  TMailMode LogMode = TMailMode::mmNone;
  TZipMode ZipMode = TZipMode::zmNo;
  QString Fingerprint;  // SHA-256 of the server's certificate; empty: the chain is checked
  bool operator==(const TMailData&) const = default;
};

void ResetMailData(TMailData& data);

// ---- recipients

// An entry of the recipient list: ticked (always), grey (only after
// errors, "#") or not ticked (switched off, "*").
enum class TRecipientState { rsOn, rsOnError, rsOff };
struct TRecipientEntry {
  QString Address;
  TRecipientState State = TRecipientState::rsOn;
  bool operator==(const TRecipientEntry&) const = default;
};
QList<TRecipientEntry> ParseRecipients(const QString& recipients);
QString JoinRecipients(const QList<TRecipientEntry>& entries);

// ---- sender

// The sender of a mail: "Tarnwick" with the sender's address, or the
// sender text as display name with the reply-to address.
TMailAddressItem MailSenderAddress(const QString& sender, const QString& replyTo);
// The mailer aimed at the settings' server with their login and TLS, to
// recipients (a comma list), with the sender, extra headers ("User-Agent",
// "Sender", "Reply-To") and greeting name every mail of the suite has, and
// no attachments yet. Priority and the connection log are the caller's.
void AimMailer(TmMailer& mailer, const TMailData& data, const QString& recipients);

// ---- input check

enum class TMailInputField { None, Server, User, Recipients, ReplyTo };
struct TMailInputError {
  TMailInputField Field = TMailInputField::None;
  QString Text;  // translated
};
// The first failure of: server, user name, at least one recipient, a
// sender or reply-to address with "@".
TMailInputError CheckMailInput(const TMailData& data, int recipientCount);

// ---- test mail

// The mailer filled for a test mail to every listed recipient, whatever
// its mark; logs to logName.
void PrepareTestMail(TmMailer& mailer, const TMailData& data, const QList<TRecipientEntry>& recipients,
                     const QString& logName);
// The text of the delivery window: the recipients on success, else the
// server and each error. Success tells which.
struct TTestMailOutcome {
  bool Success = false;
  QString Text;
};
TTestMailOutcome TestMailOutcome(const TmMailer& mailer, bool sent, const TMailData& data);

// ---- histories of the dialog in the program's settings file

inline const QString MailAddressSection = QStringLiteral("MailTo");
inline const QString MailAddressPrefix = QStringLiteral("Address");
inline constexpr int MailAddressCount = 50;
inline constexpr int MailComboHistoryCount = 15;
