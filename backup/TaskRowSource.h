#pragma once
// The settings rows (foundation/SettingRows.h) over a task file: values read
// through the task file's reader, which names every value it mends with a
// warning, passwords deciphered and enciphered by the file's cipher.

#include "foundation/SettingRows.h"

class TTaskCipher;
class TTaskIniReader;

class TTaskRowSource : public TSettingSource {
public:
  // cipher may be null where no password is read (a tool's settings file).
  TTaskRowSource(const TTaskIniReader& in, const TTaskCipher* cipher) : In(in), Cipher(cipher) {}
  bool Has(const QString& section, const QString& key) const override;
  QString Text(const QString& section, const QString& key, const QString& def) const override;
  int Number(const QString& section, const QString& key, int def) const override;
  qint64 Int64(const QString& section, const QString& key, qint64 def) const override;
  bool Flag(const QString& section, const QString& key, bool def) const override;
  int Clamped(const QString& section, const QString& key, int def, int min, int max) const override;
  // The reader's range starts at 0: one below min takes def too.
  int InRange(const QString& section, const QString& key, int def, int min, int max) const override;
  QString Password(const QString& section, const QString& key) const override;

  const TTaskIniReader& In;
  const TTaskCipher* Cipher;
};

class TTaskRowSink : public TSettingSink {
public:
  // cipher may be null where no password is written (the short form, a tool's settings file).
  TTaskRowSink(TMemIniFile& out, const TTaskCipher* cipher) : TSettingSink(out), Cipher(cipher) {}
  // Enciphered for its place "Section/Key".
  QString StoredPassword(const QString& section, const QString& key, const QString& password) const override;

  const TTaskCipher* Cipher;
};
