#include "backup/TaskSecrets.h"

#include "foundation/ListUtils.h"
#include "transfer/Crypt.h"

#include <algorithm>

bool FitsOldReaders(const QString& password)
{
  const QByteArray bytes = password.toUtf8();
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
  FItems.insert(place.toLower(), TItem{text, stored});
}

QString TStoredSecrets::Recall(const QString& place, const QString& text) const
{
  auto it = FItems.find(place.toLower());
  return (it != FItems.end() && it->Text == text) ? it->Stored : QString();
}

QString TTaskCipher::EncryptPassword(const QString& place, const QString& password) const
{
  if (password.isEmpty())
    return {};
  if (FSecrets) {
    const QString stored = FSecrets->Recall(place, password);
    if (!stored.isEmpty())
      return stored;
  }
  const QByteArray bytes = password.toUtf8();
  const int maxLen = std::max<int>(StoredPasswordMaxLen, int(bytes.size()) + 1);
  const QString stored = QString::fromLatin1(::EncryptPassword(FKey, bytes, maxLen, false));
  if (FSecrets)
    FSecrets->Remember(place, password, stored);
  return stored;
}

bool TTaskCipher::TryDecryptPassword(const QString& place, const QString& stored, QString* password) const
{
  if (!TryDecryptPasswordText(FKey, stored, password))
    return false;
  if (FSecrets && !password->isEmpty())
    FSecrets->Remember(place, *password, stored);
  return true;
}

QString TTaskCipher::EncryptCommand(const QString& place, const QString& command) const
{
  if (command.isEmpty())
    return {};
  if (FSecrets) {
    const QString stored = FSecrets->Recall(place, command);
    if (!stored.isEmpty())
      return stored;
  }
  const QString stored = EncryptCommandText(FKey, command);
  if (FSecrets)
    FSecrets->Remember(place, command, stored);
  return stored;
}

bool TTaskCipher::TryDecryptCommand(const QString& place, const QString& stored, QString* command) const
{
  if (!TryDecryptCommandText(FKey, stored, command))
    return false;
  if (FSecrets && !command->isEmpty())
    FSecrets->Remember(place, *command, stored);
  return true;
}
