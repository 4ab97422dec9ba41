// "Ravelin.ini" written by Python's configparser, read and written again by
// the program, and read back by configparser.
#include "programs/ravelin/RavelinSettings.h"

#include "foundation/IniFileUtils.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace ravelin;

namespace {

// In write mode the script reads a JSON list from its input, one list of lines for each case, and
// writes in0.ini, in1.ini and so on in UTF-16 with CRLF line ends. In read mode it takes the
// number of files, checks the byte-order mark of each outN.ini and prints one object per file,
// holding its sections. Setting optionxform to str keeps the case of the keys, which configparser
// would otherwise turn to lower case, and without interpolation a percent sign is plain text.
const char* const IniScript = R"(
import configparser, json, sys
mode, folder = sys.argv[1], sys.argv[2]
if mode == 'write':
    for i, lines in enumerate(json.loads(sys.stdin.buffer.read().decode('utf-8'))):
        with open(f'{folder}/in{i}.ini', 'w', encoding='utf-16', newline='\r\n') as f:
            f.write('[Config]\n' + ''.join(line + '\n' for line in lines))
else:
    out = []
    for i in range(int(sys.argv[3])):
        c = configparser.ConfigParser(interpolation=None)
        c.optionxform = str
        with open(f'{folder}/out{i}.ini', 'rb') as f:
            assert f.read(2) == b'\xff\xfe', 'UTF-16 LE with byte-order mark'
        c.read(f'{folder}/out{i}.ini', encoding='utf-16')
        out.append({s: dict(c[s]) for s in c.sections()})
    print(json.dumps(out))
)";

// The test compares both the number of keys and each name, so a key added to the section has to be
// added here as well.
const QStringList ConfigKeys{"Top",        "Left",          "Height",      "Width",      "PixelsPerInch", "Split",
                             "Source",     "Target",        "Mode",        "ReadProtected", "ArchiveBit", "Unpack",
                             "SubDirs",    "EmptyDirs",     "Timespan",    "IgnoreDst",  "BakCopies",     "BakSuffix",
                             "BakDate",    "RestoreDate",   "SubDirMask",  "DriveID",    "FilterMode",    "Filter",
                             "ZipDir",     "LastZipArchive"};

// The values differ from each other, so mixed-up fields show: the point (11, 22) must give Left=11
// and Top=22. Today is a day number and becomes the default of both stored dates.
TConfigDefaults Defaults()
{
  TConfigDefaults d;
  d.Position = QPoint(11, 22);
  d.ClientSize = QSize(720, 520);
  d.PixelsPerInch = 96;
  d.UserPath = "/home/anna/Documents/";
  d.Today = 45678;
  return d;
}

// Only the keys named in Expected are compared; what else the program writes for that case is left
// to the check of the defaults.
struct TRoundTrip {
  const char* Name;
  QStringList Stored;    // lines of [Config] as written by another program
  QStringList Expected;  // lines of [Config] after the program wrote the file again
};

// Where the two lists differ, the program has corrected the value. Target gets a slash at its end,
// Timespan=-5 falls back to 2 and BakCopies=5 to 0. The masks "*" and "*.*" switch the filter off,
// and an expression that does not compile becomes "." while its FilterMode stays 10.
const TRoundTrip RoundTrips[] = {
    {"position", {"Top=120", "Left=-30"}, {"Top=120", "Left=-30"}},
    {"size", {"Height=600", "Width=900", "PixelsPerInch=144"}, {"Height=600", "Width=900", "PixelsPerInch=144"}},
    {"split per mille", {"Split=900\u2030"}, {"Split=900\u2030"}},
    {"split in pixels", {"Split=640"}, {"Split=640"}},
    {"source", {"Source=/backup/Fotos \u2013 \u00c4gypten/"}, {"Source=/backup/Fotos \u2013 \u00c4gypten/"}},
    {"target gets its delimiter", {"Target=/restore/here"}, {"Target=/restore/here/"}},
    {"mode", {"Mode=2"}, {"Mode=2"}},
    {"selected files mode", {"Mode=0"}, {"Mode=0"}},
    {"protection and archive bit", {"ReadProtected=0", "ArchiveBit=1"}, {"ReadProtected=0", "ArchiveBit=1"}},
    {"unpack bits", {"Unpack=13"}, {"Unpack=13"}},
    {"subfolders", {"SubDirs=0", "EmptyDirs=1"}, {"SubDirs=0", "EmptyDirs=1"}},
    {"time tolerance", {"Timespan=7", "IgnoreDst=1"}, {"Timespan=7", "IgnoreDst=1"}},
    {"negative tolerance", {"Timespan=-5"}, {"Timespan=2"}},
    {"security copies", {"BakCopies=2", "BakSuffix=old-#"}, {"BakCopies=2", "BakSuffix=old-#"}},
    {"unknown security-copy mode", {"BakCopies=5"}, {"BakCopies=0"}},
    {"dates", {"BakDate=45000", "RestoreDate=45123"}, {"BakDate=45000", "RestoreDate=45123"}},
    {"schedule", {"SubDirMask=2024*", "DriveID=Lw?"}, {"SubDirMask=2024*", "DriveID=Lw?"}},
    {"masks", {"FilterMode=1", "Filter=*.doc|*.txt"}, {"FilterMode=1", "Filter=*.doc|*.txt"}},
    {"all files is no filter", {"FilterMode=1", "Filter=*.*"}, {"FilterMode=0", "Filter=*"}},
    {"star is no filter", {"FilterMode=2", "Filter=*"}, {"FilterMode=0", "Filter=*"}},
    {"expression", {"FilterMode=9", "Filter=\\.te?xt$"}, {"FilterMode=9", "Filter=\\.te?xt$"}},
    {"broken expression", {"FilterMode=10", "Filter=(["}, {"FilterMode=10", "Filter=."}},
    {"zip page", {"ZipDir=1", "LastZipArchive=/backup/set.zip"}, {"ZipDir=1", "LastZipArchive=/backup/set.zip"}},
};

