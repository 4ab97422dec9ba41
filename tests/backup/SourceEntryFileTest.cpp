/*
 * Writes the source entries and directory masks of a task to an ini file, reads them back and
 * compares, and feeds the reader files composed by hand with gaps, odd values and mistakes.
 * ReadEntries is the common path: it opens a file, reads masks and entries, and returns them with
 * the warnings and the success flag. Faulty values are expected to fall back to usable ones, so
 * one bad key does not cost the rest of the entry. A resolver callback decides whether each source
 * folder is available, and a cancelled one ends the read.
 */
#include "backup/SourceEntryFile.h"

#include "TaskTestSupport.h"
#include "backup/TaskDates.h"
#include "backup/TaskEnums.h"
#include "backup/TaskIniReader.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Interaction.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct TReadBack {
  TSourceEntryList Entries;
  QStringList Masks;
  QStringList Warnings;
  bool Ok = false;
};

// Reads masks first, then as many entries as DirCount announces. An entry that is unavailable
// still counts as read; Ok turns false only when the read itself was broken off.
TReadBack ReadEntries(const QString& file, const TEntryReadOptions& options = TEntryReadOptions())
{
  TReadBack r;
  const TTaskIniFile ini(file);
  const TTaskIniReader in(ini, file);
  r.Masks = ReadDirFilter(in);
  r.Ok = ReadSourceEntries(in, in.Count(QStringLiteral("Global"), QStringLiteral("DirCount"), 10000), options, r.Entries);
  // Fetched last, because the reader gathers warnings during the reads above.
  r.Warnings = in.Warnings();
  return r;
}

}  // namespace

