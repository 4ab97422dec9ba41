/*
 * Finds text in a document, turns file bytes into text and back, and splits long lines for paper.
 * TBlockDecoder::Start only inspects the first block to settle the encoding; it must return true
 * before Decode, which then takes that same block and the following ones in file order. The name
 * and mark flag it keeps are what EncodeInEncoding needs to write the text back.
 */
#include "ShowMemoText.h"

#include "foundation/TextCodec.h"
#include "ui/WindowUtils.h"

#include <QStringEncoder>
#include <QTextDocument>

QTextCursor FindInDocument(const QTextDocument& doc, const QTextCursor& from, const QString& text,
                           const TFindOptions& options)
{
  if (text.isEmpty() || doc.isEmpty())
    return {};
  QTextDocument::FindFlags flags;
  if (options.MatchCase)
    flags |= QTextDocument::FindCaseSensitively;
  if (options.WholeWord)
    flags |= QTextDocument::FindWholeWords;
  if (!options.Forward)
    flags |= QTextDocument::FindBackward;
  QTextCursor start = from;
  if (!options.Forward && start.hasSelection())
    start.setPosition(from.selectionStart());
  return doc.find(text, start, flags);
}

bool TBlockDecoder::Start(int codePage, const QByteArray& firstBlock)
{
  FFirst = true;
  int bomLength = 0;
  const TTextEncoding bom = DetectByteOrderMark(firstBlock, &bomLength);
  if (codePage > 0) {
    FName = CodePageCodecName(codePage);
    if (FName.isEmpty())
      return false;
  } else if (bom == TTextEncoding::Utf8) {
    FName = "UTF-8";
  } else if (bom == TTextEncoding::Utf16LE) {
    FName = "UTF-16LE";
  } else if (bom == TTextEncoding::Utf16BE) {
    FName = "UTF-16BE";
  } else {
    // A block may end inside a character: only the start must be valid.
    const QByteArray head = firstBlock.left(firstBlock.size() - 4);
    FName = IsValidUtf8(head) ? "UTF-8" : "windows-1252";
  }
  FDecoder = std::make_unique<QStringDecoder>(FName.toLatin1().constData());
  if (!FDecoder->isValid())
    return false;
  FBom = bom != TTextEncoding::Ansi;
  return true;
}

QString TBlockDecoder::Decode(const QByteArray& block)
{
  QString text = FDecoder->decode(block);
  if (FFirst && !text.isEmpty() && text.at(0) == QChar(0xFEFF)) {
    text.remove(0, 1);  // the mark of the file's own encoding
  }
  // A block may end before its first character is complete and give no text; the check for the
  // mark then waits for the next block.
  FFirst = FFirst && text.isEmpty();
  text.remove(QChar(0));
  return text;
}

QByteArray EncodeInEncoding(const QString& text, const QString& encodingName, bool withBom)
{
  QStringEncoder encoder(encodingName.toLatin1().constData(),
                         withBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  // A name without a converter still gives bytes, in UTF-8, and the caller is not told.
  if (!encoder.isValid())
    return EncodeText(text, TTextEncoding::Utf8, withBom);
  return encoder.encode(text);
}

namespace {

bool EndsPiece(QChar c)
{
  return c == u' ' || c == u'\\' || c == u'}';
}

}  // namespace

// With room for 6 characters "ab cd efgh" gives "ab cd " and "* efgh": the prefix counts in the
// width. If fits accepts a text it must accept a shorter one too, since the search stops at the
// first piece that is too wide.
QStringList BreakPrintLine(const QString& line, const std::function<bool(const QString&)>& fits)
{
  QStringList parts;
  QString prefix;
  QString rest = line;
  while (!fits(prefix + rest)) {
    // Whole pieces as long as they fit.
    int cut = 0;
    for (int i = 0; i < rest.size(); ++i)
      if (EndsPiece(rest.at(i))) {
        if (!fits(prefix + rest.left(i + 1)))
          break;
        cut = i + 1;
      }
    if (cut == 0) {
      // Character by character; at least one so that the loop ends.
      cut = 1;
      while (cut < rest.size() && fits(prefix + rest.left(cut + 1)))
        ++cut;
    }
    // No text would be left for a further part, as when a single character is too wide, so the
    // rest goes out below as it is.
    if (cut >= rest.size())
      break;
    parts << prefix + rest.left(cut);
    rest = rest.mid(cut);
    prefix = "* ";
  }
  parts << prefix + rest;
  return parts;
}
