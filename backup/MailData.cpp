#include "backup/MailData.h"

#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Translation.h"

namespace {

QString ReadPassword(const TTaskIniReader& in, const QString& section, const QString& key, const TTaskCipher& cipher)
{
  QString password;
  if (!cipher.TryDecryptPassword(section + u'/' + key, in.String(section, key), &password))
    in.Warn(section, key, _("the password cannot be deciphered; it is asked for when needed"));
  return password;
}

template <typename E>
E EnumIn(int value, E last, E def)
{
  return (value >= 0 && value <= int(last)) ? static_cast<E>(value) : def;
}

QString AttachmentKey(int n)
{
  return QStringLiteral("Attachment") + QString::number(n);
}

}  // namespace

void ResetMailData(TMailData& data)
{
  data = TMailData();
}

void ReadMailData(const TTaskIniReader& in, const QString& section, TMailData& data, const TTaskCipher& cipher)
{
  data.SMTP = in.String(section, QStringLiteral("SMTP"));
  data.Port = in.Integer(section, QStringLiteral("Port"), 25);
  data.Username = in.String(section, QStringLiteral("Username"));
  data.Password = ReadPassword(in, section, QStringLiteral("Password"), cipher);
  data.Sender = in.String(section, QStringLiteral("Sender"));
  data.ReplyTo = in.String(section, QStringLiteral("ReplyTo"));
  data.Recipients = in.String(section, QStringLiteral("Recipients"));
  data.Subject = in.String(section, QStringLiteral("Subject"));
  data.SecureMode = EnumIn(in.Integer(section, QStringLiteral("UseTLS"), 0), TSecTransfer::stImplicit, TSecTransfer::stNone);
  data.LogMode = EnumIn(in.Integer(section, QStringLiteral("AttachLog"), 0), TMailMode::mmError, TMailMode::mmNone);
  if (in.Bool(section, QStringLiteral("SendLog"), false) && data.LogMode == TMailMode::mmNone)
    data.LogMode = TMailMode::mmAlways;
  data.ZipMode = EnumIn(in.Integer(section, QStringLiteral("AsZip"), 0), TZipMode::zmEncrypt, TZipMode::zmNo);
  data.CryptKey = ReadPassword(in, section, QStringLiteral("Encrypt"), cipher);
  if (data.CryptKey.isEmpty() && data.ZipMode == TZipMode::zmEncrypt)
    data.ZipMode = TZipMode::zmYes;
  QStringList attachments;
  for (int n = 0; n < MaxMailAttachments; ++n) {
    const QString file = in.String(section, AttachmentKey(n));
    if (!file.isEmpty())
      attachments << file;
  }
  data.Attachments = attachments.join(u',');
}

void WriteMailData(TMemIniFile& ini, const QString& section, const TMailData& data, const TTaskCipher& cipher)
{
  ini.EraseSection(section);
  ini.WriteString(section, QStringLiteral("SMTP"), data.SMTP);
  ini.WriteInteger(section, QStringLiteral("Port"), data.Port);
  ini.WriteString(section, QStringLiteral("Username"), data.Username);
  ini.WriteString(section, QStringLiteral("Password"), cipher.EncryptPassword(section + QStringLiteral("/Password"), data.Password));
  ini.WriteString(section, QStringLiteral("Sender"), data.Sender);
  ini.WriteString(section, QStringLiteral("ReplyTo"), data.ReplyTo);
  ini.WriteString(section, QStringLiteral("Recipients"), data.Recipients);
  ini.WriteString(section, QStringLiteral("Subject"), data.Subject);
  ini.WriteInteger(section, QStringLiteral("UseTLS"), int(data.SecureMode));
  ini.WriteInteger(section, QStringLiteral("AttachLog"), int(data.LogMode));
  ini.WriteInteger(section, QStringLiteral("AsZip"), int(data.ZipMode));
  ini.WriteString(section, QStringLiteral("Encrypt"), cipher.EncryptPassword(section + QStringLiteral("/Encrypt"), data.CryptKey));
  int n = 0;
  for (const QString& file : data.Attachments.split(u',', Qt::SkipEmptyParts))
    if (n < MaxMailAttachments)
      ini.WriteString(section, AttachmentKey(n++), file);
}
