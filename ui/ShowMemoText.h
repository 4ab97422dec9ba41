#pragma once
// The parts of the text viewer that need no window: searching the shown
// text (also for the section and error marks of a log), decoding a file
// block by block, and breaking long lines for printing.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTextCursor>

#include <functional>
#include <memory>

class QTextDocument;

struct TFindOptions {
  bool MatchCase = false;
  bool WholeWord = false;
  bool Forward = true;
};

// The next hit after the selection of from (forward) or before it; a null
// cursor when there is none or text is empty.
QTextCursor FindInDocument(const QTextDocument& doc, const QTextCursor& from, const QString& text,
                           const TFindOptions& options);

// Decodes a file in blocks. Code page 0: a byte-order mark selects UTF-8 or
// UTF-16, else the suite's ANSI code page (UTF-8, or Windows-1252 when the
// first block is not valid UTF-8). Another code page decodes with its
// converter, skipping a mark of the same encoding. Zero characters are
// dropped after decoding, so UTF-16 text survives.
class TBlockDecoder {
public:
  // False when the code page has no converter here.
  bool Start(int codePage, const QByteArray& firstBlock);
  QString Decode(const QByteArray& block);
  // The encoding found, for writing the text back the same way.
  const QString& EncodingName() const { return FName; }
  bool HasBom() const { return FBom; }

private:
  std::unique_ptr<QStringDecoder> FDecoder;
  QString FName;
  bool FBom = false;
  bool FFirst = true;
};

// Encodes text in a named encoding (as TBlockDecoder reports it).
QByteArray EncodeInEncoding(const QString& text, const QString& encodingName, bool withBom);

// A printed line and its continuations ("* " + rest) as they fit the
// printable width: pieces end at a blank, a backslash or "}"; a line without
// them, or whose first piece is too wide, is cut character by character.
// At least one character goes on each part, so printing always ends.
QStringList BreakPrintLine(const QString& line, const std::function<bool(const QString&)>& fits);
