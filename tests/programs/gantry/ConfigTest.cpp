// The settings file, the task file and the command line of the device copier.
#include "programs/gantry/GantryConfig.h"
#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>

using namespace gantry;

namespace {

// Dates are counted in days from 30 December 1899, so 1 March 2026 is 46082; a time of day is a
// fraction of one day.
TDateTime Day(int y, int m, int d)
{
  return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// "Section/Key" of every key line of a file, in file order.
QStringList KeyOrder(const QString& fileName)
{
  // The raw bytes are read here rather than through the ini class, so that the encoding, the line
  // ends and the order on disk are tested themselves.
  QFile f(fileName);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));  // UTF-16 LE with its mark
  // The mark takes two bytes and each remaining pair is one UTF-16 unit, hence the + 2 and the
  // halved length. The cast expects a little-endian machine.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  QStringList keys;
  QString section;
  // Blank lines are skipped, since a line that is not a section header counts as a key. [Config]
  // sets the section, then Top=40 gives Config/Top.
  for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    if (line.startsWith(u'['))
      section = line.mid(1, line.size() - 2);
    else
      keys << section + u'/' + line.section(u'=', 0, 0);
  }
  return keys;
}

TGantryConfig SampleConfig()
{
  TGantryConfig c;
  c.Overwrite = 2;
  c.ArchBit = true;
  c.Compress = true;
  c.CompressAsZip = true;
  // The list repeats jpg in another case; the hand-made task further down names it once, in
  // another order, and has to read as the same list.
  c.NoCompTypes = NormalizedTypes({"zip", "JPG", "jpg", "<ohne>"});
  c.Regular = false;
  c.FilterMode = TFilterMode::fmInclude;
  c.Filter = QStringLiteral("*.jpg|*.png");
  // The period carries days, time of day and both dates at once, so a round trip shows a field
  // that is dropped, whichever of them the mode uses.
  c.TmPeriod.Mode = TTimeMode::tmSpan;
  c.TmPeriod.Days = 30;
  // 7.5 hours of 24 are 0.3125 of a day, stored as 07:30.
  c.TmPeriod.DayTime = 7.5 / 24;
  c.TmPeriod.Dat1 = Day(2026, 3, 1);
  c.TmPeriod.Dat2 = Day(2026, 3, 3);
  return c;
}

TEST(ConfigTest, SettingsFileRoundTripsWithItsKeyOrder)
{
  TTempDir dir;
  const QString name = dir.File("Gantry.ini");
  TGantrySettings s;
  s.Top = 40;
  s.Left = 12;
  s.Config = SampleConfig();
  s.DestHistory = {"/backup/%device%", "/media/usb"};
  {
    // The writer ends with this block, after Save, so the file is complete before KeyOrder opens
    // it.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
    WriteGantrySettings(ini, s, "Gantry", "1.2");
    ini.Save();
  }
  const QStringList expected = {"Unicode/Encoding",     "Unicode/Program",     "Unicode/Version",
                                "Config/Top",           "Config/Left",         "Config/Overwrite",
                                "Config/ArchBit",       "Config/Compress",     "Config/CompressAsZip",
                                "Config/NoCompTypes",   "FileFilter/Regular",  "FileFilter/FilterMode",
                                "FileFilter/Filter",    "TimeSlot/TimeMode",   "TimeSlot/Days",
                                "TimeSlot/DayTime",     "TimeSlot/DateFrom",   "TimeSlot/DateTo",
                                "Destination/History0", "Destination/History1"};
  EXPECT_EQ(KeyOrder(name), expected);
  const TUnicodeIniFile in = TUnicodeIniFile::CreateForRead(name);
  EXPECT_EQ(ReadGantrySettings(in), s);
  // Dates are stored in ISO form.
  EXPECT_EQ(in.ReadString("TimeSlot", "DateFrom", ""), QStringLiteral("2026-03-01"));
  EXPECT_EQ(in.ReadString("TimeSlot", "DayTime", ""), QStringLiteral("07:30"));
}

