#pragma once
// Parsers of FTP directory listings: MLSD lines (RFC 3659) and LIST lines
// in the Unix "ls -l" form and the DOS form of Windows servers. Names stay
// bytes as the server sent them; the caller decodes and judges them.

#include <QByteArray>
#include <QDateTime>
#include <QList>

enum class TFtpItemType { File, Directory, Link, Other };

struct TFtpListItem {
  QByteArray Name;
  TFtpItemType Type = TFtpItemType::File;
  qint64 Size = 0;
  QDateTime Modified;          // invalid when the listing gives no time
  bool ModifiedIsUtc = false;  // MLSD times are UTC; LIST shows the server's clock
};

// One MLSD line ("type=file;size=3;modify=20261216020506; name"). False for
// lines that are no entry; the entries of the directory itself and of its
// parent (type=cdir, type=pdir) are skipped as well.
bool ParseMlsdLine(const QByteArray& line, TFtpListItem& item);
// One LIST line; now dates a Unix line that shows a time instead of a year
// (within the last year, as ls does). False for totals and other lines.
bool ParseListLine(const QByteArray& line, const QDateTime& now, TFtpListItem& item);
// Every entry of a listing's data (lines ending in CR LF or LF).
QList<TFtpListItem> ParseListing(const QByteArray& data, bool mlsd, const QDateTime& now = QDateTime::currentDateTime());
// "YYYYMMDDHHMMSS[.fff]" as UTC; invalid when it is not that.
QDateTime ParseFtpTime(const QByteArray& text);
// The same form for MFMT and MDTM, from a UTC time.
QByteArray FormatFtpTime(const QDateTime& utc);
