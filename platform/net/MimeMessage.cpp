/*
 * Turns a message structure into the bytes handed to a mail server. ComposeMime writes the header
 * fields one after another and then appends Body, which itself begins with header fields, so the
 * blank line that ends the headers comes from Part or Multipart. Part picks the transfer encoding
 * from the data; Multipart wraps finished parts, and its result can in turn be a part of another
 * one. Subject, names, addresses and extra values lose their line breaks before they are tested
 * and encoded. The functions share no state beyond the constant CrLf.
 */
#include "platform/net/MimeMessage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSysInfo>

#include <openssl/rand.h>

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");

// The test runs on UTF-8 bytes, so a non-ASCII character fails through its bytes above 126. A tab
// fails too; empty text passes.
bool IsPlainHeaderText(const QByteArray& utf8)
{
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126)
      return false;
  }
  return true;
}

// Encoded words of at most 75 characters, never splitting a UTF-8 sequence.
QByteArray EncodedWords(const QByteArray& utf8)
{
  // With the 12 characters of "=?UTF-8?B?" and "?=" a full word has 72.
  constexpr int MaxChunk = 45;  // 45 bytes -> 60 base64 characters
  QByteArray out;
  qsizetype pos = 0;
  while (pos < utf8.size()) {
    qsizetype len = std::min<qsizetype>(MaxChunk, utf8.size() - pos);
    // The cut moves back while the byte after it continues a character: with 44 ASCII letters
    // before "é", byte 45 is the second half of "é", so len drops from 45 to 44.
    while (pos + len < utf8.size() && (static_cast<unsigned char>(utf8[pos + len]) & 0xC0) == 0x80)
      --len;
    // Readers drop the white space between adjoining encoded words, so this fold leaves no mark in
    // the decoded text.
    if (!out.isEmpty())
      out += "\r\n ";
    out += "=?UTF-8?B?" + utf8.mid(pos, len).toBase64() + "?=";
    pos += len;
  }
  return out;
}

// Safe to send as "8bit": no NUL, CR LF line ends only (the last line too),
// lines within 998 bytes.
bool FitsEightBit(const QByteArray& data)
{
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\0' || (c == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')) ||
        (c == '\n' && (i == 0 || data[i - 1] != '\r')))
      return false;
    // The CR counts towards the line: 997 bytes of text plus CR pass, 998 do not.
    if (c == '\n')
      lineStart = i + 1;
    else if (i - lineStart >= 998)
      return false;
  }
  return data.isEmpty() || data.endsWith('\n');
}

QByteArray Base64Lines(const QByteArray& data)
{
  const QByteArray b64 = data.toBase64();
  QByteArray out;
  // Two bytes more per line: 100 bytes of data give 136 characters in lines of 76 and 60, hence
  // 136 + 2 + 2.
  out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
  for (qsizetype i = 0; i < b64.size(); i += 76)
    out += b64.mid(i, 76) + CrLf;
  return out;
}

// Headers and body of one part: 8bit where the data allows, else base64.
QByteArray Part(const QByteArray& contentType, const QByteArray& data, const QByteArray& disposition)
{
  QByteArray out = "Content-Type: " + contentType + CrLf;
  const bool eightBit = contentType.startsWith("text/") && FitsEightBit(data);
  out += QByteArrayLiteral("Content-Transfer-Encoding: ") + (eightBit ? "8bit" : "base64") + CrLf;
  if (!disposition.isEmpty())
    out += "Content-Disposition: " + disposition + CrLf;
  out += CrLf;
  if (eightBit)
    out += data;
  else
    out += Base64Lines(data);
  return out;
}

QByteArray QuotedParameter(const QString& value)
{
  QString v = WithoutLineBreaks(value);
  const QByteArray utf8 = v.toUtf8();
  if (IsPlainHeaderText(utf8)) {
    QByteArray q = utf8;
    // Backslashes go first; the other way round, those put before the quotes would be doubled.
    q.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + q + '"';
  }
  return '"' + EncodedWords(utf8).replace("\r\n ", "") + '"';
}

QByteArray AttachmentPart(const TMimeAttachment& a)
{
  const QByteArray name = QuotedParameter(a.FileName);
  return Part(a.ContentType + "; name=" + name, a.Data, "attachment; filename=" + name);
}

QByteArray TextPart(const TMimeText& t)
{
  return Part(t.ContentType, t.Body, {});
}

QByteArray Multipart(const QByteArray& subtype, const QByteArray& boundary, const QList<QByteArray>& parts)
{
  // The CR LF written after a part belongs to the delimiter that follows, so it adds nothing to
  // the part. The boundary must not turn up at the start of a line inside a part, as 8bit text is
  // copied in unchanged.
  QByteArray out = "Content-Type: multipart/" + subtype + "; boundary=\"" + boundary + '"' + CrLf + CrLf;
  for (const QByteArray& p : parts)
    out += "--" + boundary + CrLf + p + CrLf;
  out += "--" + boundary + "--" + CrLf;
  return out;
}

QByteArray AddressList(const QList<TMailAddress>& list)
{
  QByteArray out;
  for (const TMailAddress& a : list) {
    if (a.IsEmpty())
      continue;
    if (!out.isEmpty())
      out += ",\r\n ";
    out += EncodeAddress(a);
  }
  return out;
}

