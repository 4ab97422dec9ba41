/*
 * Turns the mail settings of a task into a mailer ready to send, and the mailer's result into text
 * for the user. For a test mail the data goes through PrepareTestMail, which calls AimMailer for
 * server, login and sender; after sending, TestMailOutcome reads the mailer's recipients and
 * errors. ParseRecipients and JoinRecipients convert between the stored list and entries whose
 * state is written as a one-character mark.
 */
#include "services/mail/MailSettings.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ProgUtils.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Translation.h"
#include "services/mail/Mailer.h"

void ResetMailData(TMailData& data)
{
  data = TMailData();
}

QList<TRecipientEntry> ParseRecipients(const QString& recipients)
{
  QList<TRecipientEntry> out;
  for (const QString& piece : SplitMailList(recipients)) {
    // The mark may stand inside the quotes or before them.
    if (piece.startsWith(u'#'))
      out += TRecipientEntry{UnquoteMailItem(piece.mid(1)), TRecipientState::rsOnError};
    else if (piece.startsWith(u'*'))
      out += TRecipientEntry{UnquoteMailItem(piece.mid(1)), TRecipientState::rsOff};
    else
      out += TRecipientEntry{piece, TRecipientState::rsOn};
  }
  return out;
}

QString JoinRecipients(const QList<TRecipientEntry>& entries)
{
  QStringList out;
  for (const TRecipientEntry& e : entries) {
    const QString mark = e.State == TRecipientState::rsOnError ? QStringLiteral("#")
                         : e.State == TRecipientState::rsOff   ? QStringLiteral("*")
                                                               : QString();
    // The mark is added before JoinMailList quotes the item, so it ends up inside the quotes, a
    // form ParseRecipients reads back.
    out += mark + e.Address;
  }
  return JoinMailList(out);
}

TMailAddressItem MailSenderAddress(const QString& sender, const QString& replyTo)
{
  if (sender.contains(u'@'))
    return {QStringLiteral("Tarnwick"), sender};
  return {sender, replyTo};
}

void AimMailer(TmMailer& mailer, const TMailData& data, const QString& recipients)
{
  mailer.SetRecipients(recipients);
  // The copy lists, like the attachments and extra headers below, are emptied so that a mailer
  // used before carries nothing over into this mail.
  mailer.CCList.clear();
  mailer.BCCList.clear();
  mailer.Host = data.SMTP;
  mailer.Port = quint16(data.Port);
  mailer.UserId = data.Username;
  mailer.Password = data.Password;
  mailer.SecureTransfer = data.SecureMode;
  // A blank fingerprint has to give an empty list, not a list holding one empty pin.
  mailer.SetCertificatePins(data.Fingerprint.trimmed().isEmpty() ? QList<QByteArray>()
                                                                 : QList<QByteArray>{data.Fingerprint.trimmed().toLatin1()});
  mailer.Attachments.clear();
  mailer.HeloName = QStringLiteral("Tarnwick");
  mailer.From = MailSenderAddress(data.Sender, data.ReplyTo);
  mailer.ClearExtraHeaders();
  mailer.AddExtraHeader(QStringLiteral("User-Agent"), GetProgramTitle(3));
  // Needs From to be set already, since it takes the address MailSenderAddress has chosen.
  mailer.AddExtraHeader(QStringLiteral("Sender"), mailer.From.Address);
  if (!data.ReplyTo.isEmpty())
    mailer.AddExtraHeader(QStringLiteral("Reply-To"), data.ReplyTo);
}

TMailInputError CheckMailInput(const TMailData& data, int recipientCount)
{
  if (data.SMTP.trimmed().isEmpty())
    return {TMailInputField::Server, _("Please specify an SMTP server!")};
  if (data.Username.trimmed().isEmpty())
    return {TMailInputField::User, _("Please specify a user name!")};
  if (recipientCount <= 0)
    return {TMailInputField::Recipients, _("Please specify at least one recipient!")};
  // One address is enough: when the sender has no "@", MailSenderAddress uses it as display name
  // and takes the reply address instead.
  if (!data.Sender.contains(u'@') && !data.ReplyTo.contains(u'@'))
    return {TMailInputField::ReplyTo, _("Please specify a valid reply address!")};
  return {};
}

void PrepareTestMail(TmMailer& mailer, const TMailData& data, const QList<TRecipientEntry>& recipients,
                     const QString& logName)
{
  mailer.ClearBody();
  mailer.Subject = QStringLiteral("Tarnwick: ") + _("Mail delivery test on ") + TimeStampToStr(NowDateTime());
  mailer.AddToBody(_("This is a test mail from ") + ProgName() + QStringLiteral(" (") +
                   GetVersionText(4, QStringLiteral("0.0.0.0")) + u')');
  QStringList addresses;
  for (const TRecipientEntry& e : recipients)
    addresses += e.Address;
  AimMailer(mailer, data, addresses.join(u','));
  mailer.Priority = TMailPriority::mpNormal;
  mailer.Logname = logName;
  mailer.WriteLogFile = true;
}

TTestMailOutcome TestMailOutcome(const TmMailer& mailer, bool sent, const TMailData& data)
{
  // Both conditions count, because a mail may reach some recipients while others were refused and
  // stand in the error list.
  if (sent && mailer.ErrorList().isEmpty()) {
    QStringList addresses;
    for (const TMailAddressItem& r : mailer.Recipients)
      addresses += r.Address;
    QString text = SafeFormat(_("Mail notifications were sent to: %s"), {addresses.join(u',')});
    return {true, text.replace(QStringLiteral(": "), QStringLiteral(":\n"))};
  }
  QString text = SafeFormat(_("Error during mail delivery (SMTP: %s:%u)"), {data.SMTP, data.Port});
  // For a refused recipient ErrMsg holds just the address, so the sentence is built around it
  // here; other errors bring their full text.
  for (const TSendError& e : mailer.ErrorList())
    text += QStringLiteral("\n - ") + (e.ErrType == TSendErrorType::seFailedRecipient
                                           ? SafeFormat(_("Could not deliver mail to %s!"), {e.ErrMsg})
                                           : e.ErrMsg);
  return {false, text};
}
