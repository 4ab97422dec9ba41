#pragma once
// The stored-password cipher: how passwords (and, when a task asks for it,
// the commands run before and after a backup) are kept in settings and task
// files.
//
// A text becomes a plain block (a length prefix, the text, random padding),
// the block the AES stream of TEncryption under the stored-password key
// (AES-128, 8-byte salt), and that the base-85 form (passwords) or the
// hexadecimal form (commands). The form is fixed by where a value is stored;
// readers do not guess it.
//
// The key is built from a key text of hexadecimal digits and a scramble byte.
// Both are a setting (section "Security" of the shared configuration file
// "Tarnwick.cfg", keys "PasswordKey" and "PasswordScramble") whose defaults
// are the built-in values, so every program and install reads the others'
// files. With the defaults stored passwords are obscured, not protected.
//
// Padding and salts come from the system's random source. Deciphering never
// raises: the Try... forms tell a failure (wrong key, damaged text, the other
// form) apart from an empty value; the plain forms give an empty result for
// both. Enciphering raises ECryptError only when the random source or the
// cipher fails, or a text is too long for its length prefix. Any thread.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QString>

TN_DECLARE_EXCEPTION(ECryptError, Exception);

// Stored passwords hold at most this many bytes.
inline constexpr int StoredPasswordMaxLen = 64;
// Commands shorter than this are padded to it.
inline constexpr int CommandPadLength = 32;
// The largest length the prefix can hold (13 bits).
inline constexpr int MaxPlainLength = 8191;

// The stored-password key as a setting.
struct TStoredKeySetting {
  QByteArray KeyText;    // hexadecimal digits
  quint8 Scramble = 0;   // XORed into every byte of the key text
};

// The built-in values, the setting's defaults.
TStoredKeySetting BuiltInKeySetting();
// The setting from the configuration file; a missing file, missing keys or
// values that give no key yield the built-in values. A file that exists but
// cannot be read raises EFOpenError: enciphering under another key than the
// user's own must not pass unnoticed.
TStoredKeySetting ReadKeySetting(const QString& cfgFileName);
// The key of a setting (UnscrambleHexText).
QByteArray StoredPasswordKey(const TStoredKeySetting& setting);
// The key of the configuration file's setting; an empty name gives the
// built-in key. Raises like ReadKeySetting.
QByteArray StoredPasswordKey(const QString& cfgFileName = QString());

// Pairs of hexadecimal digits XORed with scramble and de-interleaved; the
// first resulting byte is the length of the text that follows (limited to
// the bytes present).
QByteArray UnscrambleHexText(const QByteArray& hexText, quint8 scramble);
// Output byte `index` of the de-interleaving, from input bytes 2*index
// (first) and 2*index + 1 (second).
quint8 DeinterleaveByte(quint8 first, quint8 second, int index);

// Base-85: a group of four bytes (big-endian value) as five characters "!"
// to "u", an all-zero full group as "z"; a final group of n bytes (1 to 3,
// zero-filled) as its first n + 1 characters.
QByteArray EncodeBase85Group(quint32 value, int byteCount);
// A piece of 2 to 5 characters, padded with "u"; false for a character
// outside "!" to "u" or a value beyond 32 bits.
bool DecodeBase85Group(const char* piece, int length, quint32* value);
QByteArray EncodeBase85(const QByteArray& data);
bool DecodeBase85(const QByteArray& text, QByteArray* data);
// Two upper-case digits per byte; reading takes a pair that is no
// hexadecimal number as 0.
QByteArray EncodeHex(const QByteArray& data);
QByteArray DecodeHex(const QByteArray& text);

// The operations on 8-bit strings. An empty text gives an empty result.
// Passwords are cut to maxLen bytes and padded to maxLen - 1.
QByteArray EncryptPassword(const QByteArray& key, const QByteArray& text, int maxLen, bool asHex);
// Commands shorter than 32 bytes are padded to 32.
QByteArray EncryptCommand(const QByteArray& key, const QByteArray& text, bool asHex);
// The plain block (a prefix for realLen when it is above 0, then text),
// enciphered when key is not empty, in the form named by asHex.
QByteArray EncipherText(const QByteArray& key, const QByteArray& text, int realLen, bool asHex);

// True with the text, or true with an empty text for empty data; false when
// the data does not decipher.
bool TryDecipherText(const QByteArray& key, const QByteArray& data, bool asHex, QByteArray* text);
bool TryDecryptPassword(const QByteArray& key, const QByteArray& data, bool asHex, QByteArray* text);
bool TryDecryptCommand(const QByteArray& key, const QByteArray& data, bool asHex, QByteArray* text);
// The same with an empty result for a failure.
QByteArray DecipherText(const QByteArray& key, const QByteArray& data, bool asHex);
QByteArray DecryptPassword(const QByteArray& key, const QByteArray& data, bool asHex);
QByteArray DecryptCommand(const QByteArray& key, const QByteArray& data, bool asHex);

// The forms the settings code uses: text as UTF-8, passwords in base-85 with
// at most 64 bytes (cut at a character boundary), commands in hexadecimal.
QString EncryptPasswordText(const QByteArray& key, const QString& password);
bool TryDecryptPasswordText(const QByteArray& key, const QString& stored, QString* password);
QString EncryptCommandText(const QByteArray& key, const QString& command);
bool TryDecryptCommandText(const QByteArray& key, const QString& stored, QString* command);
