#include "foundation/TempNames.h"

#include "platform/FileSys.h"

#include <openssl/rand.h>

#include <array>

namespace {

constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kRandomLength = 8;
constexpr int kCheckLength = 4;
constexpr int kTagLength = kRandomLength + kCheckLength;
// "." + stem + "." + tag + ".tmp" within 218 bytes.
constexpr qsizetype kMaxStemBytes = 200;

bool IsDigit62(QChar c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// FNV-1a over the random part, with a tag of the suite, as base-62 digits.
QString CheckOf(QStringView random)
{
  quint32 h = 2166136261u;
  for (const char c : QByteArrayView("Tarnwick temporary file:"))
    h = (h ^ quint8(c)) * 16777619u;
  for (const QChar c : random)
    h = (h ^ quint8(c.unicode())) * 16777619u;
  QString check;
  for (int i = 0; i < kCheckLength; ++i, h /= 62)
    check += QChar::fromLatin1(kDigits[h % 62]);
  return check;
}

QString Stem(const QString& finalName)
{
  QString stem = finalName.mid(finalName.lastIndexOf(u'/') + 1);
  while (NativePath(stem).size() > kMaxStemBytes)
    stem.chop(stem.size() >= 2 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
  return stem;
}

}  // namespace

QString MakeTempFileName(const QString& finalName)
{
  std::array<unsigned char, kRandomLength> bytes{};
  if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
    qFatal("The system's random source failed");
  QString random;
  for (const unsigned char b : bytes)
    random += QChar::fromLatin1(kDigits[b % 62]);
  return u'.' + Stem(finalName) + u'.' + random + CheckOf(random) + QStringLiteral(".tmp");
}

bool IsTempFileName(const QString& name)
{
  const qsizetype tagStart = name.size() - 4 - kTagLength;
  // "." + at least one character + "." + tag + ".tmp"
  if (tagStart < 3 || !name.startsWith(u'.') || !name.endsWith(QLatin1String(".tmp")) ||
      name.at(tagStart - 1) != u'.')
    return false;
  const QStringView tag = QStringView(name).mid(tagStart, kTagLength);
  for (const QChar c : tag)
    if (!IsDigit62(c))
      return false;
  return tag.mid(kRandomLength) == CheckOf(tag.left(kRandomLength));
}
