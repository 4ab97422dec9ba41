#pragma once
// The password a task asks for before the editor overwrites its file. It is
// a guard against overwriting by mistake, not protection: the file itself
// stays readable and writable by its owner. It is kept as a salted
// PBKDF2-HMAC-SHA256 hash ("pbkdf2-sha256$rounds$salt$hash", base64), so the
// task file never holds it in any recoverable form; a plain password read
// from an older file is still accepted. Comparisons take constant time.

#include <QString>

// A new hash of password with a fresh random salt; empty for an empty password.
QString HashOverwritePassword(const QString& password);
bool IsOverwritePasswordHash(const QString& stored);
// True when typed is the password that stored stands for (a hash, or the
// plain text of an older file).
bool OverwritePasswordMatches(const QString& stored, const QString& typed);
