/*
 * Turns passwords and commands into printable text under a key, and back again. Writing pads the
 * text, puts a length prefix before it, runs the block through TEncryption and spells the result
 * as Base85 or hex; reading undoes these steps in reverse order and uses the prefix to drop the
 * padding. The key comes from an ini file or the built-in setting, and is itself unscrambled from
 * hex text first. With an empty key the cipher step is skipped in both directions, so the two
 * sides must agree on key and spelling.
 */
#include "transfer/Crypt.h"

#include "foundation/IniFileUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/Streams.h"
#include "foundation/Translation.h"
#include "transfer/AesLib.h"

#include <algorithm>
#include <openssl/rand.h>

namespace {

// The built-in key text and scramble byte. They only obscure: anyone with
// the program can read what they encipher.
constexpr char BuiltInKeyText[] = "DE85DBE612868896D480D0C4E417C17A0C26E5188282968C";
constexpr quint8 BuiltInScramble = 0xA5;

constexpr char SecuritySection[] = "Security";
constexpr char KeyTextIdent[] = "PasswordKey";
constexpr char ScrambleIdent[] = "PasswordScramble";

constexpr int CipherBufferSize = 4096;
// The longest length that still fits one prefix byte: 222 + 33 = 255.
constexpr int OneBytePrefixMax = 222;

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

bool IsHexText(const QByteArray& text)
{
  for (char c : text)
    if (HexDigit(c) < 0)
      return false;
  return true;
}

// n characters from "!" to "`", each of the 64 codes equally likely.
QByteArray RandomPadding(int n)
{
  // Callers subtract the text's length from the room they have, so n can be negative; that means
  // no padding.
  QByteArray pad(n > 0 ? n : 0, '\0');
  if (pad.isEmpty())
    return pad;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(pad.data()), int(pad.size())) != 1)
    throw ECryptError(_("The system's random source failed"));
  for (char& c : pad)
    c = char(33 + (static_cast<unsigned char>(c) & 63));
  return pad;
}

// The first byte tells the two forms apart. A short length gives 33 or more, while the long form
// keeps the upper five bits there, at most 31. So 5 is stored as the byte 38, and 300 as the bytes
// 1 and 44.
QByteArray LengthPrefix(int length)
{
  if (length <= OneBytePrefixMax)
    return QByteArray(1, char(length + 33));
  QByteArray p(2, '\0');
  p[0] = char((length >> 8) & 0x1F);
  p[1] = char(length & 0xFF);
  return p;
}

// The text a plain block holds; false when it has no prefix.
bool ParsePlainBlock(const QByteArray& plain, QByteArray* text)
{
  if (plain.isEmpty())
    return false;
  const auto b = static_cast<unsigned char>(plain[0]);
  qsizetype start = 1;
  int length;
  // The long form, high byte first: 1 and 44 give 1 * 256 + 44 = 300. The result is capped at
  // MaxPlainLength, the limit EncipherText keeps when writing.
  if (b <= 32) {
    if (plain.size() < 2)
      return false;
    length = std::min<int>(b * 256 + static_cast<unsigned char>(plain[1]), MaxPlainLength);
    start = 2;
  } else {
    length = b - 33;
  }
  // Only a block without a key can claim more than it holds.
  *text = plain.mid(start, std::min<qsizetype>(length, plain.size() - start));
  return true;
}

QByteArray CutUtf8(const QByteArray& utf8, int maxBytes)
{
  if (utf8.size() <= maxBytes)
    return utf8;
  // utf8[n] is the first byte to be dropped, and exists because the text is longer than maxBytes.
  // With "aé" (61 C3 A9) and a limit of 2, A9 is a continuation byte, so n goes back to 1 and only
  // "a" stays.
  int n = maxBytes;
  // Step back over continuation bytes so no character is cut in two.
  while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
    --n;
  return utf8.left(n);
}

}  // namespace

// ---------------------------------------------------------------------------

TStoredKeySetting BuiltInKeySetting()
{
  return {QByteArray(BuiltInKeyText), BuiltInScramble};
}

TStoredKeySetting ReadKeySetting(const QString& cfgFileName)
{
  const TStoredKeySetting builtIn = BuiltInKeySetting();
  if (cfgFileName.isEmpty())
    return builtIn;
  const TMemIniFile cfg(cfgFileName);
  TStoredKeySetting s;
  // Each value falls back on its own: a file that sets only the key text is read with the built-in
  // scramble byte.
  s.KeyText = cfg.ReadString(SecuritySection, KeyTextIdent, QString::fromLatin1(builtIn.KeyText))
                  .trimmed()
                  .toLatin1();
  // Kept as an int until the range check, since the cast to quint8 would turn 256 into a
  // valid-looking 0.
  const int scramble = cfg.ReadInteger(SecuritySection, ScrambleIdent, builtIn.Scramble);
  s.Scramble = quint8(scramble);
  // One unusable value discards both, so a key text from the file is not paired with a replaced
  // scramble byte. A key that unscrambles to nothing also counts as unusable, because an empty key
  // would switch the cipher off.
  if (scramble < 0 || scramble > 255 || s.KeyText.size() % 2 != 0 || !IsHexText(s.KeyText) ||
      StoredPasswordKey(s).isEmpty()) {
    qCWarning(lcTransfer) << "unusable stored-password key in" << cfgFileName
                          << "- using the built-in key";
    return builtIn;
  }
  return s;
}

