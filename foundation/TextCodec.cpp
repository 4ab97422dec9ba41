/*
 * Converts between bytes and QString, with the byte-order mark choosing the encoding. DecodeText
 * measures the mark, cuts it off and hands the rest to DecodeWithoutMark. Text without a mark ends
 * in DecodeAnsi, which falls back to Windows-1252 when the bytes are not UTF-8. One table serves
 * both directions of Windows-1252, and no state is kept between calls.
 */
#include "foundation/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes, which map to
// the C1 controls of the same value as Windows itself does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

char16_t Cp1252ToUnicode(unsigned char b)
{
  if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0)
    return kCp1252High[b - 0x80];
  // Byte 0x80 becomes U+20AC by the table, while 0x81 has a zero there and stays U+0081; 0xE9 is
  // U+00E9 in both sets.
  return b;
}

int UnicodeToCp1252(char16_t c)
{
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    return c;
  // A zero entry cannot match, as every c below 0x80 has already returned.
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c)
      return 0x80 + i;
  // Takes back the unassigned bytes, so U+0081 gives 0x81 again; U+0080 fails, because that slot
  // belongs to U+20AC.
  if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] == 0)
    return c;
  return -1;
}

}  // namespace

TTextEncoding DetectByteOrderMark(const QByteArray& data, int* bomLength)
{
  int len = 0;
  TTextEncoding enc = TTextEncoding::Ansi;
  if (data.startsWith("\xEF\xBB\xBF")) {
    enc = TTextEncoding::Utf8;
    len = 3;
  } else if (data.startsWith("\xFF\xFE")) {
    enc = TTextEncoding::Utf16LE;
    len = 2;
  } else if (data.startsWith("\xFE\xFF")) {
    enc = TTextEncoding::Utf16BE;
    len = 2;
  }
  if (bomLength)
    *bomLength = len;
  return enc;
}

QString DecodeText(const QByteArray& data, TTextEncoding* detected)
{
  int bom = 0;
  const TTextEncoding enc = DetectByteOrderMark(data, &bom);
  if (detected)
    *detected = enc;
  return DecodeWithoutMark(data.mid(bom), enc);
}

QString DecodeWithoutMark(const QByteArray& bytes, TTextEncoding encoding)
{
  switch (encoding) {
  case TTextEncoding::Utf8:
    return QString::fromUtf8(bytes);
  case TTextEncoding::Utf16LE:
    return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)(bytes);
  case TTextEncoding::Utf16BE:
    return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless)(bytes);
  case TTextEncoding::Ansi:
    break;
  }
  return DecodeAnsi(bytes);
}

QByteArray EncodeText(const QString& text, TTextEncoding encoding, bool withBom)
{
  switch (encoding) {
  case TTextEncoding::Utf16LE: {
    QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
    // Without the WriteBom flag the encoder adds no mark itself, so it is put in front here.
    return (withBom ? QByteArray("\xFF\xFE", 2) : QByteArray()) + QByteArray(enc(text));
  }
  case TTextEncoding::Utf16BE: {
    QStringEncoder enc(QStringEncoder::Utf16BE, QStringEncoder::Flag::Stateless);
    return (withBom ? QByteArray("\xFE\xFF", 2) : QByteArray()) + QByteArray(enc(text));
  }
  case TTextEncoding::Utf8:
    return (withBom ? QByteArray("\xEF\xBB\xBF", 3) : QByteArray()) + text.toUtf8();
  case TTextEncoding::Ansi:
    break;
  }
  return text.toUtf8();
}

bool IsValidUtf8(const QByteArray& bytes)
{
  // The call on the decoder returns a lazy result: only the conversion to QString runs it, and
  // hasError() has nothing to report before that.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(dec(bytes));
  return !dec.hasError();
}

QString DecodeAnsi(const QByteArray& bytes)
{
  // One invalid sequence switches the whole text: the bytes 63 61 66 E9 are not UTF-8 and are read
  // as "café".
  return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : FromWindows1252(bytes);
}

QString FromWindows1252(const QByteArray& bytes)
{
  QString s(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i)
    s[i] = QChar(Cp1252ToUnicode(static_cast<unsigned char>(bytes[i])));
  return s;
}

QByteArray ToWindows1252(const QString& text, bool* lossless)
{
  QByteArray out(text.size(), Qt::Uninitialized);
  bool ok = true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int b = UnicodeToCp1252(text[i].unicode());
    if (b < 0)
      ok = false;
    out[i] = static_cast<char>(b < 0 ? '?' : b);
  }
  if (lossless)
    *lossless = ok;
  return out;
}
