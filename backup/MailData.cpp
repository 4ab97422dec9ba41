/*
 * Translates a TMailData record to and from the keys of one task-file section. A single static
 * table of rows pairs the keys with the members they fill, and reading and writing both walk it,
 * so a row added there serves both directions. The log mode and the attachment list do not fit a
 * plain row and go through pairs of custom functions. The caller's cipher is handed to the row
 * source and the row sink. After a read, the zip mode is adjusted to the key that came with it.
 */
#include "backup/MailData.h"

#include "backup/TaskIniReader.h"
#include "backup/TaskRowSource.h"
#include "backup/TaskSecrets.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

namespace {

QString AttachmentKey(int n)
{
  return QStringLiteral("Attachment") + QString::number(n);
}

namespace R = SettingRows;
using M = TMailData;
using TRow = TSettingRow<M, TTaskRowSource, TTaskRowSink>;

// An older file's "SendLog" attaches the log always.
void ReadLogMode(const TTaskRowSource& in, const TRowPlace& at, M& data)
{
  data.LogMode = static_cast<TMailMode>(in.InRange(at.Section, at.Key, int(TMailMode::mmNone), 0, int(TMailMode::mmError)));
  // The flag counts only while LogMode is still mmNone after the line above, so a file that holds
  // both keys keeps the mode its newer key gives.
  if (in.Flag(at.Section, QStringLiteral("SendLog"), false) && data.LogMode == TMailMode::mmNone)
    data.LogMode = TMailMode::mmAlways;
}

void WriteLogMode(const TTaskRowSink& out, const TRowPlace& at, const M& data)
{
  out.Number(at.Section, at.Key, int(data.LogMode));
}

// Up to MaxMailAttachments keys "Attachment0" ..., entry by entry of the
// comma text, so that a name with a comma stays whole.
void ReadAttachments(const TTaskRowSource& in, const TRowPlace& at, M& data)
{
  QStringList attachments;
  // An empty key is skipped and does not end the loop, so entries after a hole in the numbers are
  // still found.
  for (int n = 0; n < MaxMailAttachments; ++n) {
    const QString file = in.Text(at.Section, AttachmentKey(n), QString());
    if (!file.isEmpty())
      attachments << (file.startsWith(u'"') ? file : ListToCommaText({file}));
  }
  data.Attachments = attachments.join(u',');
}

void WriteAttachments(const TTaskRowSink& out, const TRowPlace& at, const M& data)
{
  // n advances only when an entry is written: "x", "", "y" become Attachment0 and Attachment1.
  // Entries beyond MaxMailAttachments are dropped.
  int n = 0;
  for (const QString& file : CommaTextToList(data.Attachments))
    if (!file.isEmpty() && n < MaxMailAttachments)
      out.Text(at.Section, AttachmentKey(n++), ListToCommaText({file}));
}

// The keys of the mail section in the order they are written.
const std::vector<TRow>& MailRows()
{
  static const std::vector<TRow> rows{
      R::Text<TRow>(QStringLiteral("SMTP"), &M::SMTP),
      R::Clamped<TRow, &M::Port>(QStringLiteral("Port"), 25, 0, 65535),
      R::Text<TRow>(QStringLiteral("Username"), &M::Username),
      R::Password<TRow>(QStringLiteral("Password"), &M::Password),
      R::Text<TRow>(QStringLiteral("Sender"), &M::Sender),
      R::Text<TRow>(QStringLiteral("ReplyTo"), &M::ReplyTo),
      R::Text<TRow>(QStringLiteral("Recipients"), &M::Recipients),
      R::Text<TRow>(QStringLiteral("Subject"), &M::Subject),
      R::InRange<TRow, &M::SecureMode>(QStringLiteral("UseTLS"), TSecTransfer::stNone, TSecTransfer::stNone,
                                       TSecTransfer::stImplicit),
      R::Custom<TRow>(QStringLiteral("AttachLog"), ReadLogMode, WriteLogMode),
      R::InRange<TRow, &M::ZipMode>(QStringLiteral("AsZip"), TZipMode::zmNo, TZipMode::zmNo, TZipMode::zmEncrypt),
      R::Password<TRow>(QStringLiteral("Encrypt"), &M::CryptKey),
      R::Text<TRow>(QStringLiteral("PeerFingerprint"), &M::Fingerprint),
      R::Custom<TRow>(QStringLiteral("[Attachments]"), ReadAttachments, WriteAttachments),
  };
  return rows;
}

}  // namespace

void ReadMailData(const TTaskIniReader& in, const QString& section, TMailData& data, const TTaskCipher& cipher)
{
  // The check below must wait for the whole table: the AsZip row comes before the Encrypt row, so
  // the key is not known yet when the zip mode is read.
  ReadSettingRows(MailRows(), TTaskRowSource(in, &cipher), section, data);
  // A zip is enciphered only with a key.
  if (data.CryptKey.isEmpty() && data.ZipMode == TZipMode::zmEncrypt)
    data.ZipMode = TZipMode::zmYes;
}

void WriteMailData(TMemIniFile& ini, const QString& section, const TMailData& data, const TTaskCipher& cipher)
{
  // Without this, a shorter attachment list would leave higher numbered keys of the former list
  // behind, and the next read would bring them back.
  ini.EraseSection(section);
  WriteSettingRows(MailRows(), TTaskRowSink(ini, &cipher), section, data);
}
