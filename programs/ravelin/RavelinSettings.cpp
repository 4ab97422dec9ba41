/*
 * Reads and writes the restore window's settings and its histories in an ini file, and turns
 * stored window measures into usable ones. One table of rows drives both directions for the Config
 * section, so a setting is added or renamed in one place. Reading first fills a TRavelinConfig
 * with the start values and then lets the rows overwrite them. The filter, the target and the
 * Unpack bits go through functions of their own because they need checks or a second key. The
 * histories lie in separate sections, and the size and split helpers work on values already read,
 * without touching the file.
 */
#include "programs/ravelin/RavelinSettings.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ListUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/TextFilter.h"

#include <climits>
#include <cmath>

namespace ravelin {

namespace {

// These names are the sections in users' existing files; changing one leaves the stored entries
// unread.
const QString Config = QStringLiteral("Config");
const QString SourceHistory = QStringLiteral("Source");
const QString ZipHistory = QStringLiteral("ZipArchives");
const QString DestinationHistory = QStringLiteral("Destination");
const QChar PerMille(0x2030);

using T = TRavelinConfig;
using TRow = TSettingRow<T>;
namespace R = SettingRows;

// "Filter" and "FilterMode" as the file filter takes them: an empty or
// "*.*" text lets every name through, a text the filter refuses is
// dropped, and masks that let every name through switch the filter off.
const QString FilterKey = QStringLiteral("Filter");

// One row covers two keys: at.Key holds the mode number with the regular-expression flag in it,
// FilterKey the text.
void ReadFilter(const TSettingSource& in, const TRowPlace& at, T& c)
{
  const int stored = in.Number(at.Section, at.Key, 0);
  c.FilterRegular = (stored & FilterRegularBit) != 0;
  c.FilterMode = stored & 7;
  // Three bits can hold up to 7, so a number beyond the last known mode falls back to 0; the
  // regular flag is kept.
  if (c.FilterMode > static_cast<int>(TFilterMode::fmExclude))
    c.FilterMode = 0;
  TTextFilter filter(true, true);
  // Set before MatchAll and SetFilter are called, so that both work in the syntax the text was
  // stored for.
  filter.SetRegular(c.FilterRegular);
  c.Filter = in.Text(at.Section, FilterKey, QString());
  if (c.Filter.isEmpty() || c.Filter == QStringLiteral("*.*"))
    c.Filter = filter.MatchAll();
  try {
    filter.SetFilter(c.Filter);
  } catch (const EFilterError&) {
    c.Filter = filter.MatchAll();
  }
  // Stands last so that it also sees a text replaced by MatchAll above. Regular expressions keep
  // their mode whatever the text.
  if (!c.FilterRegular && c.Filter == QStringLiteral("*"))
    c.FilterMode = 0;
}

void WriteFilter(const TSettingSink& out, const TRowPlace& at, const T& c)
{
  // The sum equals a bitwise or only while FilterMode does not contain the flag bit itself;
  // ReadFilter keeps the mode between 0 and fmExclude.
  out.Number(at.Section, at.Key, c.FilterMode + (c.FilterRegular ? FilterRegularBit : 0));
  out.Text(at.Section, FilterKey, c.Filter);
}

// With "/"; empty: the destination the window starts with.
void ReadTarget(const TSettingSource& in, const TRowPlace& at, T& c)
{
  const QString target = AddPathDelimiter(in.Text(at.Section, at.Key, QString()));
  if (!target.isEmpty())
    c.Target = target;
}

void WriteTarget(const TSettingSink& out, const TRowPlace& at, const T& c)
{
  out.Text(at.Section, at.Key, c.Target);
}

// Only the four bits of "Unpack" count.
void ReadUnpack(const TSettingSource& in, const TRowPlace& at, T& c)
{
  // A stored 19 (binary 10011) is read as 3.
  c.Unpack = in.Number(at.Section, at.Key, 0) & 0xF;
}

void WriteUnpack(const TSettingSink& out, const TRowPlace& at, const T& c)
{
  out.Number(at.Section, at.Key, c.Unpack);
}

// The keys of [Config] in the order they are written; the window's place,
// size and the dates keep what the start gives when missing.
const std::vector<TRow>& ConfigRows()
{
  // Built once, at the first call, and then shared by reading and writing.
  static const std::vector<TRow> rows{
      R::Kept(R::Number<TRow, &T::Top>(QStringLiteral("Top"), 0)),
      R::Kept(R::Number<TRow, &T::Left>(QStringLiteral("Left"), 0)),
      R::Kept(R::Number<TRow, &T::Height>(QStringLiteral("Height"), 0)),
      R::Kept(R::Number<TRow, &T::Width>(QStringLiteral("Width"), 0)),
      R::Kept(R::Number<TRow, &T::PixelsPerInch>(QStringLiteral("PixelsPerInch"), 0)),
      R::Text<TRow>(QStringLiteral("Split"), &T::Split),
      R::Text<TRow>(QStringLiteral("Source"), &T::Source),
      R::Custom<TRow>(QStringLiteral("Target"), ReadTarget, WriteTarget),
      R::Number<TRow, &T::Mode>(QStringLiteral("Mode"), ModeWholeDirectory),
      R::Flag<TRow>(QStringLiteral("ReadProtected"), &T::ReadProtected, true),
      R::Flag<TRow>(QStringLiteral("ArchiveBit"), &T::ChangedMark, false),
      R::Custom<TRow>(QStringLiteral("Unpack"), ReadUnpack, WriteUnpack),
      R::Flag<TRow>(QStringLiteral("SubDirs"), &T::SubDirs, true),
      R::Flag<TRow>(QStringLiteral("EmptyDirs"), &T::EmptyDirs, false),
      R::InRange<TRow, &T::Timespan>(QStringLiteral("Timespan"), 2, 0, INT_MAX),
      R::Flag<TRow>(QStringLiteral("IgnoreDst"), &T::IgnoreDst, false),
      R::InRange<TRow, &T::BakCopies>(QStringLiteral("BakCopies"), 0, 0, 2),
      R::Text<TRow>(QStringLiteral("BakSuffix"), &T::BakSuffix, QStringLiteral("bak-#")),
      R::Kept(R::Number<TRow, &T::BakDate>(QStringLiteral("BakDate"), 0)),
      R::Kept(R::Number<TRow, &T::RestoreDate>(QStringLiteral("RestoreDate"), 0)),
      R::Text<TRow>(QStringLiteral("SubDirMask"), &T::SubDirMask, QStringLiteral("*.*")),
      R::Text<TRow>(QStringLiteral("DriveID"), &T::DriveId),
      R::Custom<TRow>(QStringLiteral("FilterMode"), ReadFilter, WriteFilter),
      R::Flag<TRow>(QStringLiteral("ZipDir"), &T::ZipDir, false),
      R::Text<TRow>(QStringLiteral("LastZipArchive"), &T::LastZipArchive),
  };
  return rows;
}

void ReadHistory(const TMemIniFile& ini, const QString& section, TStringList& list)
{
  LoadHistoryList(ini, section, QString(), list, DefHistoryCount, false);
}

}  // namespace

TRavelinConfig ReadRavelinConfig(const TMemIniFile& ini, const TConfigDefaults& d)
{
  TRavelinConfig c;
  // These values must be in place before the rows are read: rows marked Kept, and ReadTarget on an
  // empty text, leave the field as it is.
  c.Top = d.Position.y();
  c.Left = d.Position.x();
  c.Height = d.ClientSize.height();
  c.Width = d.ClientSize.width();
  c.PixelsPerInch = d.PixelsPerInch;
  c.Target = AddPathDelimiter(d.UserPath);
  c.BakDate = c.RestoreDate = d.Today;
  ReadSettingRows(ConfigRows(), TIniSettingSource(ini), Config, c);
  return c;
}

void WriteRavelinConfig(TMemIniFile& ini, const TRavelinConfig& c)
{
  WriteSettingRows(ConfigRows(), TSettingSink(ini), Config, c);
}

TRavelinHistories ReadRavelinHistories(const TMemIniFile& ini)
{
  TRavelinHistories h;
  ReadHistory(ini, SourceHistory, h.Source);
  ReadHistory(ini, ZipHistory, h.ZipArchives);
  ReadHistory(ini, DestinationHistory, h.Destination);
  return h;
}

void WriteRavelinHistories(TMemIniFile& ini, const TRavelinHistories& h)
{
  // Section names and DefHistoryCount must match those used in ReadRavelinHistories, or a list is
  // not found again.
  SaveHistoryList(ini, SourceHistory, QString(), true, h.Source, DefHistoryCount, false);
  SaveHistoryList(ini, ZipHistory, QString(), true, h.ZipArchives, DefHistoryCount, false);
  SaveHistoryList(ini, DestinationHistory, QString(), true, h.Destination, DefHistoryCount, false);
}

void WriteRavelinProgramInfo(TUnicodeIniFile& ini)
{
  ini.WriteProgramInfo(QStringLiteral("Program"), ProgInfo.InternalName);
  ini.WriteProgramInfo(QStringLiteral("Version"), ProgInfo.Version);
}

// Sizes are in pixels and are not scaled: a window saved at 96 pixels per inch and opened at 120
// gets the designed size. So does one with a zero or negative side.
QSize RestoredClientSize(const TRavelinConfig& c, const QSize& designed, int pixelsPerInch)
{
  if (c.PixelsPerInch != pixelsPerInch || c.Width <= 0 || c.Height <= 0)
    return designed;
  return QSize(c.Width, c.Height);
}

// Takes "750‰" as a share and "750" as pixels. With a centre of 1200, "750‰" gives 900. Text that
// is no number gives the fallback, 80 percent of the centre.
int SplitToWidth(const QString& split, int centreWidth)
{
  const int fallback = MulDiv(800, centreWidth, 1000);
  const QString text = split.trimmed();
  int width = 800;
  if (!text.isEmpty()) {
    const bool perMille = text.endsWith(PerMille);
    bool ok = false;
    const int n = (perMille ? text.chopped(1).trimmed() : text).toInt(&ok);
    if (!ok)
      return fallback;
    width = perMille ? MulDiv(n, centreWidth, 1000) : n;
  }
  // Accepts widths from half to four fifths of the centre, both included. With 1200 that is 600 to
  // 960, so "900‰", or 1080, ends as 960. The 64-bit products keep a huge stored number from
  // overflowing.
  if (2 * qint64(width) < centreWidth || 5 * qint64(width) > 4 * qint64(centreWidth))
    return fallback;
  return width;
}

// Stores a share, so the split follows the centre when its width changes: 900 of 1200 becomes
// "750‰". Rounding to whole per mille can move the width read back by a pixel or so on wide
// windows.
QString WidthToSplit(int width, int centreWidth)
{
  // Avoids dividing by zero while the centre has no width.
  if (centreWidth <= 0)
    return QString();
  return QString::number(std::lround(1000.0 * width / centreWidth)) + PerMille;
}

}  // namespace ravelin
