// The exact bytes of the device copier's settings file "Gantry.ini" and of
// its device task files (".dbj"), for the defaults and for files with every
// value set, against kept files; a kept file read back gives the same
// values and, written again, its bytes.
#include "programs/gantry/GantryConfig.h"

#include "backup/TaskDates.h"
#include "foundation/IniFileUtils.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace gantry;

namespace {

// Takes settings and tasks through a full circle: build the values, write them with the program's
// writers, compare with a kept file, read that file and write what was read once more.
// MakeSettings and MakeTask give defaults or, through FullConfig, a set of chosen values, and the
// two suites run the circle for both. Placeholders fills in what changes from run to run, the
// default dates and the temporary folder. The program name and version are fixed here because the
// writers get them as arguments.
const QString Program = QStringLiteral("Gantry");
const QString Version = QStringLiteral("6.2.1.40");

TDateTime Day(int y, int m, int d)
{
  return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// The default time slot spans the last twelve months up to today.
TKeptPlaceholders Placeholders(const TTempDir& dir)
{
  const TGantryConfig c;
  return {{QStringLiteral("@TODAY@"), TaskDateText(c.TmPeriod.Dat2)},
          {QStringLiteral("@YEARAGO@"), TaskDateText(c.TmPeriod.Dat1)},
          {QStringLiteral("@BASE@"), dir.Path()}};
}

TGantryConfig FullConfig()
{
  TGantryConfig c;
  c.Overwrite = int(TOverwrite::None);
  c.ArchBit = true;
  c.Compress = true;
  c.CompressAsZip = true;
  c.NoCompTypes = NormalizedTypes({QStringLiteral("zip"), QStringLiteral("Bäume"), NoExtensionType});
  c.Regular = true;
  c.FilterMode = TFilterMode::fmExclude;
  // Backslashes, a bar and brackets have to survive the file format unchanged.
  c.Filter = QStringLiteral("^IMG_\\d+\\.(jpg|heic)$");
  c.TmPeriod.Mode = TTimeMode::tmSpan;
  c.TmPeriod.Days = 0;
  // 23/24 + 59/1440 is 23:59 as a fraction of a day, about 0.9993.
  c.TmPeriod.DayTime = 23.0 / 24 + 59.0 / 1440;
  c.TmPeriod.Dat1 = Day(2000, 1, 1);
  c.TmPeriod.Dat2 = Day(2026, 12, 31);
  return c;
}

struct TSettingsCase {
  const char* Kept;
  bool Full;
};

TGantrySettings MakeSettings(bool full)
{
  TGantrySettings s;
  if (!full)
    return s;
  s.Top = 0;
  s.Left = 2560;
  s.Config = FullConfig();
  // The settings are tested with an empty list and the tasks with a filled one.
  s.Config.NoCompTypes.clear();
  s.DestHistory = {QStringLiteral("/backup/%device%"), QStringLiteral("/media/Jörg/Fotos")};
  s.FolderDevices = {{QStringLiteral("Kamera Ä"), QStringLiteral("/media/cam")}};
  return s;
}

// As the window saves it: a folder device at once when it is added, the rest on closing.
QByteArray WrittenSettings(const QString& file, const TGantrySettings& s)
{
  // The devices are in the file before the ini object is made for it, and Save must come before
  // the bytes are read back.
  for (const TFolderDevice& d : s.FolderDevices)
    SaveFolderDevice(file, d);
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
  WriteGantrySettings(ini, s, Program, Version);
  ini.Save();
  return ReadWholeFile(file);
}

class GantrySettingsBytes : public ::testing::TestWithParam<TSettingsCase> {};

TDeviceTask MakeTask(bool full)
{
  TDeviceTask t;
  if (!full)
    return t;
  t.DeviceName = QStringLiteral("Pixel 7 (Jörg)");
  t.Destination = QStringLiteral("/media/Sicherung/%device%/");
  t.Config = FullConfig();
  t.Dirs = {QStringLiteral("Internal storage\\DCIM"), QStringLiteral("Internal storage\\Müsik")};
  return t;
}

// A class of its own, so that the task files get their own list of parameters below.
class GantryTaskBytes : public ::testing::TestWithParam<TSettingsCase> {};

// Test names may hold letters, digits and underscores, so a hyphen and the ending are taken out:
// "full.ini" gives "full".
std::string CaseName(const ::testing::TestParamInfo<TSettingsCase>& info)
{
  return QString::fromLatin1(info.param.Kept).remove(u'-').section(u'.', 0, 0).toStdString();
}

}  // namespace

TEST_P(GantrySettingsBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  const TGantrySettings s = MakeSettings(GetParam().Full);
  const QString kept = QString::fromLatin1(GetParam().Kept);
  ExpectKeptBytes(WrittenSettings(dir.File(QStringLiteral("out.ini")), s), kept, Placeholders(dir));

  const QString in = PutKeptFile(kept, dir.File(QStringLiteral("in.ini")), Placeholders(dir));
  const TGantrySettings read = ReadGantrySettings(TUnicodeIniFile::CreateForRead(in));
  EXPECT_EQ(read, s);
  TGantrySettings again = read;
  again.FolderDevices.clear();  // they stand in the file already
  // The writer works on a copy that still holds the folder devices, so equal bytes show that
  // writing the settings keeps that section.
  QFile::copy(in, dir.File(QStringLiteral("again.ini")));
  ExpectKeptBytes(WrittenSettings(dir.File(QStringLiteral("again.ini")), again), kept, Placeholders(dir));
}

INSTANTIATE_TEST_SUITE_P(Files, GantrySettingsBytes,
                         ::testing::Values(TSettingsCase{"defaults.ini", false}, TSettingsCase{"full.ini", true}),
                         CaseName);

TEST_P(GantryTaskBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  const TDeviceTask t = MakeTask(GetParam().Full);
  const QString kept = QString::fromLatin1(GetParam().Kept);
  SaveDeviceTask(dir.File(QStringLiteral("out.dbj")), t, Program, Version);
  ExpectKeptBytes(dir.Read(QStringLiteral("out.dbj")), kept, Placeholders(dir));

  TDeviceTask read;
  // The kept file is read, not out.dbj, so a mistake made alike by writer and reader cannot cancel
  // itself out.
  LoadDeviceTask(PutKeptFile(kept, dir.File(QStringLiteral("in.dbj")), Placeholders(dir)), read);
  EXPECT_EQ(read, t);
  SaveDeviceTask(dir.File(QStringLiteral("again.dbj")), read, Program, Version);
  ExpectKeptBytes(dir.Read(QStringLiteral("again.dbj")), kept, Placeholders(dir));
}

INSTANTIATE_TEST_SUITE_P(Files, GantryTaskBytes,
                         ::testing::Values(TSettingsCase{"defaults.dbj", false}, TSettingsCase{"full.dbj", true}),
                         CaseName);
