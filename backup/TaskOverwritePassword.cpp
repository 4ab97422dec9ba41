/*
 * Turns a password into a salted hash in text form and checks a typed password against such a text
 * or against plain text. The stored form has four parts joined by "$": scheme, rounds, salt and
 * hash. Checking takes the rounds and salt from that text and derives the hash again with them.
 */
#include "backup/TaskOverwritePassword.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
// New hashes use this count; a stored hash is checked with its own, so changing this leaves
// existing ones valid.
constexpr int Rounds = 200000;
constexpr int SaltBytes = 16;
// Unlike the rounds, this length is not stored: with another value, existing hashes would differ
// in size and no longer match.
constexpr int HashBytes = 32;
// A stored round count beyond this is damage, not a hash to spend minutes on.
constexpr int MaxRounds = 10000000;

QByteArray Derive(const QString& password, const QByteArray& salt, int rounds)
{
  const QByteArray utf8 = password.toUtf8();
  QByteArray out(HashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), rounds, EVP_sha256(), HashBytes,
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    return QByteArray();
  return out;
}

bool SameBytes(const QByteArray& a, const QByteArray& b)
{
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace

QString HashOverwritePassword(const QString& password)
{
  if (password.isEmpty())
    return QString();
  QByteArray salt(SaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
    return QString();
  const QByteArray hash = Derive(password, salt, Rounds);
  if (hash.isEmpty())
    return QString();
  return QStringList{Scheme, QString::number(Rounds), QString::fromLatin1(salt.toBase64()),
                     QString::fromLatin1(hash.toBase64())}
      .join(u'$');
}

bool IsOverwritePasswordHash(const QString& stored)
{
  // Base64 text has no "$", so three of them mean exactly four parts, and the indexing after the
  // split stays in range.
  return stored.startsWith(Scheme + u'$') && stored.count(u'$') == 3;
}

bool OverwritePasswordMatches(const QString& stored, const QString& typed)
{
  if (!IsOverwritePasswordHash(stored))
    return SameBytes(stored.toUtf8(), typed.toUtf8());
  const QStringList parts = stored.split(u'$');
  bool ok = false;
  const int rounds = parts[1].toInt(&ok);
  if (!ok || rounds < 1 || rounds > MaxRounds)
    return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
  const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
  // Derive gives an empty array when it fails; without the check for an empty expected hash, the
  // two would then count as equal.
  return !expected.isEmpty() && SameBytes(Derive(typed, salt, rounds), expected);
}
