#pragma once
// Text encodings of the suite's files.
//
// The "ANSI code page" of the suite is UTF-8: text without a byte-order mark
// is read as UTF-8, falling back to Windows-1252 when the bytes are not valid
// UTF-8. 8-bit names inside binary formats without a UTF-8 flag are
// Windows-1252.

#include <QByteArray>
#include <QString>

enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding that the byte-order mark at the start of data names; Ansi
// when there is none. bomLength receives the length of the mark.
TTextEncoding DetectByteOrderMark(const QByteArray& data, int* bomLength = nullptr);

// Decodes a whole file's bytes by its byte-order mark (dropped from the result).
QString DecodeText(const QByteArray& data, TTextEncoding* detected = nullptr);

// Decodes bytes that carry no byte-order mark in the encoding given.
QString DecodeWithoutMark(const QByteArray& bytes, TTextEncoding encoding);

// Encodes text, with the byte-order mark of the encoding when withBom is set
// (Ansi has none and is written as UTF-8).
QByteArray EncodeText(const QString& text, TTextEncoding encoding, bool withBom);

// BOM-less 8-bit text: UTF-8 when valid, else Windows-1252.
QString DecodeAnsi(const QByteArray& bytes);
bool IsValidUtf8(const QByteArray& bytes);

QString FromWindows1252(const QByteArray& bytes);
// Characters that Windows-1252 lacks become '?'; lossless is cleared then.
QByteArray ToWindows1252(const QString& text, bool* lossless = nullptr);
