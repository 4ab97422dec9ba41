#include "foundation/TempNames.h"

#include "platform/FileSys.h"

#include <openssl/rand.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <mutex>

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

// Random bytes drawn from OpenSSL many names at a time: a run of many
// small files makes a name for each, and every draw locks and checks the
// generator. A child process after fork draws afresh, so it never makes
// the names its parent makes.
class TRandomPool {
public:
  TRandomPool()
  {
    // Held across fork, so the child's copy of the lock is free.
    pthread_atfork([] { Instance().FMutex.lock(); }, [] { Instance().FMutex.unlock(); },
                   [] {
                     Instance().FLeft = 0;
                     Instance().FMutex.unlock();
                   });
  }

  static TRandomPool& Instance()
  {
    static TRandomPool pool;
    return pool;
  }

  void Take(unsigned char* out, size_t count)
  {
    std::lock_guard lock(FMutex);
    if (FLeft < count) {
      if (RAND_bytes(FBytes.data(), int(FBytes.size())) != 1)
        qFatal("The system's random source failed");
      FLeft = FBytes.size();
    }
    // Each byte goes out once and is wiped.
    unsigned char* from = FBytes.data() + FBytes.size() - FLeft;
    std::copy(from, from + count, out);
    std::fill(from, from + count, 0);
    FLeft -= count;
  }

private:
  std::mutex FMutex;
  std::array<unsigned char, 4096> FBytes{};
  size_t FLeft = 0;
};

}  // namespace

QString MakeTempFileName(const QString& finalName)
{
  std::array<unsigned char, kRandomLength> bytes{};
  TRandomPool::Instance().Take(bytes.data(), bytes.size());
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