TEST(ConfigTest, StoredValuesAreReadAsTheirRulesSay)
{
  // Each case writes Ini as the whole settings file and hands the configuration read from it to
  // Check, so the defaults stand in for whatever the text leaves out.
  const struct {
    const char* Name;
    const char* Ini;
    std::function<void(const TGantryConfig&)> Check;
  } cases[] = {
      {"missing file keeps every default", "",
       [](const TGantryConfig& c) { EXPECT_EQ(c, TGantryConfig()); }},
      {"# empties the list", "[Config]\nNoCompTypes=#\n",
       [](const TGantryConfig& c) { EXPECT_TRUE(c.NoCompTypes.isEmpty()); }},
      {"missing list keeps the 36 types", "[Config]\nCompress=1\n",
       [](const TGantryConfig& c) { EXPECT_EQ(c.NoCompTypes.size(), 36); }},
      {"as zip needs compression", "[Config]\nCompress=0\nCompressAsZip=1\n",
       [](const TGantryConfig& c) { EXPECT_FALSE(c.CompressAsZip); }},
      {"time mode 9 reads as 0", "[TimeSlot]\nTimeMode=9\n",
       [](const TGantryConfig& c) { EXPECT_EQ(c.TmPeriod.Mode, TTimeMode::tmAll); }},
      {"a date that does not parse selects All", "[TimeSlot]\nTimeMode=5\nDays=3\nDateFrom=xx\n",
       [](const TGantryConfig& c) {
         EXPECT_EQ(c.TmPeriod.Mode, TTimeMode::tmAll);
         // Only the mode falls back; Days is still taken from the file.
         EXPECT_EQ(c.TmPeriod.Days, 3);
       }},
      {"*.* is all files", "[FileFilter]\nFilterMode=1\nFilter=*.*\n",
       [](const TGantryConfig& c) {
         EXPECT_EQ(c.Filter, QStringLiteral("*"));
         // A filter that lets everything through turns filtering off, even with FilterMode=1 in
         // the file.
         EXPECT_EQ(c.FilterMode, TFilterMode::fmOff);
       }},
      {"an invalid expression is ignored", "[FileFilter]\nRegular=1\nFilterMode=1\nFilter=([a\n",
       [](const TGantryConfig& c) { EXPECT_EQ(c.Filter, QStringLiteral("*")); }},
      {"locale dates of older files still read", "[TimeSlot]\nTimeMode=3\nDateFrom=01.03.2026\nDateTo=03.03.2026\n",
       [](const TGantryConfig& c) {
         EXPECT_EQ(c.TmPeriod.Mode, TTimeMode::tmSpan);
         // 01.03.2026 is read with the day first, as 1 March and not 3 January.
         EXPECT_EQ(c.TmPeriod.Dat1, Day(2026, 3, 1));
         EXPECT_EQ(c.TmPeriod.Dat2, Day(2026, 3, 3));
       }},
  };
  for (const auto& c : cases) {
    TTempDir dir;
    const QString name = dir.Write("Gantry.ini", c.Ini);
    // The checks fail inside the lambdas, so the trace is what names the case in the report.
    SCOPED_TRACE(c.Name);
    c.Check(ReadGantrySettings(TMemIniFile(name)).Config);
  }
}

TEST(ConfigTest, TaskFileRoundTripsAndHoldsExactlyItsKeys)
{
  TTempDir dir;
  const QString name = dir.File("Phone.dbj");
  TDeviceTask t;
  t.DeviceName = QStringLiteral("Test Phone");
  t.Destination = QStringLiteral("/backup/%device%");
  t.Config = SampleConfig();
  // Eleven folders reach index 10, so the keys cover both padded numbers and one that fills two
  // digits by itself: 3 gives Dir03, 10 gives Dir10.
  for (int i = 0; i < 11; ++i)
    t.Dirs << QStringLiteral("Internal storage\\Folder %1").arg(i);
  SaveDeviceTask(name, t, "Gantry", "1.2");
  QStringList expected = {"Unicode/Encoding",   "Unicode/Program",     "Unicode/Version",       "Config/DeviceName",
                          "Config/Destination", "Config/Overwrite",    "Config/ArchBit",        "Config/Compress",
                          "Config/CompressAsZip", "Config/NoCompTypes", "Config/DirCount",      "FileFilter/Regular",
                          "FileFilter/FilterMode", "FileFilter/Filter", "TimeSlot/TimeMode",    "TimeSlot/Days",
                          "TimeSlot/DayTime",   "TimeSlot/DateFrom",   "TimeSlot/DateTo"};
  for (int i = 0; i < 11; ++i)
    expected << QStringLiteral("Directories/Dir%1").arg(i, 2, 10, QChar(u'0'));
  EXPECT_EQ(KeyOrder(name), expected);
  TDeviceTask back;
  LoadDeviceTask(name, back);
  EXPECT_EQ(back, t);

  // Saving a task with fewer folders leaves no stale keys; none: no section.
  t.Dirs.clear();
  SaveDeviceTask(name, t, "Gantry", "1.2");
  const TUnicodeIniFile in = TUnicodeIniFile::CreateForRead(name);
  EXPECT_FALSE(in.SectionExists("Directories"));
  // The default of -1 tells a stored 0 from a key that is not there.
  EXPECT_EQ(in.ReadInteger("Config", "DirCount", -1), 0);
}

