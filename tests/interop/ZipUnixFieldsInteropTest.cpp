// What zip entries of the archive writer carry of Unix files (mode, owner
// ids, exact times of any year, folder entries of empty folders), read by
// zipinfo, Python's zipfile, unzip, 7-Zip and bsdtar, and by the suite's own
// reader.

#include "tests/interop/ZipToolChecks.h"
#include "transfer/ZipRead.h"
#include "transfer/ZipWrite.h"

#include <QMap>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace {

struct TEntryCase {
  const char* Name;  // below the archive's base; folders end with "/"
  mode_t Mode;
  qint64 Time;       // Unix seconds, UTC
  // The 32 bits of the extended timestamp hold the time: tools that read no
  // other field (unzip, bsdtar) get it; 7-Zip also reads the NTFS field.
  bool InExtendedRange;
};

// 1975 is before the first DOS date; 2040 after 2038; 1969 and 2110 lie
// outside the 32 bits and go into the NTFS field.
const TEntryCase kCases[] = {
    {"tools/", 0750, 946684799, true},          // 1999-12-31 23:59:59
    {"empty/", 0700, 473385600, true},          // 1985-01-01, nothing in it
    {"tools/setuid.bin", 04755, 170856000, true},  // 1975-06-01 12:00:00
    {"private.txt", 0600, 981173106, true},     // 2001-02-03 04:05:06
    {"late.txt", 0644, 2208988800, true},       // 2040-01-01
    {"read-only.txt", 0444, 4431168000, false},  // 2110-06-01
    {"old.txt", 0640, -14182980, false},        // 1969-07-20 20:17:00
};

void SetTime(const QString& path, qint64 seconds)
{
  const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// The tree of kCases below root (folder times last: files change them).
void MakeTree(const QString& root)
{
  for (const TEntryCase& c : kCases) {
    const QString path = root + "/" + c.Name;
    if (QString(c.Name).endsWith('/')) {
      QDir().mkpath(path);
    } else {
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(c.Name) + " holds this\n");
    }
  }
  for (const bool folders : {false, true})
    for (const TEntryCase& c : kCases)
      if (QString(c.Name).endsWith('/') == folders) {
        const QString path = root + "/" + c.Name;
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.Mode), 0);
        SetTime(path, c.Time);
      }
}

struct TSeen {
  mode_t Mode = 0;
  qint64 Time = 0;
};

TSeen Seen(const QString& path)
{
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return {};
  return {mode_t(st.st_mode), qint64(st.st_mtim.tv_sec)};
}

// zipinfo's "Unix file attributes" per entry name.
QMap<QString, QString> ZipinfoModes(const QString& zip)
{
  QMap<QString, QString> modes;
  const TToolResult r = RunTool("zipinfo", {"-v", zip});
  EXPECT_EQ(r.ExitCode, 0);
  QString name;
  bool nameNext = false;
  for (const QString& line : QString::fromUtf8(r.Out).split('\n')) {
    if (line.startsWith("Central directory entry #")) {
      nameNext = true;
      name.clear();
    } else if (nameNext && !line.trimmed().isEmpty() && !line.startsWith("---")) {
      name = line.trimmed();
      nameNext = false;
    } else if (line.contains("file system or operating system of origin:")) {
      modes[name + " origin"] = line.section(':', 1).trimmed();
    } else if (line.contains("Unix file attributes (")) {
      modes[name] = line.section('(', 1).section(' ', 0, 0);
    }
  }
  return modes;
}

class ZipUnixFieldsInterop : public ::testing::Test {
protected:
  void SetUp() override
  {
    MakeTree(Tmp.File("src"));
    Zip = Tmp.File("unix.zip");
    TZipWrite w(Zip, Tmp.File("src"), {}, 0, 0);
    AddTreeTo(w, Tmp.File("src"), true);
    w.WriteDirectory();
    w.Verify();
  }

  TTempDir Tmp;
  QString Zip;
};

}  // namespace

