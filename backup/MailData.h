#pragma once
// The report-mail settings of a task and their section "Mail" in task files.
// The mailer and the dialog are built elsewhere; this is the record and its
// stored form.

#include "services/mail/MailTypes.h"

#include <QString>

class TMemIniFile;
class TTaskIniReader;
class TTaskCipher;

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
  bool operator==(const TMailData&) const = default;
};

inline const QString MailSection = QStringLiteral("Mail");

void ResetMailData(TMailData& data);
// Values that are not of their kind are noted in reader.
void ReadMailData(const TTaskIniReader& reader, const QString& section, TMailData& data, const TTaskCipher& cipher);
// Erases the section first; the old key "SendLog" is not written.
void WriteMailData(TMemIniFile& ini, const QString& section, const TMailData& data, const TTaskCipher& cipher);