// A failed script is noted with EXPECT, since ASSERT cannot be used in a function that returns a
// value. Output that is not JSON gives an empty array; that is also the result of write mode,
// which prints nothing.
QJsonArray RunIniScript(const QStringList& args, const QByteArray& input = {})
{
  const TToolResult r = RunPython(IniScript, args, input);
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return QJsonDocument::fromJson(r.Out).array();
}

}  // namespace

TEST(RavelinIni, EveryKeyRoundTripsThroughConfigparser)
{
  TTempDir dir;
  QJsonArray cases;
  for (const TRoundTrip& c : RoundTrips)
    cases.append(QJsonArray::fromStringList(c.Stored));
  cases.append(QJsonArray());  // an empty section: the defaults
  RunIniScript({"write", dir.Path()}, QJsonDocument(cases).toJson());

  // The number of a case is also that of its files, so the results come back in the order of the
  // table.
  for (qsizetype i = 0; i < cases.size(); ++i) {
    const QString n = QString::number(i);
    const TUnicodeIniFile in = TUnicodeIniFile::CreateForRead(dir.File("in" + n + ".ini"));
    // Opened cleared, so what is read back was written by the program in this step.
    TUnicodeIniFile out(dir.File("out" + n + ".ini"), TIniOpen::ForWriteCleared);
    WriteRavelinConfig(out, ReadRavelinConfig(in, Defaults()));
    out.Save();
  }
  const QJsonArray written = RunIniScript({"read", dir.Path(), QString::number(cases.size())});
  // An ASSERT, because the loop below reads written by index.
  ASSERT_EQ(written.size(), cases.size());

  // The table has one entry fewer than cases: the empty section was added last and is checked
  // separately below.
  for (qsizetype i = 0; i < std::ssize(RoundTrips); ++i) {
    const QJsonObject config = written[i].toObject()["Config"].toObject();
    for (const QString& line : RoundTrips[i].Expected) {
      const QString key = line.section('=', 0, 0);
      // Taking the text from the first equals sign to the end keeps a value whole even if it holds
      // an equals sign itself.
      EXPECT_EQ(config[key].toString(), line.section('=', 1)) << RoundTrips[i].Name;
    }
  }
  const QJsonObject defaults = written.last().toObject()["Config"].toObject();
  EXPECT_EQ(QStringList(defaults.keys()).size(), ConfigKeys.size());
  // Needed besides the comparison of values: a missing key reads as an empty string and would pass
  // for "Split=" or "Source=".
  for (const QString& key : ConfigKeys)
    EXPECT_TRUE(defaults.contains(key)) << key.toStdString();
  const QStringList expected{"Top=22",        "Left=11",         "Height=520",          "Width=720",
                             "PixelsPerInch=96", "Split=",       "Source=",             "Target=/home/anna/Documents/",
                             "Mode=1",        "ReadProtected=1", "ArchiveBit=0",        "Unpack=0",
                             "SubDirs=1",     "EmptyDirs=0",     "Timespan=2",          "IgnoreDst=0",
                             "BakCopies=0",   "BakSuffix=bak-#", "BakDate=45678",       "RestoreDate=45678",
                             "SubDirMask=*.*", "DriveID=",       "FilterMode=0",        "Filter=*",
                             "ZipDir=0",      "LastZipArchive="};
  for (const QString& line : expected)
    EXPECT_EQ(defaults[line.section('=', 0, 0)].toString(), line.section('=', 1)) << line.toStdString();
}

