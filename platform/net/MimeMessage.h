#pragma once
// A mail message in Internet format: header fields with RFC 2047 encoded
// words for non-ASCII text, a text body (plain, HTML or both) and file
// attachments. Header texts lose CR and LF, so no caller text can add a
// header of its own.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct TMailAddress {
  QString Name;
  QString Address;
  bool IsEmpty() const { return Address.trimmed().isEmpty(); }
};

struct TMimeText {
  QByteArray ContentType;  // e.g. "text/plain; charset=utf-8"
  QByteArray Body;         // already in the charset named
};

struct TMimeAttachment {
  QString FileName;        // the name the receiver sees
  QByteArray ContentType;
  QByteArray Data;
};

struct TMimeMessage {
  TMailAddress From;
  QList<TMailAddress> To;
  QList<TMailAddress> Cc;  // blind copies go in the envelope only
  QString Subject;
  int Priority = 3;        // 1 highest to 5 lowest
  QList<QPair<QByteArray, QString>> ExtraHeaders;
  // One text gives a single part; two (plain, HTML) a multipart/alternative.
  QList<TMimeText> Texts;
  QList<TMimeAttachment> Attachments;
};

// The message with CR LF line ends, ready for the DATA command (not yet
// dot-stuffed). Boundary is the base of the multipart boundaries.
QByteArray ComposeMime(const TMimeMessage& message, const QByteArray& boundary);
// A header text as it goes on the wire: CR and LF replaced by blanks,
// RFC 2047 "B" words (UTF-8) where it holds non-ASCII or control text.
QByteArray EncodeHeaderText(const QString& text);
// "Name <address>" with the name encoded or quoted as needed.
QByteArray EncodeAddress(const TMailAddress& address);
// Text without CR and LF (each becomes a blank).
QString WithoutLineBreaks(QString text);
// A content type guessed from a file name's extension.
QByteArray MimeTypeOfFile(const QString& fileName);
