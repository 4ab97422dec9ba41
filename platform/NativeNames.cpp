/*
 * Converts file names between the kernel's bytes and QString without losing bytes that are not
 * UTF-8. PathFromNative hides each such byte in a lone low surrogate, and NativePath finds those
 * and restores the byte. Both directions try the common case of a plain valid name first and build
 * the result piece by piece only otherwise.
 */
#include "platform/NativeNames.h"

#include "platform/FileSys.h"

#include <cstdlib>
#include <cstring>

namespace {

// The byte 0xE9 becomes U+DCE9 and comes back by subtracting the base. Bytes below 0x80 are valid
// by themselves and need no escape.
constexpr char16_t kEscapeBase = 0xDC00;  // + the byte, 0x80..0xFF

bool IsEscape(char16_t c)
{
  return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

// Length of the valid UTF-8 sequence at p (shortest form, no surrogates,
// at most U+10FFFF), or 0.
int Utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
  const unsigned char b = p[0];
  int n;
  char32_t c;
  if (b < 0x80)
    return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, so two-byte sequences need no further range
  // check below.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    c = b & 0x07;
  } else {
    return 0;
  }
  if (end - p < n)
    return 0;
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // Encoded surrogates must fail here: ED B3 A9 would decode to U+DCE9 and be taken for the escape
  // of the single byte E9. Refused, it becomes three escapes and keeps its bytes.
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace

QByteArray NativePath(const QString& path)
{
  const char16_t* begin = reinterpret_cast<const char16_t*>(path.utf16());
  const char16_t* end = begin + path.size();
  const char16_t* p = begin;
  // An escape is a low surrogate without a high one before it.
  const auto escapeAt = [&](const char16_t* q) { return IsEscape(*q) && (q == begin || !QChar::isHighSurrogate(q[-1])); };
  while (p != end && !escapeAt(p))
    ++p;
  if (p == end)
    return path.toUtf8();
  // Everything before the first escape converts as ordinary text; the loop then alternates between
  // runs of text and runs of escapes, either of which may be empty.
  QByteArray out = QStringView(begin, p).toUtf8();
  while (p != end) {
    const char16_t* run = p;
    while (p != end && !escapeAt(p))
      ++p;
    out += QStringView(run, p).toUtf8();
    for (; p != end && escapeAt(p); ++p)
      out += char(*p - kEscapeBase);
  }
  return out;
}

QString PathFromNative(const char* bytes, qsizetype size)
{
  if (size < 0)
    size = qsizetype(std::strlen(bytes));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = p + size;
  const auto* valid = p;
  while (valid != end) {
    const int n = Utf8SequenceLength(valid, end);
    if (n == 0)
      break;
    valid += n;
  }
  if (valid == end)
    return QString::fromUtf8(bytes, size);
  QString out = QString::fromUtf8(bytes, valid - p);
  while (valid != end) {
    // After a bad byte only that one byte is escaped and decoding resumes at the next: 61 E9 62
    // gives "a", U+DCE9, "b".
    const auto* run = valid;
    int n = 0;
    while (valid != end && (n = Utf8SequenceLength(valid, end)) != 0)
      valid += n;
    out += QString::fromUtf8(reinterpret_cast<const char*>(run), valid - run);
    if (valid != end)
      out += QChar(char16_t(kEscapeBase + *valid++));
  }
  return out;
}

QString PathFromNative(const QByteArray& bytes)
{
  return PathFromNative(bytes.constData(), bytes.size());
}

QString RealPath(const QString& path)
{
  // With a null buffer realpath allocates the result, which is ours to free. It fails when a part
  // of the path does not exist, and the answer is then empty.
  char* real = ::realpath(NativePath(path).constData(), nullptr);
  if (real == nullptr)
    return QString();
  const QString result = PathFromNative(real);
  std::free(real);
  return result;
}

