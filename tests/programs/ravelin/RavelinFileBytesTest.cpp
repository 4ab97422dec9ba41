// The exact bytes of "Ravelin.ini" as the program writes it on closing,
// for the defaults and for a file with every value set, against kept files;
// a kept file read back gives the same values and, written again, its bytes.
#include "programs/ravelin/RavelinSettings.h"

#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace ravelin;

namespace {

TConfigDefaults Defaults()
{
  TConfigDefaults d;
  d.Position = QPoint(11, 22);
  d.ClientSize = QSize(720, 520);
  d.PixelsPerInch = 96;
  d.UserPath = QStringLiteral("/home/anna/Documents/");
  d.Today = 45678;
  return d;
}

struct TRavelinFile {
  TRavelinConfig Config;
  TRavelinHistories Histories;
};

// Reads the settings from an in-memory ini that nothing was put into, so the values come from the
// reader's own fallbacks and Defaults(). The histories stay empty.
TRavelinFile DefaultFile()
{
  const TMemIniFile empty{QString()};
  return {ReadRavelinConfig(empty, Defaults()), {}};
}

TRavelinFile FullFile()
{
  TRavelinFile f;
  TRavelinConfig& c = f.Config;
  c.Top = -40;
  // The largest 32-bit int: arithmetic or narrowing on the way to the file and back would change
  // it.
  c.Left = 2147483647;
  c.Height = 1;
  c.Width = 3840;
  c.PixelsPerInch = 144;
  // U+2030 lies outside Latin-1, so it comes back only if the text is kept in a Unicode encoding.
  c.Split = QStringLiteral("640\u2030");
  c.Source = QStringLiteral("/media/Sicherung/Jörg's Daten");
  c.Target = QStringLiteral("/home/jörg/Wiederhergestellt/");
  c.Mode = ModeFromSchedule;
  c.ReadProtected = false;
  c.ChangedMark = true;
  c.Unpack = UnpackGz | UnpackDecrypt;
  c.SubDirs = false;
  c.EmptyDirs = true;
  c.Timespan = 0;
  c.IgnoreDst = true;
  c.BakCopies = 2;
  // Qt compares a null and an empty string as equal, so the check after reading back does not
  // depend on which of the two the reader gives.
  c.BakSuffix = QString();
  c.BakDate = 45000;
  c.RestoreDate = 45001;
  c.SubDirMask = QStringLiteral("2024-*");
  c.DriveId = QStringLiteral("Datenträger?");
  c.FilterMode = 2;
  c.FilterRegular = true;
  c.Filter = QStringLiteral("\\.(tmp|bak)$");
  c.ZipDir = true;
  c.LastZipArchive = QStringLiteral("/media/Sicherung/Woche 3.zip");
  f.Histories.Source = TStringList(QStringList{QStringLiteral("/media/a"), QStringLiteral("/media/ä b")});
  f.Histories.ZipArchives = TStringList(QStringList{QStringLiteral("/media/x.zip")});
  f.Histories.Destination = TStringList(QStringList{QStringLiteral("/home/jörg/")});
  return f;
}

// As the program's window saves it.
QByteArray Written(const QString& file, const TRavelinFile& f)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
  WriteRavelinProgramInfo(ini);
  WriteRavelinConfig(ini, f.Config);
  WriteRavelinHistories(ini, f.Histories);
  ini.Save();
  return ReadWholeFile(file);
}

// The program's name and version as the program gives them, whatever other tests set.
class TProgramInfo {
public:
  // The copy in FKept is taken before the body changes ProgInfo. The destructor assigns the whole
  // struct back, so later tests find it as it was.
  TProgramInfo() : FKept(ProgInfo)
  {
    ProgInfo.InternalName = QStringLiteral("Ravelin");
    ProgInfo.Version = QStringLiteral("6.2.1.40");
  }
  ~TProgramInfo() { ProgInfo = FKept; }

private:
  TFileVersionInfo FKept;
};

struct TCase {
  const char* Kept;
  TRavelinFile (*Make)();
};

class RavelinFileBytes : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(RavelinFileBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  // Must live to the end of the test: both calls of Written() use the global name and version that
  // it sets.
  const TProgramInfo info;
  TTempDir dir;
  const TRavelinFile f = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  ExpectKeptBytes(Written(dir.File(QStringLiteral("out.ini")), f), kept);

  const QString in = PutKeptFile(kept, dir.File(QStringLiteral("in.ini")));
  // The input is the kept file, not the out.ini just written. A writer and a reader wrong in the
  // same way would pass a plain round trip, but not this one.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(in);
  const TRavelinFile read{ReadRavelinConfig(ini, Defaults()), ReadRavelinHistories(ini)};
  EXPECT_EQ(read.Config, f.Config);
  EXPECT_EQ(read.Histories, f.Histories);
  ExpectKeptBytes(Written(dir.File(QStringLiteral("again.ini")), read), kept);
}

// Test names take letters, digits and underscores, so the ending is cut: "full.ini" becomes
// "full".
INSTANTIATE_TEST_SUITE_P(Files, RavelinFileBytes,
                         ::testing::Values(TCase{"defaults.ini", DefaultFile}, TCase{"full.ini", FullFile}),
                         [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).toStdString(); });
