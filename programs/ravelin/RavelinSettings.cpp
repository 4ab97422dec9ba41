#include "programs/ravelin/RavelinSettings.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ListUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TextFilter.h"

#include <cmath>

namespace ravelin {

namespace {

const QString Config = QStringLiteral("Config");
const QString SourceHistory = QStringLiteral("Source");
const QString ZipHistory = QStringLiteral("ZipArchives");
const QString DestinationHistory = QStringLiteral("Destination");
const QChar PerMille(0x2030);

// "Filter" and "FilterMode" as the file filter takes them: an empty or
// "*.*" text lets every name through, a text the filter refuses is
// dropped, and masks that let every name through switch the filter off.
void ReadFilter(const TMemIniFile& ini, TRavelinConfig& c)
{
  const int stored = ini.ReadInteger(Config, QStringLiteral("FilterMode"), 0);
  c.FilterRegular = (stored & FilterRegularBit) != 0;
  c.FilterMode = stored & 7;
  if (c.FilterMode > static_cast<int>(TFilterMode::fmExclude))
    c.FilterMode = 0;
  TTextFilter filter(true, true);
  filter.SetRegular(c.FilterRegular);
  c.Filter = ini.ReadString(Config, QStringLiteral("Filter"), QString());
  if (c.Filter.isEmpty() || c.Filter == QStringLiteral("*.*"))
    c.Filter = filter.MatchAll();
  try {
    filter.SetFilter(c.Filter);
  } catch (const EFilterError&) {
    c.Filter = filter.MatchAll();
  }
  if (!c.FilterRegular && c.Filter == QStringLiteral("*"))
    c.FilterMode = 0;
}

void ReadHistory(const TMemIniFile& ini, const QString& section, TStringList& list)
{
  LoadHistoryList(ini, section, QString(), list, DefHistoryCount, false);
}

}  // namespace

TRavelinConfig ReadRavelinConfig(const TMemIniFile& ini, const TConfigDefaults& d)
{
  TRavelinConfig c;
  c.Top = ini.ReadInteger(Config, QStringLiteral("Top"), d.Position.y());
  c.Left = ini.ReadInteger(Config, QStringLiteral("Left"), d.Position.x());
  c.Height = ini.ReadInteger(Config, QStringLiteral("Height"), d.ClientSize.height());
  c.Width = ini.ReadInteger(Config, QStringLiteral("Width"), d.ClientSize.width());
  c.PixelsPerInch = ini.ReadInteger(Config, QStringLiteral("PixelsPerInch"), d.PixelsPerInch);
  c.Split = ini.ReadString(Config, QStringLiteral("Split"), QString());
  c.Source = ini.ReadString(Config, QStringLiteral("Source"), QString());
  c.Target = AddPathDelimiter(ini.ReadString(Config, QStringLiteral("Target"), QString()));
  if (c.Target.isEmpty())
    c.Target = AddPathDelimiter(d.UserPath);
  c.Mode = ini.ReadInteger(Config, QStringLiteral("Mode"), ModeWholeDirectory);
  c.ReadProtected = ini.ReadBool(Config, QStringLiteral("ReadProtected"), true);
  c.ChangedMark = ini.ReadBool(Config, QStringLiteral("ArchiveBit"), false);
  c.Unpack = ini.ReadInteger(Config, QStringLiteral("Unpack"), 0) & 0xF;
  c.SubDirs = ini.ReadBool(Config, QStringLiteral("SubDirs"), true);
  c.EmptyDirs = ini.ReadBool(Config, QStringLiteral("EmptyDirs"), false);
  c.Timespan = ini.ReadInteger(Config, QStringLiteral("Timespan"), 2);
  if (c.Timespan < 0)
    c.Timespan = 2;
  c.IgnoreDst = ini.ReadBool(Config, QStringLiteral("IgnoreDst"), false);
  c.BakCopies = ini.ReadInteger(Config, QStringLiteral("BakCopies"), 0);
  if (c.BakCopies < 0 || c.BakCopies > 2)
    c.BakCopies = 0;
  c.BakSuffix = ini.ReadString(Config, QStringLiteral("BakSuffix"), QStringLiteral("bak-#"));
  c.BakDate = ini.ReadInteger(Config, QStringLiteral("BakDate"), d.Today);
  c.RestoreDate = ini.ReadInteger(Config, QStringLiteral("RestoreDate"), d.Today);
  c.SubDirMask = ini.ReadString(Config, QStringLiteral("SubDirMask"), QStringLiteral("*.*"));
  c.DriveId = ini.ReadString(Config, QStringLiteral("DriveID"), QString());
  ReadFilter(ini, c);
  c.ZipDir = ini.ReadBool(Config, QStringLiteral("ZipDir"), false);
  c.LastZipArchive = ini.ReadString(Config, QStringLiteral("LastZipArchive"), QString());
  return c;
}

void WriteRavelinConfig(TMemIniFile& ini, const TRavelinConfig& c)
{
  ini.WriteInteger(Config, QStringLiteral("Top"), c.Top);
  ini.WriteInteger(Config, QStringLiteral("Left"), c.Left);
  ini.WriteInteger(Config, QStringLiteral("Height"), c.Height);
  ini.WriteInteger(Config, QStringLiteral("Width"), c.Width);
  ini.WriteInteger(Config, QStringLiteral("PixelsPerInch"), c.PixelsPerInch);
  ini.WriteString(Config, QStringLiteral("Split"), c.Split);
  ini.WriteString(Config, QStringLiteral("Source"), c.Source);
  ini.WriteString(Config, QStringLiteral("Target"), c.Target);
  ini.WriteInteger(Config, QStringLiteral("Mode"), c.Mode);
  ini.WriteBool(Config, QStringLiteral("ReadProtected"), c.ReadProtected);
  ini.WriteBool(Config, QStringLiteral("ArchiveBit"), c.ChangedMark);
  ini.WriteInteger(Config, QStringLiteral("Unpack"), c.Unpack);
  ini.WriteBool(Config, QStringLiteral("SubDirs"), c.SubDirs);
  ini.WriteBool(Config, QStringLiteral("EmptyDirs"), c.EmptyDirs);
  ini.WriteInteger(Config, QStringLiteral("Timespan"), c.Timespan);
  ini.WriteBool(Config, QStringLiteral("IgnoreDst"), c.IgnoreDst);
  ini.WriteInteger(Config, QStringLiteral("BakCopies"), c.BakCopies);
  ini.WriteString(Config, QStringLiteral("BakSuffix"), c.BakSuffix);
  ini.WriteInteger(Config, QStringLiteral("BakDate"), c.BakDate);
  ini.WriteInteger(Config, QStringLiteral("RestoreDate"), c.RestoreDate);
  ini.WriteString(Config, QStringLiteral("SubDirMask"), c.SubDirMask);
  ini.WriteString(Config, QStringLiteral("DriveID"), c.DriveId);
  ini.WriteInteger(Config, QStringLiteral("FilterMode"), c.FilterMode + (c.FilterRegular ? FilterRegularBit : 0));
  ini.WriteString(Config, QStringLiteral("Filter"), c.Filter);
  ini.WriteBool(Config, QStringLiteral("ZipDir"), c.ZipDir);
  ini.WriteString(Config, QStringLiteral("LastZipArchive"), c.LastZipArchive);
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
  SaveHistoryList(ini, SourceHistory, QString(), true, h.Source, DefHistoryCount, false);
  SaveHistoryList(ini, ZipHistory, QString(), true, h.ZipArchives, DefHistoryCount, false);
  SaveHistoryList(ini, DestinationHistory, QString(), true, h.Destination, DefHistoryCount, false);
}

void WriteRavelinProgramInfo(TUnicodeIniFile& ini)
{
  ini.WriteProgramInfo(QStringLiteral("Program"), ProgInfo.InternalName);
  ini.WriteProgramInfo(QStringLiteral("Version"), ProgInfo.Version);
}

QSize RestoredClientSize(const TRavelinConfig& c, const QSize& designed, int pixelsPerInch)
{
  if (c.PixelsPerInch != pixelsPerInch || c.Width <= 0 || c.Height <= 0)
    return designed;
  return QSize(c.Width, c.Height);
}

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
  if (2 * qint64(width) < centreWidth || 5 * qint64(width) > 4 * qint64(centreWidth))
    return fallback;
  return width;
}

QString WidthToSplit(int width, int centreWidth)
{
  if (centreWidth <= 0)
    return QString();
  return QString::number(std::lround(1000.0 * width / centreWidth)) + PerMille;
}

}  // namespace ravelin