// Sixty entries go in and fifty remain, History0 to History49. Gaps in the numbering close up, so
// History7 of the archives is written back as History1.
TEST(RavelinIni, HistoriesKeepFiftyEntriesAndReplaceTheirSections)
{
  TTempDir dir;
  const QString name = dir.File("Ravelin.ini");
  {
    TUnicodeIniFile ini(name, TIniOpen::ForWriteCleared);
    for (int i = 0; i < 60; ++i)
      ini.WriteString("Source", "History" + QString::number(i), "/backup/" + QString::number(i) + "/");
    ini.WriteString("ZipArchives", "History0", "/b/set.zip");
    ini.WriteString("ZipArchives", "History7", "/b/other.zip");
    ini.WriteString("Destination", "History0", "");
    ini.Save();
  }
  TRavelinHistories h = ReadRavelinHistories(TUnicodeIniFile::CreateForRead(name));
  EXPECT_EQ(h.Source.Count(), 50);
  EXPECT_EQ(h.Source.Strings(49), "/backup/49/");
  EXPECT_EQ(h.ZipArchives.Texts(), (QStringList{"/b/set.zip", "/b/other.zip"}));
  EXPECT_TRUE(h.Destination.IsEmpty()) << "empty values are no entries";

  h.Destination.Add("/restore");
  {
    // Opened without clearing, so the old entries are still there. History50 to History59 and
    // History7 disappear only if each section is replaced as a whole.
    TUnicodeIniFile ini(name, TIniOpen::ForWrite);
    WriteRavelinHistories(ini, h);
    ini.Save();
  }
  const QJsonObject file = [&] {
    // Copied to out0.ini, because that is the name under which the script looks for the first
    // file.
    dir.Write("out0.ini", ReadWholeFile(name));
    return RunIniScript({"read", dir.Path(), "1"})[0].toObject();
  }();
  EXPECT_EQ(file["Source"].toObject().size(), 50);
  EXPECT_EQ(file["Source"].toObject()["History49"].toString(), "/backup/49/");
  EXPECT_FALSE(file["Source"].toObject().contains("History50"));
  EXPECT_EQ(file["ZipArchives"].toObject()["History1"].toString(), "/b/other.zip");
  EXPECT_FALSE(file["ZipArchives"].toObject().contains("History7"));
  EXPECT_EQ(file["Destination"].toObject()["History0"].toString(), "/restore");
}

struct TSplitCase {
  const char* Split;
  int Centre;
  int Width;
};

// Googletest finds this function through the type of its argument and uses it to show the
// parameter of a case as readable text.
void PrintTo(const TSplitCase& c, std::ostream* os)
{
  *os << c.Split << " on " << c.Centre;
}


class SplitWidth : public ::testing::TestWithParam<TSplitCase> {};

// A value with the per mille sign is a share of the centre, a plain number is a width in pixels.
// Too large a width is cut to four fifths: 900 per mille of 833 is about 750, which is above 666.
// One below half is not raised to half but replaced by four fifths as well: 499 per mille of 1000
// gives 800, and so does "300". Empty or unreadable text gives the same.
TEST_P(SplitWidth, StaysBetweenHalfAndFourFifthsOfTheCentre)
{
  EXPECT_EQ(SplitToWidth(QString::fromUtf8(GetParam().Split), GetParam().Centre), GetParam().Width)
      << GetParam().Split;
}

INSTANTIATE_TEST_SUITE_P(Table, SplitWidth,
                         ::testing::Values(TSplitCase{"", 1000, 800}, TSplitCase{"", 900, 720},
                                           TSplitCase{"700\u2030", 1000, 700}, TSplitCase{"900\u2030", 833, 666},
                                           TSplitCase{"499\u2030", 1000, 800}, TSplitCase{"650", 1000, 650},
                                           TSplitCase{"300", 1000, 800}, TSplitCase{"broad", 1000, 800}));

TEST(SplitWidth, IsStoredInThousandthsOfTheCentre)
{
  // 666 / 833 is 0.7995, which rounds to 800 per mille.
  EXPECT_EQ(WidthToSplit(666, 833), "800\u2030");
  // Both directions must round to the nearest value: 613 of 900 is 681.1 and is stored as 681, and
  // 681 per mille of 900 is 612.9, which gives 613 again. Cutting off the fraction would lose a
  // pixel each time the window is opened and closed.
  EXPECT_EQ(SplitToWidth(WidthToSplit(613, 900), 900), 613);
}

// At 96 dpi, the value stored with the size, the stored 900 by 650 is used. At 144 dpi the stored
// pixels no longer fit the scale, so the size passed in is returned unchanged; the stored one is
// not converted.
TEST(ClientSize, TheStoredSizeOnlyAtTheDpiItWasStoredAt)
{
  TRavelinConfig c;
  c.Width = 900;
  c.Height = 650;
  c.PixelsPerInch = 96;
  EXPECT_EQ(RestoredClientSize(c, QSize(720, 520), 96), QSize(900, 650));
  EXPECT_EQ(RestoredClientSize(c, QSize(1080, 780), 144), QSize(1080, 780));
}