TEST(ConfigTest, HandMadeTaskInTheLocaleDateFormReadsTheSame)
{
  TTempDir dir;
  const QString iso = dir.File("iso.dbj");
  TDeviceTask t;
  t.DeviceName = "Cam";
  t.Destination = "/b";
  t.Config = SampleConfig();
  t.Dirs = {"DCIM\\100"};
  SaveDeviceTask(iso, t, "Gantry", "1.2");
  // Differs from the saved file in form only: no Unicode section, dates with the day first,
  // seconds in the time and another order of types. TimeMode=3 is tmSpan and FilterMode=1 is
  // fmInclude.
  const QString hand = dir.Write("hand.dbj", "[Config]\nDeviceName=Cam\nDestination=/b\nOverwrite=2\nArchBit=1\n"
                                             "Compress=1\nCompressAsZip=1\nNoCompTypes=<ohne>,JPG,zip\nDirCount=1\n"
                                             "[FileFilter]\nRegular=0\nFilterMode=1\nFilter=*.jpg|*.png\n"
                                             "[TimeSlot]\nTimeMode=3\nDays=30\nDayTime=07:30:00\n"
                                             "DateFrom=01.03.2026\nDateTo=03.03.2026\n"
                                             "[Directories]\nDir00=DCIM\\100\n");
  TDeviceTask a, b;
  LoadDeviceTask(iso, a);
  LoadDeviceTask(hand, b);
  EXPECT_EQ(a, b);
  // a equal to b would also hold if both lost the same value; the comparison with t rules that
  // out.
  EXPECT_EQ(b, t);
}

TEST(ConfigTest, DirKeysBeyondTheCountAreNotRead)
{
  TTempDir dir;
  const QString name = dir.Write("t.dbj", "[Config]\nDirCount=5\n[Directories]\nDir00=A\nDir04=E\nDir05=F\n");
  TDeviceTask t;
  LoadDeviceTask(name, t);
  // DirCount=5 covers Dir00 to Dir04. The absent Dir01 to Dir03 are skipped rather than added as
  // empty entries, and Dir05 lies outside.
  EXPECT_EQ(t.Dirs, (QStringList{"A", "E"}));
}

TEST(ConfigTest, CommandLine)
{
  TTempDir dir;
  const QString tasks = dir.Path() + u'/';
  const struct {
    QStringList Args;
    // The three flags answer to -d, -c and /F in this order; the text is the task file.
    TGantryOptions Want;
  } cases[] = {
      {{"Phone", "/F"}, {false, false, true, tasks + "Phone.dbj"}},
      {{"Phone.DBJ"}, {false, false, false, tasks + "Phone.DBJ"}},
      {{"/x", "-c"}, {false, true, false, ""}},
      {{"/"}, {false, false, false, ""}},
      {{"-d", "--force", "/clo"}, {true, true, true, ""}},
      {{"a", "b.dbj"}, {false, false, false, tasks + "b.dbj"}},
      {{"/abs/dir/task"}, {false, false, false, "/abs/dir/task.dbj"}},
      {{"--", "/f"}, {false, false, false, "/f.dbj"}},
  };
  // Switches start with / or -, and longer forms such as --force and /clo count too; /x and a lone
  // / change nothing. The last name given wins, and .dbj is added unless it is there already, so
  // Phone.DBJ stays as it is. A name with a full path of its own is not put under tasks. After --
  // nothing is a switch, so /f becomes the file /f.dbj.
  for (const auto& c : cases)
    EXPECT_EQ(ReadGantryCommandLine(c.Args, tasks), c.Want) << c.Args.join(u' ').toStdString();
}

}  // namespace
