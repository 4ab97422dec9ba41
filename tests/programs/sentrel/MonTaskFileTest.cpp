// Which backup tasks the watchdog serves, what an entry takes from its task
// file (written by the main program's own writer), and which changed files
// belong to an entry by its filters.
#include "backup/TaskEnums.h"
#include "programs/sentrel/MonTaskFile.h"

#include "tests/programs/sentrel/SentrelTestSupport.h"

namespace {

// A hand-made task: one entry for src, the Global keys given.
QByteArray TaskText(const QString& src, const QString& globals, int dirCount = 1)
{
  QString text = "[Global]\n" + globals + QString("\nDirCount=%1\n").arg(dirCount);
  // The first entry has the real source, later ones a folder that doesn't exist. With dirCount 2
  // the sections are [Dir000] with src and [Dir001] with src-missing; with 0 no section is
  // written.
  for (int i = 0; i < dirCount; ++i)
    text += QString("[Dir%1]\nSource=%2\n").arg(i, 3, 10, QChar('0')).arg(i == 0 ? src : src + "-missing");
  return Utf16File(text);
}

// One task and the result CheckTaskFile must give for it: 0 when the task can be served, 1 when
// its settings rule it out.
struct TCheckCase {
  const char* Name;
  const char* Globals;  // "@" stands for the test's folder
  int Expected;
};

class CheckTaskFileTest : public ::testing::TestWithParam<TCheckCase> {
protected:
  TTempDir Dir;
};

TEST_P(CheckTaskFileTest, ServesOnlyFileByFileCopiesToAFolder)
{
  QDir().mkpath(Dir.File("src"));
  // The replacement makes the destinations absolute paths inside the test's folder. A case without
  // "@" keeps its text, which is how the relative and the network destination get through
  // unchanged.
  QString globals = QString(GetParam().Globals).replace("@", Dir.Path());
  const QString task = Dir.Write("t.buj", TaskText(Dir.File("src"), globals));
  EXPECT_EQ(CheckTaskFile(task), GetParam().Expected);
}

// Layouts 0 and 1 pass and so does a task that names none, while 2 and -1 are refused. Of the
// placeholders shown, %hour% is accepted in either case, but does not excuse a %date% beside it. A
// lone percent sign, as in 50%, is part of a folder name. The case names become test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tasks, CheckTaskFileTest,
    ::testing::Values(TCheckCase{"FullStructure", "DestMode=1\nDestination=@/b", 0},
                      TCheckCase{"SeparateDrives", "DestMode=0\nDestination=@/b", 0},
                      TCheckCase{"HourPlaceholder", "Destination=@/b/%hour%/", 0},
                      TCheckCase{"HourInCapitals", "Destination=@/b/%HOUR%", 0},
                      TCheckCase{"OnePercentSign", "Destination=@/50%/", 0},
                      TCheckCase{"DatePlaceholder", "Destination=@/b/%date%/", 1},
                      TCheckCase{"HourAndDate", "Destination=@/%hour%/%date%", 1},
                      TCheckCase{"ArchiveLayout", "DestMode=2\nDestination=@/b", 1},
                      TCheckCase{"NegativeLayout", "DestMode=-1\nDestination=@/b", 1},
                      TCheckCase{"Ftp", "FtpBackup=1\nDestination=@/b", 1},
                      TCheckCase{"Encrypted", "Encrypt=1\nDestination=@/b", 1},
                      TCheckCase{"NoDestination", "DestMode=1", 1},
                      TCheckCase{"RelativeDestination", "Destination=backup/here", 1},
                      TCheckCase{"NetworkAddress", "Destination=smb://server/share/b", 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CheckTaskFile, ListsTheExistingSourcesAndRefusesATaskWithoutEntries)
{
  TTempDir dir;
  QDir().mkpath(dir.File("src"));
  const QString globals = "Destination=" + dir.File("b");
  QVector<TTaskSource> sources;
  // A missing source does not spoil the task: of the two entries the second is left out of the
  // list, and the result is still 0. Index keeps the entry's number in the file, here 0 for
  // [Dir000].
  EXPECT_EQ(CheckTaskFile(dir.Write("two.buj", TaskText(dir.File("src"), globals, 2)), &sources), 0);
  ASSERT_EQ(sources.size(), 1);
  EXPECT_EQ(sources[0].Dir, dir.File("src"));
  EXPECT_EQ(sources[0].Index, 0);
  sources.clear();
  // Asking for the list makes a task without entries a refusal, although its global settings are
  // in order; the next call on the same file, without a list, gives 0.
  EXPECT_EQ(CheckTaskFile(dir.Write("none.buj", TaskText(dir.File("src"), globals, 0)), &sources), 1);
  // Without a list the entries are not looked at.
  EXPECT_EQ(CheckTaskFile(dir.File("none.buj")), 0);
  // A file that doesn't exist gives 2 and a folder under a task's name gives 3, so a caller can
  // tell both from invalid settings, which give 1.
  EXPECT_EQ(CheckTaskFile(dir.File("missing.buj")), 2);
  QDir().mkpath(dir.File("folder.buj"));
  EXPECT_EQ(CheckTaskFile(dir.File("folder.buj")), 3);
}

TEST(CheckTaskFile, TheRefusalNamesTheConditionsInFourLines)
{
  // The text has Windows line ends, so splitting at a plain line feed would leave a carriage
  // return on the first three lines.
  const QStringList lines = InvalidTaskText("/t/x.buj").split("\r\n");
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "The backup task \"/t/x.buj\" has invalid settings!");
  EXPECT_EQ(lines[1], "The following conditions must be met for Sentrel:");
  EXPECT_EQ(lines[2], "Backup method: Separate files - Separate directories for drives");
  EXPECT_EQ(lines[3], "or Original full directory structure, no FTP, no encryption, no placeholders");
}

// A test changes Spec and calls Read, which writes the task file and reads it back. What is
// checked has thus passed through the file and not just through memory.
class ReadTaskSettingsTest : public ::testing::Test {
protected:
  ReadTaskSettingsTest()
  {
    // The source must exist on disk, as ReadTaskSettings turns an entry whose folder is missing
    // invalid.
    QDir().mkpath(Dir.File("src/Sub/deep"));
    Spec.Destination = Dir.File("dst");
    Spec.Sources = {Dir.File("src")};
  }