QByteArray HeaderName(const QByteArray& name)
{
  QByteArray out;
  for (char c : name)
    if (c > 32 && c < 127 && c != ':')
      out += c;
  return out;
}

QByteArray Body(const TMimeMessage& m, const QByteArray& boundary)
{
  QByteArray text;
  if (m.Texts.size() >= 2) {
    QList<QByteArray> alternatives;
    for (const TMimeText& t : m.Texts)
      alternatives += TextPart(t);
    // The caller's order is kept, and it matters: readers show the last alternative they can
    // handle, so plain text has to come before HTML.
    text = Multipart("alternative", boundary + "_alt", alternatives);
  } else {
    // A message without texts still gets an empty text part, which supplies the Content-Type field
    // and the blank line after the headers.
    text = TextPart(m.Texts.isEmpty() ? TMimeText{"text/plain; charset=utf-8", {}} : m.Texts.first());
  }
  if (m.Attachments.isEmpty())
    return text;
  QList<QByteArray> parts{text};
  for (const TMimeAttachment& a : m.Attachments)
    parts += AttachmentPart(a);
  return Multipart("mixed", boundary, parts);
}

}  // namespace

QString WithoutLineBreaks(QString text)
{
  // The pair is replaced first so that CR LF becomes one blank, not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(u'\r', u' ').replace(u'\n', u' ');
  return text;
}

QByteArray EncodeHeaderText(const QString& text)
{
  const QByteArray utf8 = WithoutLineBreaks(text).toUtf8();
  return IsPlainHeaderText(utf8) ? utf8 : EncodedWords(utf8);
}

QByteArray EncodeAddress(const TMailAddress& a)
{
  QByteArray address = WithoutLineBreaks(a.Address).trimmed().toUtf8();
  // These characters would end the address early or split it in two within a list.
  address.replace('<', QByteArray()).replace('>', QByteArray()).replace(',', QByteArray());
  const QString name = WithoutLineBreaks(a.Name).trimmed();
  if (name.isEmpty())
    return address;
  const QByteArray utf8 = name.toUtf8();
  QByteArray shown;
  if (IsPlainHeaderText(utf8)) {
    shown = utf8;
    shown.replace('\\', "\\\\").replace('"', "\\\"");
    shown = '"' + shown + '"';
  } else {
    shown = EncodedWords(utf8);
  }
  return shown + " <" + address + '>';
}

QByteArray MimeTypeOfFile(const QString& fileName)
{
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  return type.isValid() ? type.name().toLatin1() : QByteArrayLiteral("application/octet-stream");
}

namespace {

// Letters, digits, "-" and dots between them: a domain as a Message-ID takes it.
bool IsDotAtom(const QByteArray& text)
{
  // Empty text passes all the tests here, so callers check for it themselves.
  if (text.startsWith('.') || text.endsWith('.') || text.contains(".."))
    return false;
  for (const char c : text)
    if (!QChar::isLetterOrNumber(uchar(c)) || uchar(c) > 127)
      if (c != '-' && c != '.')
        return false;
  return true;
}

QByteArray MessageId(const TMailAddress& from)
{
  // The sender's domain, else this host's name: the part after "@" must be
  // a domain, and without one some servers and filters refuse the mail.
  QByteArray domain = from.Address.section(u'@', 1).trimmed().toLatin1();
  // A second "@" stays in the domain and fails the test, as does the "?" that toLatin1 puts for
  // characters outside Latin-1.
  if (domain.isEmpty() || !IsDotAtom(domain))
    domain = QSysInfo::machineHostName().toLatin1();
  if (domain.isEmpty() || !IsDotAtom(domain))
    domain = "localhost";
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1)
    return {};
  return '<' + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36) + '.' +
         QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex() + '@' + domain + '>';
}

}  // namespace

QByteArray ComposeMime(const TMimeMessage& m, const QByteArray& boundary)
{
  static const char* const priorities[] = {"1 (Highest)", "2 (High)", "3 (Normal)", "4 (Low)", "5 (Lowest)"};
  QByteArray out;
  out += "From: " + EncodeAddress(m.From) + CrLf;
  const QByteArray to = AddressList(m.To);
  if (!to.isEmpty())
    out += "To: " + to + CrLf;
  const QByteArray cc = AddressList(m.Cc);
  if (!cc.isEmpty())
    out += "Cc: " + cc + CrLf;
  out += "Subject: " + EncodeHeaderText(m.Subject) + CrLf;
  out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + CrLf;
  out += "Message-ID: " + MessageId(m.From) + CrLf;
  // Out-of-range values move to the nearest end, 0 to 1 and 9 to 5, which keeps the index into
  // priorities valid. Normal priority writes no field.
  const int priority = std::clamp(m.Priority, 1, 5);
  if (priority != 3)
    out += QByteArrayLiteral("X-Priority: ") + priorities[priority - 1] + CrLf;
  for (const auto& [name, value] : m.ExtraHeaders) {
    const QByteArray field = HeaderName(name);
    if (!field.isEmpty())
      out += field + ": " + EncodeHeaderText(value) + CrLf;
  }
  out += "MIME-Version: 1.0" + CrLf;
  // No blank line may be added before this: the fields at the start of Body still belong to the
  // message headers.
  out += Body(m, boundary);
  return out;
}