QByteArray StoredPasswordKey(const TStoredKeySetting& setting)
{
  return UnscrambleHexText(setting.KeyText, setting.Scramble);
}

QByteArray StoredPasswordKey(const QString& cfgFileName)
{
  return StoredPasswordKey(ReadKeySetting(cfgFileName));
}

// Joins one half of each byte, and the index decides which half. For 0x12 and 0x34, an even index
// takes the low halves and gives 0x42, an odd one the high halves and gives 0x13.
quint8 DeinterleaveByte(quint8 first, quint8 second, int index)
{
  if (index % 2 == 0)
    return quint8((first & 0x0F) | ((second & 0x0F) << 4));
  return quint8((first & 0xF0) | ((second & 0xF0) >> 4));
}

QByteArray UnscrambleHexText(const QByteArray& hexText, quint8 scramble)
{
  if (hexText.isEmpty())
    return {};
  QByteArray bytes = DecodeHex(hexText);
  for (char& c : bytes)
    c = char(static_cast<unsigned char>(c) ^ scramble);
  QByteArray out;
  // Two bytes, or four hex digits, make one byte of output; a leftover single byte is ignored.
  for (qsizetype k = 0; 2 * k + 1 < bytes.size(); ++k)
    out.append(char(DeinterleaveByte(quint8(bytes[2 * k]), quint8(bytes[2 * k + 1]), int(k))));
  if (out.isEmpty())
    return {};
  // The first byte is the key's length and what follows the key is filler. A length beyond the
  // data is cut to what is there.
  const int length = static_cast<unsigned char>(out[0]);
  return out.mid(1, std::min<qsizetype>(length, out.size() - 1));
}

// ---------------------------------------------------------------------------

QByteArray EncodeBase85Group(quint32 value, int byteCount)
{
  // Only a full group may shorten to "z". A partial group of zeros keeps its digits, because their
  // number tells the decoder how many bytes to give back.
  if (byteCount >= 4 && value == 0)
    return QByteArray("z");
  char digits[5];
  quint32 v = value;
  for (int i = 4; i >= 0; --i) {
    digits[i] = char('!' + v % 85);
    v /= 85;
  }
  // n bytes need n + 1 digits. The single byte 0x4D, zero-filled to 0x4D000000, starts with the
  // digit values 24 and 63, and just these two are kept.
  return QByteArray(digits, std::clamp(byteCount, 1, 4) + 1);
}

bool DecodeBase85Group(const char* piece, int length, quint32* value)
{
  // A lone digit cannot carry a whole byte, so a group has at least two.
  if (length < 2 || length > 5)
    return false;
  quint64 v = 0;
  for (int i = 0; i < 5; ++i) {
    // Missing digits count as the highest one, 84, which makes up for the digits cut off in
    // encoding: 24 and 63 filled this way give a value whose top byte is 0x4D again.
    const char c = i < length ? piece[i] : 'u';
    if (c < '!' || c > 'u')
      return false;
    // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold, hence the 64-bit sum
    // and the check after the loop.
    v = v * 85 + quint64(c - '!');
  }
  if (v > 0xFFFFFFFFull)
    return false;
  *value = quint32(v);
  return true;
}

QByteArray EncodeBase85(const QByteArray& data)
{
  QByteArray out;
  out.reserve(data.size() / 4 * 5 + 5);
  for (qsizetype i = 0; i < data.size(); i += 4) {
    const int n = int(std::min<qsizetype>(4, data.size() - i));
    quint32 v = 0;
    for (int j = 0; j < 4; ++j)
      v = (v << 8) | (j < n ? static_cast<unsigned char>(data[i + j]) : 0u);
    out += EncodeBase85Group(v, n);
  }
  return out;
}

bool DecodeBase85(const QByteArray& text, QByteArray* data)
{
  QByteArray out;
  out.reserve(text.size() / 5 * 4 + 4);
  qsizetype i = 0;
  while (i < text.size()) {
    // "z" counts only where a group starts; inside a group it lies above "u" and makes the
    // decoding fail.
    if (text[i] == 'z') {
      out.append(4, '\0');
      ++i;
      continue;
    }
    const int k = int(std::min<qsizetype>(5, text.size() - i));
    quint32 v;
    if (!DecodeBase85Group(text.constData() + i, k, &v))
      return false;
    for (int j = 0; j < k - 1; ++j)
      out.append(char(v >> (24 - 8 * j)));
    i += k;
  }
  *data = out;
  return true;
}

QByteArray EncodeHex(const QByteArray& data)
{
  return data.toHex().toUpper();
}

// Doesn't report bad input: a pair with a non-hex character becomes a zero byte, and an odd last
// digit is dropped. ReadKeySetting therefore checks the key text beforehand.
QByteArray DecodeHex(const QByteArray& text)
{
  QByteArray out(text.size() / 2, '\0');
  for (qsizetype i = 0; i < out.size(); ++i) {
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    out[i] = hi < 0 || lo < 0 ? '\0' : char(hi * 16 + lo);
  }
  return out;
}