  // Writes the task and reads the entry for src; the log in Log.
  int Read(TMonTask& task)
  {
    // The file is written anew on each call, so a test can change Spec between two reads of the
    // same TMonTask and see which values are replaced.
    WriteTask(Dir.File("t.buj"), Spec);
    return ReadTaskSettings(task, Defaults, [this](const QString& line) { Log << line; });
  }

  TTempDir Dir;
  TTaskSpec Spec;
  // The first value is the drive mask and the second the list of types; both differ from what the
  // tests put into Spec, so a value taken from the wrong side shows.
  TTaskDefaults Defaults{"Drv?", "jpg,zip"};
  QStringList Log;
};

TEST_F(ReadTaskSettingsTest, TakesLayoutCompressionAndTypesFromTheTask)
{
  TMonTask task(Dir.File("t.buj"), Dir.File("src"));
  Spec.DestMode = 0;
  Spec.DriveId = "Lw?";
  Spec.Compress = 2;
  Spec.NoComp = {"mp3", "ogg"};
  ASSERT_EQ(Read(task), 0) << Log.join('\n').toStdString();
  // The destination is given without a slash at its end and comes back with one.
  EXPECT_EQ(task.DestDir, Dir.File("dst") + "/");
  EXPECT_EQ(task.DestMode, 0);
  EXPECT_EQ(task.DrvId, "Lw?");
  EXPECT_EQ(task.Compress, 2);
  EXPECT_EQ(task.NoCompCommaText, "mp3,ogg");

  // The same task object is read a second time, so values left over from the first read would
  // show: the drive mask must go away with layout 1, and the old types with the empty list.
  Spec.DestMode = 1;
  Spec.Compress = 1;
  Spec.NoComp = {};  // stored as "#": no type is left uncompressed
  ASSERT_EQ(Read(task), 0);
  EXPECT_EQ(task.DrvId, "");
  EXPECT_EQ(task.Compress, 1);
  // An empty list of its own is not the same as no list: it must stay empty and not fall back to
  // jpg,zip from Defaults.
  EXPECT_EQ(task.NoCompCommaText, "");
  EXPECT_EQ(task.MonStatus, TMonTaskStatus::mtEnabled);
}

TEST_F(ReadTaskSettingsTest, ATaskWithoutItsOwnListTakesTheProgramsTypesAndDriveMask)
{
  TMonTask task(Dir.File("t.buj"), Dir.File("src"));
  // The text is made by hand because the writer stores even an empty list as "#". Here the keys
  // for the types and the drive mask are absent altogether, and that is what brings in the
  // defaults.
  const QString text = "[Global]\nDestMode=0\nCompress=1\nDestination=" + Dir.File("dst") +
                       "\nDirCount=1\n[Dir000]\nSource=" + Dir.File("src") + "\n";
  Dir.Write("t.buj", Utf16File(text));
  ASSERT_EQ(ReadTaskSettings(task, Defaults, {}), 0);
  EXPECT_EQ(task.NoCompCommaText, "jpg,zip");
  EXPECT_EQ(task.DrvId, "Drv?");
  EXPECT_EQ(task.Compress, 1);
}

TEST_F(ReadTaskSettingsTest, AnEntryWhoseDirectoryIsNotInTheTaskOrGoneBecomesInvalid)
{
  TMonTask other(Dir.File("t.buj"), Dir.File("elsewhere"));
  EXPECT_EQ(Read(other), 2);
  EXPECT_EQ(other.MonStatus, TMonTaskStatus::mtInvalid);
  // value(0) gives an empty string when nothing was logged, so the check fails with a message
  // where an index would be out of range.
  EXPECT_EQ(Log.value(0), "Directory \"" + Dir.File("elsewhere") + "\" not specified in " + Dir.File("t.buj") + "!");

  Log.clear();
  TMonTask gone(Dir.File("t.buj"), Dir.File("src"));
  // The entry matches the task this time, which leaves the vanished folder as the sole reason for
  // the result 2.
  WriteTask(Dir.File("t.buj"), Spec);
  ASSERT_TRUE(QDir(Dir.File("src")).removeRecursively());
  EXPECT_EQ(ReadTaskSettings(gone, Defaults, [this](const QString& line) { Log << line; }), 2);
  EXPECT_EQ(Log.value(0), "Directory \"" + Dir.File("src") + "\" not found!");

  Log.clear();
  QDir().mkpath(Dir.File("folder.buj"));
  // A folder in place of the task file can't be read. The entry ends with the same result 2, but
  // the log line begins with the path of the task and not with a directory message.
  TMonTask unreadable(Dir.File("folder.buj"), Dir.File("src"));
  EXPECT_EQ(ReadTaskSettings(unreadable, Defaults, [this](const QString& line) { Log << line; }), 2);
  EXPECT_TRUE(Log.value(0).startsWith(Dir.File("folder.buj") + ": ")) << Log.value(0).toStdString();
}

TEST_F(ReadTaskSettingsTest, FolderFiltersReadAsExpressionsOrMaskLists)
{
  // A leading "#" marks an expression and is taken off: "#^tmp" becomes the expression ^tmp. A
  // doubled one stands for the sign itself, so "##x" is the plain mask #x. Several masks are
  // joined with "|".
  const struct {
    QStringList Masks;
    bool Regular;
    const char* Text;
  } cases[] = {{{"#^tmp"}, true, "^tmp"}, {{"##x"}, false, "#x"}, {{"a", "b"}, false, "a|b"}};
  for (const auto& c : cases) {
    TMonTask task(Dir.File("t.buj"), Dir.File("src"));
    Spec.Entry = [&](TExtensionList& e) { e.DirMask = c.Masks; };
    ASSERT_EQ(Read(task), 0);
    EXPECT_EQ(task.MonFilter.SubDirFilter.Regular(), c.Regular) << c.Text;
    EXPECT_EQ(task.MonFilter.SubDirFilter.Filter(), c.Text);
    EXPECT_EQ(task.MonFilter.SubDirFilter.Mode(), TFilterMode::fmInclude);
  }
}

TEST_F(ReadTaskSettingsTest, ReadingAgainReplacesTheTaggedFolders)
{
  TMonTask task(Dir.File("t.buj"), Dir.File("src"));
  Spec.Entry = [&](TExtensionList& e) { e.SubDirList.Add(Dir.File("src/Sub/")); };
  ASSERT_EQ(Read(task), 0);
  // The task holds the tagged folder as a full path with a slash at its end; the filter keeps it
  // relative to the source and without the slash, because changed files are named that way too.
  EXPECT_EQ(task.MonFilter.SubDirList.Items(), QStringList{"Sub"});
  Spec.Entry = {};
  ASSERT_EQ(Read(task), 0);
  // Reading must empty the list before filling it, or a folder no longer tagged in the task would
  // go on being filtered.
  EXPECT_TRUE(task.MonFilter.SubDirList.IsEmpty());
}

// ---------------------------------------------------------------- the filter test

struct TFilterCase {
  const char* Name;
  // Sets the filters of the entry. It also gets the full path of the source, since tagged folders
  // are added as full paths and the temporary folder is not known when the cases are built.
  std::function<void(TExtensionList&, const QString& src)> Entry;
  std::vector<std::pair<const char*, bool>> Files;  // name, belongs to the entry
};

class ChangedFileFilterTest : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(ChangedFileFilterTest, DecidesAsTheTaskSelects)
{
  TTempDir dir;
  QDir().mkpath(dir.File("src/Sub/deep"));
  QDir().mkpath(dir.File("src/Docs"));
  TTaskSpec spec;
  spec.Destination = dir.File("dst");
  spec.Sources = {dir.File("src")};
  // Spec.Entry takes the entry list alone, so this lambda passes the case's function the source
  // folder as well.
  spec.Entry = [&](TExtensionList& e) { GetParam().Entry(e, dir.File("src")); };
  WriteTask(dir.File("t.buj"), spec);
  TMonTask task(dir.File("t.buj"), dir.File("src"));
  ASSERT_EQ(ReadTaskSettings(task, {}, {}), 0);
  // None of these files is created: the decision rests on the relative name and must hold for a
  // file that is already gone.
  for (const auto& [name, belongs] : GetParam().Files)
    EXPECT_EQ(AcceptsChangedFile(task.MonFilter, name), belongs) << name;
}

void IncludeTypes(TExtensionList& e, const QStringList& types)
{
  e.InclMode = TIncludeMode::buInclude;
  e.Include.SetNames(types);
}

// Tagged folders are compared by whole folder names, so Sub covers Sub/deep but not Subway. Folder
// masks apply to folders at any depth and not to the file's own name: with the mask tmp,
// x/tmp/a.txt is refused and tmp.txt is taken.
INSTANTIATE_TEST_SUITE_P(
    Filters, ChangedFileFilterTest,
    ::testing::Values(
        TFilterCase{"EverythingByDefault", [](TExtensionList&, const QString&) {},
                    {{"a.txt", true}, {"Sub/deep/b", true}}},
        TFilterCase{"IncludedTypesWithoutRegardToCase",
                    [](TExtensionList& e, const QString&) { IncludeTypes(e, {"TXT"}); },
                    {{"doc.TXT", true}, {"doc.txt", true}, {"photo.jpg", false}, {"README", false}}},
        TFilterCase{"AnEmptyIncludeListTakesNothing",
                    [](TExtensionList& e, const QString&) { IncludeTypes(e, {}); }, {{"a.txt", false}}},
        TFilterCase{"ExcludedTypes",
                    [](TExtensionList& e, const QString&) {
                      e.InclMode = TIncludeMode::buExclude;
                      // NoExtTypeName stands in the list for files without an extension, which is
                      // why Makefile is refused. TMP also covers x.tmp, as case does not count.
                      e.Exclude.SetNames({"TMP", NoExtTypeName});
                    },
                    {{"x.tmp", false}, {"x.txt", true}, {"Makefile", false}}},
        TFilterCase{"NameFilter",
                    [](TExtensionList& e, const QString&) {
                      e.FFilter.SetMode(TFilterMode::fmInclude);
                      // The masks are tried on the file name without its folder: Sub/a.doc fits
                      // *.doc, and report.pdf fits the second mask.
                      e.FFilter.SetFilter("*.doc|report*");
                    },
                    {{"Sub/a.doc", true}, {"report.pdf", true}, {"a.txt", false}}},
        TFilterCase{"OnlyTaggedFoldersRefuseTheTopAndFoldersThatOnlyBeginAlike",
                    [](TExtensionList& e, const QString& src) {
                      // IncludeDirs turns the meaning of the tagged folders round: they are now
                      // the ones taken, and files directly in the source are refused. Without it,
                      // as in the next case, the same list leaves its folders out.
                      e.IncludeDirs = true;
                      e.SubDirList.Add(src + "/Sub/");
                    },
                    {{"a.txt", false}, {"Sub/a.txt", true}, {"Sub/deep/a.txt", true}, {"Subway/a.txt", false}}},
        TFilterCase{"TaggedFoldersLeftOut",
                    [](TExtensionList& e, const QString& src) { e.SubDirList.Add(src + "/Sub/"); },
                    {{"a.txt", true}, {"Sub/deep/a.txt", false}, {"Subway/a.txt", true}}},
        TFilterCase{"FolderFilterLeavesOutMatchingFoldersAtAnyDepth",
                    [](TExtensionList& e, const QString&) { e.DirMask = {"tmp", "cache*"}; },
                    {{"x/tmp/a.txt", false}, {"cache2/a", false}, {"x/a.txt", true}, {"tmp.txt", true}}},
        TFilterCase{"OnlyTaggedFoldersTakeListedOnesAndMatchingOnes",
                    [](TExtensionList& e, const QString& src) {
                      e.IncludeDirs = true;
                      e.SubDirList.Add(src + "/Docs/");
                      // A tagged folder or a matching one is enough. The expression is anchored
                      // and still accepts x/Photos/b.jpg, so it is tried on the folder's name and
                      // not on the path from the source.
                      e.DirMask = {"#^Photo"};
                    },
                    {{"Docs/a.txt", true}, {"x/Photos/b.jpg", true}, {"x/c.txt", false}, {"d.txt", false}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MatchList, SortsWithoutCaseAndKeepsNamesThatDifferInCaseApart)
{
  TMatchList files(Qt::CaseSensitive);
  EXPECT_TRUE(files.Add("b.txt"));
  EXPECT_TRUE(files.Add("A.txt"));
  EXPECT_TRUE(files.Add("a.txt"));
  EXPECT_FALSE(files.Add("b.txt"));
  // Case decides whether two names are the same, but does not separate them in the order: A.txt
  // and a.txt both stay and stand together before b.txt.
  EXPECT_EQ(files.Items(), (QStringList{"A.txt", "a.txt", "b.txt"}));
  TMatchList types(Qt::CaseInsensitive);
  // The empty part is skipped and JPG counts as the jpg already there, which leaves jpg and png.
  types.AddCommaText("jpg,,JPG,png");
  EXPECT_EQ(types.Count(), 2);
  EXPECT_TRUE(types.Contains("Png"));
  files.Add("Sub/x");
  files.Add("Sub/deep/y");
  files.Add("Subway/z");
  // The slash belongs to the prefix: Sub/x and Sub/deep/y go, which makes 2, and Subway/z stays.
  EXPECT_EQ(files.RemoveBelow("Sub/"), 2);
  EXPECT_TRUE(files.Contains("Subway/z"));
}

}  // namespace
