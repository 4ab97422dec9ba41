#pragma once
// The suite's machine and user values, kept in ini files: the current user's values
// in "registry.ini" of the per-user settings folder (~/.config/Tarnwick),
// the machine's in /etc/xdg/Tarnwick/registry.ini. A key such as
// "Software\Tarnwick6" is a section, a value is a line in it; keys and value
// names compare without regard to case. The files are UTF-8 text and are
// replaced atomically when written. Readers never raise: a missing or
// unreadable file reads as a missing key.

#include <QString>

enum class TValueRoot { CurrentUser, LocalMachine };

// The key of the suite's values.
inline const QString SuiteValueKey = QStringLiteral("Software\\Tarnwick6");

QString ValueStoreFileName(TValueRoot root);

// False when the file, the key or the value is missing.
bool ReadStoredValue(TValueRoot root, const QString& key, const QString& name, QString* value);
// Creates the folder and the file as needed; raises EWriteError or EFOpenError.
void WriteStoredValue(TValueRoot root, const QString& key, const QString& name, const QString& value);
// Removes a value, or a whole key; nothing happens when it is missing.
// Raises EWriteError when the file cannot be written.
void DeleteStoredValue(TValueRoot root, const QString& key, const QString& name);
void DeleteStoredKey(TValueRoot root, const QString& key);
