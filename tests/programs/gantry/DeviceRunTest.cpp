// The device copy run on a folder device: the selected folders land below
// the destination with the filter, the time slot, the overwrite rule and
// the compression applied, as rsync, gzip and unzip see them; a second run
// copies nothing, a changed file is copied again.
#include "programs/gantry/DeviceRun.h"
#include "tests/programs/gantry/GantryTestSupport.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>

using namespace gantry;
using namespace gantrytest;

namespace {

// Drives TDeviceCopyRun against a folder that stands in for a portable device and checks the
// counts it returns, the lines it logs and the files on disk. TRunFixture writes the device, opens
// it through a TPortableDeviceManager and reads its content; a test then sets up a TGantryConfig
// and calls Run, which turns device paths into folder numbers and copies them. A test that changes
// the device folder afterwards has to read the content again before it runs. The last two tests
// call static helpers and need no device.
class TLines : public TDeviceRunObserver {
public:
  void LogLine(const QString& line, int) override { Lines << line; }
  QStringList Lines;
};

// Gives whole days since 30 December 1899, the zero of TDateTime, so a fraction added to it is the
// time of day: Day(2026, 1, 1) is 46023, and 46023.25 is six in the morning.
TDateTime Day(int y, int m, int d)
{
  return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// The directory iterator promises no order, so the sort is what lets the tests compare with a
// written-out list. Hidden files count too, so a leftover with a leading dot shows.
QStringList FilesBelow(const QString& root)
{
  QStringList names;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    names << QDir(root).relativeFilePath(it.next());
  names.sort();
  return names;
}

// rsync's list of files that differ in content or exist on one side only.
QString RsyncDifferences(const QString& expected, const QString& actual)
{
  // The slashes at the end make rsync compare what is in the two folders. -c goes by checksum
  // instead of size and time, -n changes nothing on disk, and --delete brings in names that exist
  // in actual alone.
  const TToolResult r = RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", expected + "/", actual + "/"});
  // A failing rsync could print nothing, which would read as no difference.
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return QString::fromUtf8(r.Out).trimmed();
}

// The members are initialised in the order they are declared: the temporary folder comes first,
// then the device written into it, then the manager that gets its path.
struct TRunFixture {
  TTempDir Dir;
  QString DeviceFolder = MakeDevice(Dir);
  TPortableDeviceManager Manager{FolderSource(DeviceFolder)};
  TPortableDevice* Device = nullptr;

  TRunFixture()
  {
    Device = Manager.GetDevice(0);
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(Device && Device->Content()->Refresh());
  }
  QList<int> Folders(const QStringList& paths) { return FindTaskFolders(*Device->Content(), paths); }
  TDeviceRunResult Run(const TGantryConfig& config, const QStringList& paths, const QString& dest, TLines& log)
  {
    TDeviceCopyRun run(*Device, config, log);
    return run.RunBackup(Folders(paths), dest);
  }
};

// DCIM holds three files, Docs three and SD card one. The slot starts on 1 January 2026 and drops
// IMG_1.jpg of June 2025, which leaves 2 + 3 + 1 = 6 copies dated 10 January.
TEST(DeviceRunTest, SelectedFoldersLandWithFilterTimeSlotAndCompression)
{
  TRunFixture f;
  // One camera picture is older than the slot lets through.
  SetTime(f.DeviceFolder + "/Internal storage/DCIM/Camera/IMG_1.jpg", QDateTime(QDate(2025, 6, 1), QTime(9, 0)));
  f.Device->Content()->Refresh();
  TGantryConfig c;
  c.Compress = true;  // gzip, except the types of the list
  c.FilterMode = TFilterMode::fmExclude;
  c.Filter = QStringLiteral("*.bin");
  c.TmPeriod.Mode = TTimeMode::tmNewer;
  c.TmPeriod.Dat1 = Day(2026, 1, 1);
  TLines log;
  const QString dest = f.Dir.File("backup/%device%");
  const TDeviceRunResult r = f.Run(c, {"Internal storage\\DCIM", "Internal storage\\Docs", "SD card"}, dest, log);
  EXPECT_EQ(r.Errors, 0) << log.Lines.join(u'\n').toStdString();
  const QString out = f.Dir.File("backup/Test Phone");
  // Pictures keep their names because their types are on the list, while a file without an
  // extension is packed. A backslash and a tab turn into underscores; the colon, question mark and
  // asterisk stay.
  EXPECT_EQ(FilesBelow(out), (QStringList{"Internal storage/DCIM/Camera/IMG_2.jpg", "Internal storage/DCIM/notes.txt.gz",
                                          "Internal storage/Docs/back_slash.txt.gz", "Internal storage/Docs/tab_name.gz",
                                          "Internal storage/Docs/what:is?this*.txt.gz", "SD card/Pictures/a.png"}));
  EXPECT_EQ(r.FilesCopied, 6);
  EXPECT_EQ(QFileInfo(out + "/SD card/Pictures/a.png").lastModified(), DeviceTime());
  // Unpacked, the copies are exactly the selected files.
  for (const QString& name : FilesBelow(out)) {
    // gzip -d replaces the .gz file by the unpacked one under the shorter name. The list of names
    // was made before the loop, so this does not disturb it.
    if (name.endsWith(".gz"))
      ASSERT_EQ(RunTool("gzip", {"-d", out + u'/' + name}).ExitCode, 0) << name.toStdString();
  }
  TTempDir want;
  for (const auto& [path, data] : DeviceFiles()) {
    if (path.contains("IMG_1") || path.endsWith(".bin") || path.contains("/Music/"))
      continue;
    want.Write(QString(path).replace("back\\slash", "back_slash").replace("tab\tname", "tab_name"), data);
  }
  EXPECT_EQ(RsyncDifferences(want.Path(), out), QString());
  EXPECT_TRUE(log.Lines.contains("  Destination directory: " + out + "/Internal storage/DCIM"));
  EXPECT_TRUE(log.Lines.contains("    + Copied: IMG_2.jpg"));
  EXPECT_TRUE(log.Lines.contains("  Subdirectory: Internal storage\\DCIM\\Camera"));
}

TEST(DeviceRunTest, SecondRunCopiesNothingAndAChangedFileIsCopiedAgain)
{
  TRunFixture f;
  TGantryConfig c;  // "existing files when older"
  const QString dest = f.Dir.File("backup");
  TLines first;
  EXPECT_EQ(f.Run(c, {"Internal storage\\DCIM"}, dest, first).FilesCopied, 3);
  TLines second;
  // The copies took over the device's times, so they are equally old, not older, and the rule
  // leaves them alone.
  const TDeviceRunResult again = f.Run(c, {"Internal storage\\DCIM"}, dest, second);
  EXPECT_EQ(again.FilesCopied, 0);
  EXPECT_EQ(again.Errors, 0);
  EXPECT_TRUE(second.Lines.contains("    - Skipped: IMG_1.jpg"));
  EXPECT_EQ(second.Lines.last(), QStringLiteral("  No files copied"));

  // The device's copy changes and is newer: it is copied again, as an update.
  const QString changed = f.DeviceFolder + "/Internal storage/DCIM/notes.txt";
  f.Dir.Write("device/Internal storage/DCIM/notes.txt", "rewritten on the phone");
  // Writing the file gave it the current time, so the time is set afterwards: 12 January against
  // the copy's 10 January makes the copy the older one.
  SetTime(changed, DeviceTime().addDays(2));
  f.Device->Content()->Refresh();
  TLines third;
  EXPECT_EQ(f.Run(c, {"Internal storage\\DCIM"}, dest, third).FilesCopied, 1);
  EXPECT_TRUE(third.Lines.contains("    + Updated: notes.txt"));
  EXPECT_EQ(ReadWholeFile(dest + "/Internal storage/DCIM/notes.txt"), QByteArray("rewritten on the phone"));
}

TEST(DeviceRunTest, OverwriteRules)
{
  // Equal times are the edge of WhenOlder: a copy with the device's own time is not older and
  // stays. None keeps even an older copy, and All replaces one just as old.
  const struct {
    TOverwrite Rule;
    bool Older;  // the existing copy is older than the device's file
    bool Copied;
  } cases[] = {{TOverwrite::WhenOlder, true, true},  {TOverwrite::WhenOlder, false, false},
               {TOverwrite::None, true, false},      {TOverwrite::All, false, true}};
  for (const auto& k : cases) {
    TRunFixture f;
    const QString copy = f.Dir.Write("backup/SD card/Pictures/a.png", "old copy");
    SetTime(copy, k.Older ? DeviceTime().addDays(-1) : DeviceTime());
    TGantryConfig c;
    c.Overwrite = int(k.Rule);
    TLines log;
    EXPECT_EQ(f.Run(c, {"SD card\\Pictures"}, f.Dir.File("backup"), log).FilesCopied, k.Copied ? 1 : 0)
        << int(k.Rule) << k.Older;
    EXPECT_EQ(ReadWholeFile(copy) == "old copy", !k.Copied) << int(k.Rule) << k.Older;
  }
}

TEST(DeviceRunTest, ZipCopiesStoreTypesOfTheListAndDeflateTheRest)
{
  TRunFixture f;
  TGantryConfig c;
  c.Compress = true;
  c.CompressAsZip = true;
  TLines log;
  const QString dest = f.Dir.File("backup");
  EXPECT_EQ(f.Run(c, {"Internal storage\\DCIM"}, dest, log).Errors, 0);
  const QString dir = dest + "/Internal storage/DCIM/";
  EXPECT_EQ(FilesBelow(dir), (QStringList{"Camera/IMG_1.jpg.zip", "Camera/IMG_2.jpg.zip", "notes.txt.zip"}));
  const char* script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "i = z.infolist()[0]\n"
      "print(len(z.infolist()), i.filename, i.compress_type, z.testzip())\n";
  // The script prints the number of entries, the entry's name, its method and the checksum result.
  // Method 0 is stored, 8 is deflated, and None means no damaged entry was found.
  EXPECT_EQ(Out(RunTool(SystemPython(), {"-c", script, dir + "Camera/IMG_1.jpg.zip"})), "1 IMG_1.jpg 0 None");
  EXPECT_EQ(Out(RunTool(SystemPython(), {"-c", script, dir + "notes.txt.zip"})), "1 notes.txt 8 None");
  EXPECT_EQ(RunTool("unzip", {"-p", dir + "notes.txt.zip"}).Out, DeviceFiles()[2].second);
}

TEST(DeviceRunTest, EmptyDestinationIsRefusedAndNothingIsCopied)
{
  TRunFixture f;
  TLines log;
  const TDeviceRunResult r = f.Run(TGantryConfig(), {"SD card"}, "  ", log);
  EXPECT_EQ(r.Errors, 1);
  EXPECT_EQ(r.FilesCopied, 0);
  EXPECT_TRUE(log.Lines.join(u'\n').contains("No destination directory"));
  TLines none;
  TDeviceCopyRun run(*f.Device, TGantryConfig(), none);
  run.RunBackup({}, f.Dir.File("b"));
  EXPECT_EQ(none.Lines, QStringList{"No directory selected"});
}

// A device that will not tell the modification times.
class TNoTimeSource : public TDeviceSource {
public:
  explicit TNoTimeSource(std::unique_ptr<TDeviceSource> inner) : FInner(std::move(inner)) {}
  QList<TDeviceEntry> ListDevices() override { return FInner->ListDevices(); }
  std::unique_ptr<TDeviceConnection> Open(const QString& id, QString& error) override
  {
    struct TConn : TDeviceConnection {
      std::unique_ptr<TDeviceConnection> In;
      TDeviceProps DeviceProps() override { return In->DeviceProps(); }
      int EnumObjects(const QString& p, QStringList& c) override { return In->EnumObjects(p, c); }
      bool ReadProps(const QString& id, TObjectProps& props) override
      {
        const bool ok = In->ReadProps(id, props);
        props.Modified.reset();
        return ok;
      }
      int OpenContent(const QString& id, std::shared_ptr<QIODevice>& s, quint32& b) override
      {
        return In->OpenContent(id, s, b);
      }
    };
    auto c = std::make_unique<TConn>();
    c->In = FInner->Open(id, error);
    // If the wrapped source fails to open, null is passed on instead of a wrapper around nothing.
    return c->In ? std::move(c) : nullptr;
  }

private:
  std::unique_ptr<TDeviceSource> FInner;
};

TEST(DeviceRunTest, FilesWithoutADeviceTimeAreAlwaysCopied)
{
  TTempDir dir;
  TPortableDeviceManager m(std::make_unique<TNoTimeSource>(FolderSource(MakeDevice(dir))));
  TPortableDevice* d = m.GetDevice(0);
  ASSERT_TRUE(d && d->Content()->Refresh());
  TGantryConfig c;
  c.TmPeriod.Mode = TTimeMode::tmOlder;  // would select nothing of a known time
  c.TmPeriod.Dat2 = Day(2000, 1, 1);
  // The first pass shows that an unknown time gets through the slot, the second that it also gets
  // past the default overwrite rule, although a copy exists by then.
  for (int run = 0; run < 2; ++run) {
    TLines log;
    TDeviceCopyRun copy(*d, c, log);
    EXPECT_EQ(copy.RunBackup(FindTaskFolders(*d->Content(), {"SD card\\Pictures"}), dir.File("b")).FilesCopied, 1)
        << run;
  }
}

TEST(DeviceRunTest, TimeSlotComparesLocalTimes)
{
  TTimePeriod p;
  const TDateTime today = Day(2026, 3, 20);
  // Most pairs sit on both sides of a limit. With today the 20th and Days 7, the last days begin
  // on the 13th at midnight, and 0.99 of the 12th belongs to the previous days. The span takes in
  // the whole of its last day, the 3rd, while tmOlder stops before the 3rd begins. For tmToday,
  // DayTime 0.25 is six o'clock, and 0.24 is too early.
  const struct {
    TTimeMode Mode;
    TDateTime Time;
    bool In;
  } cases[] = {
      {TTimeMode::tmLastDays, Day(2026, 3, 13) + 0.01, true},  {TTimeMode::tmLastDays, Day(2026, 3, 12) + 0.99, false},
      {TTimeMode::tmPrevDays, Day(2026, 3, 12) + 0.99, true},  {TTimeMode::tmPrevDays, Day(2026, 3, 13), false},
      {TTimeMode::tmSpan, Day(2026, 3, 3) + 0.99, true},       {TTimeMode::tmSpan, Day(2026, 3, 4), false},
      {TTimeMode::tmOlder, Day(2026, 3, 2) + 0.99, true},      {TTimeMode::tmOlder, Day(2026, 3, 3), false},
      {TTimeMode::tmToday, today + 0.25, true},                {TTimeMode::tmToday, today + 0.24, false},
      {TTimeMode::tmNewer, Day(2026, 3, 1), true},             {TTimeMode::tmAll, 0, true},
  };
  p.Days = 7;
  p.Dat1 = Day(2026, 3, 1);
  p.Dat2 = Day(2026, 3, 3);
  p.DayTime = 0.25;
  for (const auto& k : cases) {
    p.Mode = k.Mode;
    EXPECT_EQ(TDeviceCopyRun::InTimeSlot(p, k.Time, today), k.In) << int(k.Mode) << " " << k.Time;
  }
}

TEST(DeviceRunTest, DestinationPlaceholdersExpandInAnyCase)
{
  const QDateTime now(QDate(2026, 3, 20), QTime(10, 0));
  EXPECT_EQ(TDeviceCopyRun::ExpandDevicePlaceholders("/b/%DEVICE%-%Date%", "Phone", now),
            QStringLiteral("/b/Phone-2026-03-20"));
  // A device name never adds folders.
  EXPECT_EQ(TDeviceCopyRun::ExpandDevicePlaceholders("/b/%device%", "../x/y", now), QStringLiteral("/b/.._x_y"));
}

}  // namespace