TEST(SourceEntryFile, EntriesRoundTripWithEveryField)
{
  TTempDir dir;
  const TBackupTask task = FullTask(dir.Path());
  const QString file = dir.File(QStringLiteral("e.buj"));
  {
    // The block ends the writer's life after Save, so the read below sees the finished file.
    TUnicodeIniFile ini(file, TIniOpen::ForWriteCleared);
    WriteDirFilter(ini, task.MaskExprs);
    WriteSourceEntries(ini, task.Entries);
    ini.Save();
  }
  const TReadBack r = ReadEntries(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_TRUE(r.Warnings.isEmpty()) << r.Warnings.join(u'\n').toStdString();
  EXPECT_EQ(r.Masks, task.MaskExprs);
  ASSERT_EQ(r.Entries.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TExtensionList& a = task.Entries[i];
    const TExtensionList& b = r.Entries[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(b.Selected, a.Selected);
    EXPECT_EQ(b.VPath, a.VPath);
    EXPECT_EQ(b.SPath, a.SPath);
    EXPECT_EQ(b.VName, a.VName);
    EXPECT_EQ(b.SubDirMode, a.SubDirMode);
    EXPECT_EQ(b.FFilter.Regular(), a.FFilter.Regular());
    EXPECT_EQ(b.FFilter.Mode(), a.FFilter.Mode());
    EXPECT_EQ(b.FFilter.Filter(), a.FFilter.Filter());
    EXPECT_EQ(b.EFilter.Regular(), a.EFilter.Regular());
    EXPECT_EQ(b.EFilter.Mode(), a.EFilter.Mode());
    EXPECT_EQ(b.EFilter.Filter(), a.EFilter.Filter());
    EXPECT_EQ(b.TmPeriod, a.TmPeriod);
    EXPECT_EQ(b.SizeLimits, a.SizeLimits);
    EXPECT_EQ(b.Attributes, a.Attributes);
    EXPECT_EQ(b.ICount, a.ICount);
    EXPECT_EQ(b.IBytes, a.IBytes);
    EXPECT_EQ(b.SyncCount, a.SyncCount);
    EXPECT_EQ(b.InclMode, a.InclMode);
    // Only the list that InclMode makes active is written, so the other one comes back empty even
    // if the task held names in it. The reader itself takes both lists when a file has both, as
    // the test with the section made by hand shows.
    EXPECT_EQ(b.Include.Names(), a.InclMode == TIncludeMode::buInclude ? a.Include.Names() : QStringList());
    EXPECT_EQ(b.Exclude.Names(), a.InclMode == TIncludeMode::buExclude ? a.Exclude.Names() : QStringList());
    EXPECT_EQ(b.DirMask, a.DirMask);
    EXPECT_EQ(b.IncludeDirs, a.IncludeDirs);
    EXPECT_EQ(b.SubDirList, a.SubDirList);
    EXPECT_TRUE(b.IsAvailable);
  }
  // Unknown counts of the second entry ask for a recount of it and of every
  // later entry; the first keeps its counts.
  EXPECT_FALSE(r.Entries[0].DoUpdate);
  EXPECT_TRUE(r.Entries[1].DoUpdate);
  for (int k = 0; k < r.Entries[0].Exclude.Count(); ++k)
    EXPECT_EQ(r.Entries[0].Exclude.Item(k).Data.Index, k);

  const TUnicodeIniFile ini(file, TIniOpen::ForRead);
  // The whole key list is compared, so a key that is added, dropped or moved in the stored form
  // fails here. "Include" is absent because this entry works with its exclude list.
  EXPECT_EQ(ini.ReadSection(QStringLiteral("Dir000")),
            (QStringList{"Enabled", "Source", "Volume", "FileMode", "Regular", "FilterMode", "Filter", "ExtRegular",
                         "ExtFilterMode", "ExtFilter", "TimeMode", "UseCreationTime", "Days", "DayTime", "DateFrom", "DateTo",
                         "SizeMode", "MinSize", "MaxSize", "Attributes", "FileCount", "ByteCountH", "ByteCountL", "SyncCount",
                         "BackupMode", "Exclude", "DirFilter", "IncludeDirs", "SubDir000", "SubDir001", "SubCount"}));
  // The 64-bit byte count is stored as two 32-bit halves, each written as a signed number. High 1
  // and low -1 stand for 1 * 4294967296 + 4294967295 = 8589934591.
  EXPECT_EQ(ini.ReadString("Dir000", "ByteCountH", {}), QStringLiteral("1"));
  EXPECT_EQ(ini.ReadString("Dir000", "ByteCountL", {}), QStringLiteral("-1"));
  EXPECT_EQ(ini.ReadString("Dir000", "Attributes", {}), QStringLiteral("41"));  // 1 + 4*2 + 16*2
  EXPECT_EQ(ini.ReadString("Dir000", "SubDir000", {}), QStringLiteral("b"));
  // Subfolders are stored relative to the source and without a closing slash; quotes are added
  // because of the blank.
  EXPECT_EQ(ini.ReadString("Dir000", "SubDir001", {}), QStringLiteral("\"sub a/deep\""));
  EXPECT_EQ(ini.ReadString("Dir000", "DayTime", {}), QStringLiteral("18:00:00"));
  EXPECT_EQ(ini.ReadString("Dir001", "Include", {}), QStringLiteral("JPG,PNG"));
  EXPECT_FALSE(ini.ValueExists("Dir001", "Exclude"));
  EXPECT_EQ(ini.ReadString("DirFilter", "Mask001", {}), QStringLiteral("\"with blank\""));
}

// Each value here exercises one tolerance of the reader: stray blanks, text after a number,
// numbers out of range, quoted names, missing keys and a pattern that does not compile.
TEST(SourceEntryFile, HandMadeSectionReadsRight)
{
  TTempDir dir;
  // Only "keep" exists on disk; "gone" is listed in the file but never made, to show that a listed
  // subfolder need not exist.
  QDir().mkpath(dir.File(QStringLiteral("src/keep")));
  // One arg() call is enough for both entries, since it replaces every occurrence of the lowest
  // marker.
  const QString text = QStringLiteral(
      "[Global]\nDirCount=4\n"
      "[DirFilter]\nCount=3\nMask000=\"a mask\"\nMask001=old|new*\nMask002=tail|\n"
      "[Dir000]\nSource=%1\nFilterMode=1\nFilter=*\nExtFilter=*.*\nTimeMode=9\nDays=3\n"
      "MinSize=  1500|x\nMaxSize=lots\nSizeMode=3\nAttributes=0xE6\nByteCountH=1\nByteCountL=-1\nFileCount=12\n"
      "BackupMode=2\nInclude=DOC,\"TWO WORDS\" XLS\nExclude=EXE\nDirFilter=tmp*,\"a b\"\n"
      "SubCount=4\nSubDir000=keep\nSubDir001=/etc\nSubDir002=../outside\nSubDir003=\"gone\"\n"
      "[Dir002]\nSource=\n"
      "[Dir003]\nSource=%1\nRegular=1\nFilterMode=-5\nFilter=(unclosed\nTimeMode=1\nDateFrom=\n")
      .arg(dir.File(QStringLiteral("src")));
  const TReadBack r = ReadEntries(dir.Write(QStringLiteral("h.buj"), Utf16File(text)));
  ASSERT_TRUE(r.Ok);
  // Quotes are taken off, and of "old|new*" only the part behind the bar counts. "tail|" has
  // nothing behind its bar and is therefore kept whole.
  EXPECT_EQ(r.Masks, (QStringList{"a mask", "new*", "tail|"}));
  // Dir001 is missing and Dir002 has no source: two entries.
  ASSERT_EQ(r.Entries.Count(), 2);
  const TExtensionList& e = r.Entries[0];
  // The section has no Enabled key: an entry is selected unless the file says otherwise.
  EXPECT_TRUE(e.Selected);
  EXPECT_EQ(e.FFilter.Mode(), TFilterMode::fmOff);  // "*" in mask mode
  EXPECT_EQ(e.EFilter.Filter(), QStringLiteral("*"));
  EXPECT_EQ(e.TmPeriod.Mode, TTimeMode::tmAll);  // above 7; and no DateFrom
  EXPECT_EQ(e.TmPeriod.Days, 3);
  EXPECT_EQ(e.SizeLimits.Mode, TSizeMode::szBetween);
  // Leading blanks and whatever follows the digits are ignored, so "  1500|x" gives 1500.
  EXPECT_EQ(e.SizeLimits.MinSize, 1500);
  // A value without digits falls back to the default maximum instead of zero, which would leave no
  // file within the limits.
  EXPECT_EQ(e.SizeLimits.MaxSize, DefaultMaxSourceSize);
  // 0xE6 is 230 = 2 + 1*4 + 2*16 + 3*64: two bits each for archive, read-only, hidden and system.
  // The 3 for system is carried through unchanged.
  EXPECT_EQ(e.Attributes.Archive, TAttrMode::amExclude);
  EXPECT_EQ(e.Attributes.ReadOnly, TAttrMode::amInclude);
  EXPECT_EQ(e.Attributes.Hidden, TAttrMode::amExclude);
  EXPECT_EQ(e.Attributes.System, static_cast<TAttrMode>(3));
  // The same split as above: high half 1 and low half -1 join to 2 * 4294967296 - 1.
  EXPECT_EQ(e.IBytes, 8589934591LL);
  EXPECT_EQ(e.ICount, 12);
  EXPECT_EQ(e.InclMode, TIncludeMode::buInclude);  // bit 0 only
  // Comma and blank both separate names, while quotes keep "TWO WORDS" together.
  EXPECT_EQ(e.Include.Names(), (QStringList{"DOC", "TWO WORDS", "XLS"}));
  EXPECT_EQ(e.Exclude.Names(), QStringList{"EXE"});
  EXPECT_EQ(e.DirMask, (QStringList{"tmp*", "a b"}));
  // Absolute values and ones leading outside are dropped; a quoted one is unquoted.
  ASSERT_EQ(e.SubDirList.Count(), 2);
  // The file lists keep before gone, but the list hands them out the other way round. Each path is
  // completed with the source folder and a closing slash.
  EXPECT_EQ(e.SubDirList.Item(0).Path, dir.File(QStringLiteral("src/gone/")));
  EXPECT_EQ(e.SubDirList.Item(1).Path, dir.File(QStringLiteral("src/keep/")));
  // The path that leads outside is not dropped silently: it leaves exactly one warning naming its
  // key.
  EXPECT_EQ(r.Warnings.filter(QStringLiteral("SubDir002")).size(), 1);

  const TExtensionList& bad = r.Entries[1];
  EXPECT_TRUE(bad.FFilter.Regular());
  EXPECT_EQ(bad.FFilter.Mode(), TFilterMode::fmInclude);  // negative
  EXPECT_EQ(bad.FFilter.Filter(), QStringLiteral("."));    // did not compile: the fallback
  EXPECT_EQ(bad.TmPeriod.Mode, TTimeMode::tmAll);           // DateFrom does not convert
  // The warning names section and key, so the user can find the bad pattern in the file.
  EXPECT_EQ(r.Warnings.filter(QStringLiteral("[Dir003], key Filter")).size(), 1);
}

TEST(SourceEntryFile, MissingSectionsAreRenumberedAtTheNextWrite)
{
  TTempDir dir;
  const QString text = QStringLiteral("[Global]\nDirCount=3\n[Dir000]\nSource=%1/a\n[Dir002]\nSource=%1/c\n").arg(dir.Path());
  const QString file = dir.Write(QStringLiteral("m.buj"), Utf16File(text));
  const TReadBack r = ReadEntries(file);
  ASSERT_EQ(r.Entries.Count(), 2);
  // The entries are already held in r, so the file they came from can be opened cleared for
  // writing.
  TUnicodeIniFile ini(file, TIniOpen::ForWriteCleared);
  WriteSourceEntries(ini, r.Entries);
  // No Save is needed for these checks: the ini object answers from what was just written to it.
  EXPECT_EQ(ini.ReadString("Global", "DirCount", {}), QStringLiteral("2"));
  EXPECT_EQ(ini.ReadString("Dir001", "Source", {}), dir.Path() + QStringLiteral("/c"));
  // The gap at Dir001 closes: the former Dir002 moves up, and its old section must not linger next
  // to DirCount=2.
  EXPECT_FALSE(ini.SectionExists("Dir002"));
  // Written in another order.
  TUnicodeIniFile other(dir.File(QStringLiteral("o.buj")), TIniOpen::ForWriteCleared);
  // The third argument gives the order by index. There is no entry 7, so that index is passed over
  // and the count stays 2.
  WriteSourceEntries(other, r.Entries, {1, 0, 7});
  EXPECT_EQ(other.ReadString("Dir000", "Source", {}), dir.Path() + QStringLiteral("/c"));
  EXPECT_EQ(other.ReadString("Global", "DirCount", {}), QStringLiteral("2"));
  // Numbers are padded to three digits but not cut to them, so entry 1000 gets a longer name.
  EXPECT_EQ(EntrySectionName(1000), QStringLiteral("Dir1000"));
}

// With a replacement folder the first entry's source is exchanged and reading stops there, so
// Dir001 does not appear. The stored label and counts describe the old folder: the label is
// cleared and a recount is requested.
TEST(SourceEntryFile, ReplacementSourceReadsOnlyTheFirstEntry)
{
  TTempDir dir;
  QDir().mkpath(dir.File(QStringLiteral("other")));
  const QString text =
      QStringLiteral("[Global]\nDirCount=2\n[Dir000]\nSource=/nowhere\nVolume=LABEL\nFileCount=5\nByteCountH=0\nByteCountL=5\n"
                     "[Dir001]\nSource=/elsewhere\n");
  TEntryReadOptions options;
  options.ReplSourceDir = dir.File(QStringLiteral("other"));
  const TReadBack r = ReadEntries(dir.Write(QStringLiteral("r.buj"), Utf16File(text)), options);
  ASSERT_EQ(r.Entries.Count(), 1);
  EXPECT_EQ(r.Entries[0].VPath, options.ReplSourceDir);
  EXPECT_TRUE(r.Entries[0].VName.isEmpty());
  EXPECT_TRUE(r.Entries[0].DoUpdate);
  EXPECT_TRUE(r.Entries[0].IsAvailable);
}

// An unavailable source does not shift the others: its entry stays in the list with its settings
// and a Problem text, so indexes and a later write still match the file.
TEST(SourceEntryFile, SkippedOrMissingSourceIsUnavailableAndTheReadGoesOn)
{
  TTempDir dir;
  const QString text = QStringLiteral("[Global]\nDirCount=3\n[Dir000]\nSource=/a\nFilter=x*\n[Dir001]\nSource=/b\n"
                                      "[Dir002]\nSource=%1\n").arg(dir.Path());
  const QString file = dir.Write(QStringLiteral("s.buj"), Utf16File(text));
  TEntryReadOptions options;
  QStringList asked;
  options.Resolver = [&](QString& d, const QString&, bool) {
    asked << d;
    // 0 means the folder was found. /a is skipped and /b gets another nonzero result; both end up
    // unavailable, and the read still reaches Dir002.
    return d == QStringLiteral("/a") ? TSourceDirResult::Skipped : d == QStringLiteral("/b") ? 3 : 0;
  };
  const TReadBack r = ReadEntries(file, options);
  EXPECT_TRUE(r.Ok);
  ASSERT_EQ(r.Entries.Count(), 3);
  EXPECT_FALSE(r.Entries[0].IsAvailable);
  EXPECT_FALSE(r.Entries[0].Problem.isEmpty());
  // The mask "x*" is completed to "x*.*" when it is set.
  EXPECT_EQ(r.Entries[0].FFilter.Filter(), QStringLiteral("x*.*"));  // its settings were read
  EXPECT_FALSE(r.Entries[1].IsAvailable);
  EXPECT_TRUE(r.Entries[1].Problem.contains(QStringLiteral("/b")));
  EXPECT_TRUE(r.Entries[2].IsAvailable);

  // A cancelled prompt ends the read; the entry is kept as it stands.
  options.Resolver = [](QString& d, const QString&, bool) { return d == QStringLiteral("/b") ? TSourceDirResult::Cancelled : 0; };
  const TReadBack c = ReadEntries(file, options);
  EXPECT_FALSE(c.Ok);
  // /a and the cancelled /b are in the list; Dir002 was not reached.
  EXPECT_EQ(c.Entries.Count(), 2);

  // Prompts only where the interaction shows errors.
  bool prompted = true;
  options.Resolver = [&](QString&, const QString&, bool prompt) {
    // The variable starts as true, so the quiet read has to change it and the prompting read has
    // to change it back. Neither check can pass on a leftover value.
    prompted = prompt;
    return 0;
  };
  options.Interaction = TInteraction::iaQuiet;
  ReadEntries(file, options);
  EXPECT_FALSE(prompted);
  options.Interaction = TInteraction::iaPrompt;
  ReadEntries(file, options);
  EXPECT_TRUE(prompted);
}

// "Count" stands before the masks as the stored form has it; a file with the
// masks first (as older writers made it) reads the same.
TEST(SourceEntryFile, DirFilterIsWrittenCountFirstAndReadInEitherOrder)
{
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("f.buj"));
  {
    TUnicodeIniFile ini(file, TIniOpen::ForWriteCleared);
    // The empty mask is left out and the numbering closes over it, hence Count=2 with Mask000 and
    // Mask001.
    WriteDirFilter(ini, {QStringLiteral("cache*"), QString(), QStringLiteral("with blank")});
    ini.Save();
  }
  const TUnicodeIniFile written(file, TIniOpen::ForRead);
  EXPECT_EQ(written.ReadSectionValues(QStringLiteral("DirFilter")),
            (QStringList{"Count=2", "Mask000=cache*", "Mask001=\"with blank\""}));
  for (const char* text : {"[DirFilter]\r\nCount=2\r\nMask000=cache*\r\nMask001=\"with blank\"\r\n",
                           "[DirFilter]\r\nMask000=cache*\r\nMask001=\"with blank\"\r\nCount=2\r\n"}) {
    SCOPED_TRACE(text);
    const QString hand = dir.Write(QStringLiteral("hand.buj"), Utf16File(QString::fromLatin1(text)));
    // Count is looked up by its key, so its position within the section does not matter.
    EXPECT_EQ(ReadEntries(hand).Masks, (QStringList{"cache*", "with blank"}));
  }
}