TEST_F(ZipUnixFieldsInterop, ZipinfoAndPythonSeeEveryEntryMadeOnUnixWithItsMode)
{
  TN_REQUIRE_TOOL("zipinfo");
  const QMap<QString, QString> modes = ZipinfoModes(Zip);
  const TToolResult py = RunPython(R"(
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print('%s %d %o' % (i.filename, i.create_system, i.external_attr >> 16))
)",
                                   {Zip});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  const QStringList lines = QString::fromUtf8(py.Out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), int(std::size(kCases)));
  for (const TEntryCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const mode_t type = QString(c.Name).endsWith('/') ? S_IFDIR : S_IFREG;
    const QString octal = QString::number(type | c.Mode, 8).rightJustified(6, '0');
    EXPECT_EQ(modes.value(c.Name), octal);
    EXPECT_EQ(modes.value(QString(c.Name) + " origin"), "Unix");
    EXPECT_TRUE(lines.contains(QString("%1 3 %2").arg(c.Name, QString::number(type | c.Mode, 8))))
        << lines.join('|').toStdString();
  }
}

TEST_F(ZipUnixFieldsInterop, UnzipSevenZipAndBsdtarRestoreModesTimesAndEmptyFolders)
{
  TN_REQUIRE_TOOL("unzip");
  TN_REQUIRE_TOOL("bsdtar");
  if (SevenZipTool().isEmpty())
    GTEST_SKIP() << "7-Zip is not installed";
  struct TTool {
    const char* Name;
    QStringList Args;    // the archive and the folder follow as %1 and %2
    bool SpecialBits;    // keeps set-id bits as asked
    bool NtfsTime;       // reads the NTFS time field
  };
  const TTool tools[] = {
      {"unzip", {"-K", "-q", "%1", "-d", "%2"}, true, false},
      {"7-Zip", {"x", "-o%2", "%1"}, false, true},
      {"bsdtar", {"-x", "-p", "-f", "%1", "-C", "%2"}, true, false},
  };
  for (const TTool& tool : tools) {
    SCOPED_TRACE(tool.Name);
    const QString dest = Tmp.File(QString("x-") + tool.Name);
    QDir().mkpath(dest);
    QStringList args;
    for (const QString& a : tool.Args)
      args << QString(a).replace("%1", Zip).replace("%2", dest);
    const QString program = QString(tool.Name) == "7-Zip" ? SevenZipTool() : QString(tool.Name);
    const TToolResult r = RunTool(program, args);
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    for (const TEntryCase& c : kCases) {
      SCOPED_TRACE(c.Name);
      const TSeen seen = Seen(dest + "/" + c.Name);
      const mode_t bits = tool.SpecialBits ? 07777 : 0777;
      EXPECT_EQ(seen.Mode & 07777, c.Mode & bits) << std::oct << seen.Mode;
      EXPECT_EQ(S_ISDIR(seen.Mode), QString(c.Name).endsWith('/'));
      if (c.InExtendedRange || tool.NtfsTime) {
        EXPECT_EQ(seen.Time, c.Time);
      }
    }
  }
}

TEST_F(ZipUnixFieldsInterop, BsdtarListsTheOwnerIdsOfEveryEntry)
{
  TN_REQUIRE_TOOL("bsdtar");
  const TToolResult r = RunTool("bsdtar", {"--numeric-owner", "-tvf", Zip});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QString ids = QString("%1 %2").arg(::getuid()).arg(::getgid());
  const QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), int(std::size(kCases)));
  for (const QString& line : lines)
    EXPECT_EQ(line.simplified().section(' ', 2, 3), ids) << line.toStdString();
}

TEST_F(ZipUnixFieldsInterop, TheSuitesReaderGivesFilesTheirModeAndEveryTimeUpToTomorrow)
{
  TZipRead zip(Zip, {}, 0, 0);
  zip.ReadDirectory();
  zip.SetCopyPermissions(true);
  int files = 0;
  const qint64 before = ::time(nullptr);
  for (int i = 0; i < zip.Count(); ++i) {
    if (zip.Entry(i).Header->IsDir())
      continue;
    const QString target = Tmp.File("ours/" + zip.Filename(i));
    QDir().mkpath(QFileInfo(target).path());
    zip.ExtractToFile(i, target, false);
    for (const TEntryCase& c : kCases)
      if (zip.Filename(i) == c.Name) {
        SCOPED_TRACE(c.Name);
        ++files;
        const TSeen seen = Seen(target);
        EXPECT_EQ(seen.Mode, S_IFREG | c.Mode) << std::oct << seen.Mode;
        // A time after tomorrow becomes the time of the restore, as in every layout.
        if (c.Time > before + 86400) {
          EXPECT_GE(seen.Time, before);
          EXPECT_LE(seen.Time, qint64(::time(nullptr)));
        } else {
          EXPECT_EQ(seen.Time, c.Time);
        }
      }
  }
  EXPECT_EQ(files, 5);
}
