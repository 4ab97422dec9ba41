#pragma once
// Passwords, notes and commands as task files keep them.
//
// Passwords are stored whole, as UTF-8, with the suite's stored-password
// cipher. One of at most 64 bytes of plain ASCII keeps the padded form older
// readers take; a longer one or one with other characters is stored at its
// own length, which those readers cut or garble: FitsOldReaders() tells the
// caller to warn.
//
// The cipher salts every value afresh. So that a task written again without
// changes gives the same file, the stored forms read from a file are
// remembered by their place and used again while they still stand for the
// same text.
//
// Notes and plain commands escape their double quotes ("#", a "#" of the
// text as "%0023"), so that the old form, in which every "#" stood for a
// double quote, reads as before and a "#" of a command survives.

#include <QByteArray>
#include <QHash>
#include <QString>

bool FitsOldReaders(const QString& password);

QString EscapeTaskText(const QString& text);
QString UnescapeTaskText(const QString& stored);

// Stored forms by place ("section/key"), with the text they stand for.
class TStoredSecrets {
public:
  void Remember(const QString& place, const QString& text, const QString& stored);
  // The remembered form of place when it stands for text, else empty.
  QString Recall(const QString& place, const QString& text) const;
  void Clear() { FItems.clear(); }
  bool operator==(const TStoredSecrets&) const = default;

private:
  struct TItem {
    QString Text;
    QString Stored;
    bool operator==(const TItem&) const = default;
  };
  QHash<QString, TItem> FItems;
};

// The cipher of one task file: the stored-password key and, when given, the
// remembered stored forms of the task.
class TTaskCipher {
public:
  explicit TTaskCipher(const QByteArray& key, TStoredSecrets* secrets = nullptr) : FKey(key), FSecrets(secrets) {}

  QString EncryptPassword(const QString& place, const QString& password) const;
  // False when the stored text does not decipher (password then empty).
  bool TryDecryptPassword(const QString& place, const QString& stored, QString* password) const;
  // Commands in the hexadecimal form.
  QString EncryptCommand(const QString& place, const QString& command) const;
  bool TryDecryptCommand(const QString& place, const QString& stored, QString* command) const;

private:
  // The remembered stored form of text at place, else a new one from encipher.
  template <typename F>
  QString Stored(const QString& place, const QString& text, F encipher) const;
  // Deciphers with decipher and remembers the stored form of what it gave.
  template <typename F>
  bool Deciphered(const QString& place, const QString& stored, QString* text, F decipher) const;

  QByteArray FKey;
  TStoredSecrets* FSecrets;
};