// ---------------------------------------------------------------------------

QByteArray EncipherText(const QByteArray& key, const QByteArray& text, int realLen, bool asHex)
{
  if (text.isEmpty())
    return {};
  if (realLen > MaxPlainLength)
    throw ECryptError(_("A text of %1 bytes is too long to be stored enciphered (at most %2)")
                          .arg(realLen).arg(MaxPlainLength));
  QByteArray block = (realLen > 0 ? LengthPrefix(realLen) : QByteArray()) + text;
  if (!key.isEmpty()) {
    TEncryption cipher(key, 0, CipherBufferSize);
    TMemoryStream source(block), dest;
    if (!cipher.EncryptStream(source, dest, false))
      throw ECryptError(_("The text could not be enciphered"));
    block = dest.Data();
  }
  return asHex ? EncodeHex(block) : EncodeBase85(block);
}

QByteArray EncryptPassword(const QByteArray& key, const QByteArray& text, int maxLen, bool asHex)
{
  if (text.isEmpty())
    return {};
  const QByteArray cut = text.left(std::max(maxLen, 0));
  const int length = int(cut.size());
  // The 1 subtracted is the prefix byte. With maxLen 50, an 8-byte password gets 41 bytes of
  // padding, and 1 + 8 + 41 = 50; while the prefix takes one byte, shorter passwords thus all give
  // blocks of equal size. One of exactly maxLen bytes gets no padding.
  return EncipherText(key, cut + RandomPadding(maxLen - length - 1), length, asHex);
}

QByteArray EncryptCommand(const QByteArray& key, const QByteArray& text, bool asHex)
{
  if (text.isEmpty())
    return {};
  const int length = int(text.size());
  // Commands are not cut: one longer than CommandPadLength simply gets no padding, and one above
  // MaxPlainLength makes EncipherText throw.
  return EncipherText(key, text + RandomPadding(CommandPadLength - length), length, asHex);
}

bool TryDecipherText(const QByteArray& key, const QByteArray& data, bool asHex, QByteArray* text)
{
  // Cleared first, so the caller finds an empty text after a failure. Empty data is a success,
  // matching the empty result the encrypting side gives for an empty text.
  text->clear();
  if (data.isEmpty())
    return true;
  QByteArray block;
  if (asHex)
    block = DecodeHex(data);
  else if (!DecodeBase85(data, &block))
    return false;
  if (!key.isEmpty()) {
    TEncryption cipher(key, 0, CipherBufferSize);
    TMemoryStream source(block), dest;
    if (!cipher.DecryptStream(source, &dest, block.size(), false))
      return false;
    block = dest.Data();
  }
  return ParsePlainBlock(block, text);
}

bool TryDecryptPassword(const QByteArray& key, const QByteArray& data, bool asHex, QByteArray* text)
{
  return TryDecipherText(key, data, asHex, text);
}

bool TryDecryptCommand(const QByteArray& key, const QByteArray& data, bool asHex, QByteArray* text)
{
  return TryDecipherText(key, data, asHex, text);
}

// Returns an empty text for a failure as well as for empty data; callers that must tell them apart
// use TryDecipherText.
QByteArray DecipherText(const QByteArray& key, const QByteArray& data, bool asHex)
{
  QByteArray text;
  return TryDecipherText(key, data, asHex, &text) ? text : QByteArray();
}

QByteArray DecryptPassword(const QByteArray& key, const QByteArray& data, bool asHex)
{
  return DecipherText(key, data, asHex);
}

QByteArray DecryptCommand(const QByteArray& key, const QByteArray& data, bool asHex)
{
  return DecipherText(key, data, asHex);
}

// ---------------------------------------------------------------------------

QString EncryptPasswordText(const QByteArray& key, const QString& password)
{
  // Cut here at a character boundary, so that the plain byte cut in EncryptPassword finds nothing
  // left to remove.
  const QByteArray bytes = CutUtf8(PasswordBytes(password), StoredPasswordMaxLen);
  return QString::fromLatin1(EncryptPassword(key, bytes, StoredPasswordMaxLen, false));
}

bool TryDecryptPasswordText(const QByteArray& key, const QString& stored, QString* password)
{
  QByteArray bytes;
  password->clear();
  if (!TryDecryptPassword(key, stored.toLatin1(), false, &bytes))
    return false;
  *password = QString::fromUtf8(bytes);
  return true;
}

QString EncryptCommandText(const QByteArray& key, const QString& command)
{
  // Commands are spelled in hex and passwords in Base85; the reading functions pass the same flag.
  return QString::fromLatin1(EncryptCommand(key, command.toUtf8(), true));
}

bool TryDecryptCommandText(const QByteArray& key, const QString& stored, QString* command)
{
  QByteArray bytes;
  command->clear();
  if (!TryDecryptCommand(key, stored.toLatin1(), true, &bytes))
    return false;
  *command = QString::fromUtf8(bytes);
  return true;
}
