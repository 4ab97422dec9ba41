/*
 * Loads and saves a printer record through one table of rows that ties ini keys to record fields.
 * Loading fills a default record row by row from the section, and saving walks the same table, so
 * both directions agree on keys and order. Both calls also replace a file name held for the whole
 * process, which ViewIniName hands out.
 */
#include "PrinterSettings.h"

#include "foundation/IniFileUtils.h"
#include "foundation/SettingRows.h"

namespace {

namespace R = SettingRows;
using P = TPrinterSettings;
using M = TPrinterMargins;
using TRow = TSettingRow<P>;

// Only the four style bits count.
void ReadStyle(const TSettingSource& in, const TRowPlace& at, P& s)
{
  // A stored 19 (0x13) becomes 3 here, as the mask drops bit 4; a missing key is read as 0.
  s.FontStyle = quint8(in.Number(at.Section, at.Key, 0) & 0x0F);
}

void WriteStyle(const TSettingSink& out, const TRowPlace& at, const P& s)
{
  out.Number(at.Section, at.Key, s.FontStyle);
}

// 1 is landscape, any other value portrait.
void ReadOrientation(const TSettingSource& in, const TRowPlace& at, P& s)
{
  s.Orientation = in.Number(at.Section, at.Key, 0) == 1 ? TPrinterOrientation::poLandscape
                                                         : TPrinterOrientation::poPortrait;
}

// Writes the enum's own number, so poLandscape has to keep the value 1 for ReadOrientation to
// recognise it.
void WriteOrientation(const TSettingSink& out, const TRowPlace& at, const P& s)
{
  out.Number(at.Section, at.Key, int(s.Orientation));
}

// The keys of the section in the order they are written; a missing key
// keeps the record's default.
const std::vector<TRow>& PrinterRows()
{
  // Built on the first call and shared by loading and saving; a row added here takes part in both.
  static const std::vector<TRow> rows{
      R::Kept(R::Text<TRow>(QStringLiteral("Printer"), &P::PrtName)),
      R::Kept(R::Number<TRow, &P::Margins, &M::Top>(QStringLiteral("TopMargin"), 0)),
      R::Kept(R::Number<TRow, &P::Margins, &M::Bottom>(QStringLiteral("BottomMargin"), 0)),
      R::Kept(R::Number<TRow, &P::Margins, &M::Left>(QStringLiteral("LeftMargin"), 0)),
      R::Kept(R::Number<TRow, &P::Margins, &M::Right>(QStringLiteral("RightMargin"), 0)),
      R::Kept(R::Text<TRow>(QStringLiteral("FontName"), &P::FontName)),
      R::Kept(R::Number<TRow, &P::FontSize>(QStringLiteral("FontSize"), 0)),
      R::Custom<TRow>(QStringLiteral("FontStyle"), ReadStyle, WriteStyle),
      R::Custom<TRow>(QStringLiteral("Orientation"), ReadOrientation, WriteOrientation),
  };
  return rows;
}

QString& ViewIni()
{
  static QString name;
  return name;
}

}  // namespace

const QString& ViewIniName()
{
  return ViewIni();
}

TPrinterSettings LoadPrinterSettings(const QString& iniName, const QString& section)
{
  // Done before the empty check, so an empty name also replaces the remembered one.
  ViewIni() = iniName;
  TPrinterSettings s;
  if (iniName.isEmpty() || section.isEmpty())
    return s;
  const TUnicodeIniFile ini(iniName, TIniOpen::ForRead);
  ReadSettingRows(PrinterRows(), TIniSettingSource(ini), section, s);
  return s;
}

void SavePrinterSettings(const QString& iniName, const QString& section, const TPrinterSettings& s)
{
  ViewIni() = iniName;
  if (iniName.isEmpty() || section.isEmpty())
    return;
  TUnicodeIniFile ini(iniName, TIniOpen::ForWrite);
  WriteSettingRows(PrinterRows(), TSettingSink(ini), section, s);
  // Comes after the rows, so that the file is saved with the new values in it.
  ini.Save();
}
