/*
 * Enciphers and deciphers task passwords and commands, and reuses stored forms that still fit.
 * Both directions go through a shared template, Stored or Deciphered, which takes the actual
 * cipher call as a lambda. Deciphering fills the memory of stored forms, so a file must be read
 * with the same TStoredSecrets before writing can reuse its texts.
 */
#include "backup/TaskSecrets.h"

#include "foundation/ListUtils.h"
#include "transfer/Crypt.h"

#include <algorithm>

bool FitsOldReaders(const QString& password)
{
  const QByteArray bytes = password.toUtf8();
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // less than 0x80.
  return bytes.size() <= StoredPasswordMaxLen
         && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

QString EscapeTaskText(const QString& text)
{
  return SwapQuotesForIni(text);
}

QString UnescapeTaskText(const QString& stored)
{
  return SwapQuotesFromIni(stored);
}

void TStoredSecrets::Remember(const QString& place, const QString& text, const QString& stored)
{
  // Places are lowered here and in Recall, so a section or key in other case finds the same item;
  // a second call for a place replaces the first.
  FItems.insert(place.toLower(), TItem{text, stored});
}

QString TStoredSecrets::Recall(const QString& place, const QString& text) const
{
  auto it = FItems.find(place.toLower());
  return (it != FItems.end() && it->Text == text) ? it->Stored : QString();
}

template <typename F>
QString TTaskCipher::Stored(const QString& place, const QString& text, F encipher) const
{
  // Empty text is stored as empty, without the cipher.
  if (text.isEmpty())
    return {};
  if (FSecrets) {
    const QString stored = FSecrets->Recall(place, text);
    if (!stored.isEmpty())
      return stored;
  }
  const QString stored = encipher();
  if (FSecrets)
    FSecrets->Remember(place, text, stored);
  return stored;
}

template <typename F>
bool TTaskCipher::Deciphered(const QString& place, const QString& stored, QString* text, F decipher) const
{
  // decipher fills *text, so it has to run before the text is looked at and remembered.
  if (!decipher())
    return false;
  if (FSecrets && !text->isEmpty())
    FSecrets->Remember(place, *text, stored);
  return true;
}

QString TTaskCipher::EncryptPassword(const QString& place, const QString& password) const
{
  return Stored(place, password, [&] {
    const QByteArray bytes = password.toUtf8();
    // The length grows with the password, so a long one is not cut: 80 bytes give 81, while 10
    // bytes give StoredPasswordMaxLen.
    const int maxLen = std::max<int>(StoredPasswordMaxLen, int(bytes.size()) + 1);
    // The leading "::" picks the global function; without it the name would mean this method.
    return QString::fromLatin1(::EncryptPassword(FKey, bytes, maxLen, false));
  });
}

bool TTaskCipher::TryDecryptPassword(const QString& place, const QString& stored, QString* password) const
{
  return Deciphered(place, stored, password, [&] { return TryDecryptPasswordText(FKey, stored, password); });
}

QString TTaskCipher::EncryptCommand(const QString& place, const QString& command) const
{
  return Stored(place, command, [&] { return EncryptCommandText(FKey, command); });
}

bool TTaskCipher::TryDecryptCommand(const QString& place, const QString& stored, QString* command) const
{
  return Deciphered(place, stored, command, [&] { return TryDecryptCommandText(FKey, stored, command); });
}
