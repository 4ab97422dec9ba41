#include "backup/MailData.h"

#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

namespace {

QString AttachmentKey(int n)
{
  return QStringLiteral("Attachment") + QString::number(n);
}

}  // namespace

void ReadMailData(const TTaskIniReader& in, const QString& section, TMailData& data, const TTaskCipher& cipher)
{
  data.SMTP = in.String(section, QStringLiteral("SMTP"));
  data.Port = in.Bounded(section, QStringLiteral("Port"), 25, 0, 65535);
  data.Username = in.String(section, QStringLiteral("Username"));
  data.Password = in.Password(section, QStringLiteral("Password"), cipher);
  data.Sender = in.String(section, QStringLiteral("Sender"));
  data.ReplyTo = in.String(section, QStringLiteral("ReplyTo"));
  data.Recipients = in.String(section, QStringLiteral("Recipients"));
  data.Subject = in.String(section, QStringLiteral("Subject"));
  data.SecureMode = in.Enum(section, QStringLiteral("UseTLS"), TSecTransfer::stNone, TSecTransfer::stImplicit);
  data.LogMode = in.Enum(section, QStringLiteral("AttachLog"), TMailMode::mmNone, TMailMode::mmError);
  if (in.Bool(section, QStringLiteral("SendLog"), false) && data.LogMode == TMailMode::mmNone)
    data.LogMode = TMailMode::mmAlways;
  data.ZipMode = in.Enum(section, QStringLiteral("AsZip"), TZipMode::zmNo, TZipMode::zmEncrypt);
  data.CryptKey = in.Password(section, QStringLiteral("Encrypt"), cipher);
  data.Fingerprint = in.String(section, QStringLiteral("PeerFingerprint"));
  if (data.CryptKey.isEmpty() && data.ZipMode == TZipMode::zmEncrypt)
    data.ZipMode = TZipMode::zmYes;
  QStringList attachments;
  for (int n = 0; n < MaxMailAttachments; ++n) {
    const QString file = in.String(section, AttachmentKey(n));
    if (!file.isEmpty())
      attachments << (file.startsWith(u'"') ? file : ListToCommaText({file}));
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
  ini.WriteString(section, QStringLiteral("PeerFingerprint"), data.Fingerprint);
  // Entry by entry of the comma text, so that a name with a comma stays whole.
  int n = 0;
  for (const QString& file : CommaTextToList(data.Attachments))
    if (!file.isEmpty() && n < MaxMailAttachments)
      ini.WriteString(section, AttachmentKey(n++), ListToCommaText({file}));
}
