#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "foundation/Preferences.h"

#include <gtest/gtest.h>

namespace {

TTnSettings Program()
{
  TTnSettings s;
  s.SecCopySettings = {QStringLiteral("BakDir"), QStringLiteral("SyncDir"), QStringLiteral("bak"), QStringLiteral("del")};
  return s;
}

const QDateTime Now(QDate(2024, 3, 5), QTime(14, 7, 9));
const QDateTime FileTime(QDate(2023, 12, 31), QTime(23, 59, 30));

}  // namespace

TEST(SecSuffix, SplitReadsTheStoredFormWithAndWithoutCounter)
{
  struct Case {
    const char* stored;
    const char* suffix;
    int maxHist, minHist, age;
  } cases[] = {
      {"old-#3/4/2", "old-#", 3, 2, 4},
      {"old-#12", "old-#", 12, 1, 0},
      {"old-#12/8/3", "old-#", 12, 3, 8},
      {"bak", "bak", 1, 1, 0},
      {"#5", "#", 5, 1, 0},
      // Without "#" the minimum is kept too (it used to be dropped).
      {"bak/4/2", "bak", 1, 2, 4},
      {"bak%bdate%/6/3", "bak%bdate%", 1, 3, 6},
      {"bak/4", "bak", 1, 1, 0},
      // No digit after "#": nothing after it is read.
      {"old-#/4/2", "old-#", 1, 1, 0},
      // Parts that are no numbers give the defaults.
      {"old-#3/x/y", "old-#", 3, 1, 0},
      {"bak/x/2", "bak", 1, 2, 0},
      {"", "", 1, 1, 0},
  };
  for (const Case& c : cases) {
    QString suffix = QString::fromLatin1(c.stored);
    int maxHist = -9, minHist = -9, age = -9;
    SplitSecSuffix(suffix, maxHist, minHist, age);
    EXPECT_EQ(suffix, QString::fromLatin1(c.suffix)) << c.stored;
    EXPECT_EQ(maxHist, c.maxHist) << c.stored;
    EXPECT_EQ(minHist, c.minHist) << c.stored;
    EXPECT_EQ(age, c.age) << c.stored;
  }
}

TEST(SecSuffix, JoinWritesWhatSplitReadsBack)
{
  struct Case {
    const char* suffix;
    int maxHist, minHist, age;
    const char* stored;
  } cases[] = {
      {"old-#", 3, 2, 4, "old-#3/4/2"},
      {"old-#", 12, 1, 0, "old-#12"},
      {"bak", 1, 1, 0, "bak"},
      {"bak", 1, 2, 4, "bak/4/2"},
      {"#", 2, 5, 1, "#2/1/5"},
  };
  for (const Case& c : cases) {
    const QString stored = JoinSecSuffix(QString::fromLatin1(c.suffix), c.maxHist, c.minHist, c.age);
    EXPECT_EQ(stored, QString::fromLatin1(c.stored));
    QString suffix = stored;
    int maxHist = 0, minHist = 0, age = 0;
    SplitSecSuffix(suffix, maxHist, minHist, age);
    EXPECT_EQ(JoinSecSuffix(suffix, maxHist, minHist, age), stored);
  }
}

TEST(SecSuffix, StemMaskAndCopySuffix)
{
  EXPECT_EQ(GetSuffixStem(QStringLiteral("bak%bdate%")), QStringLiteral("bak"));
  EXPECT_EQ(GetSuffixStem(QStringLiteral("old-#")), QStringLiteral("old-"));
  EXPECT_EQ(GetSuffixStem(QStringLiteral("%fdate%")), QString());
  EXPECT_EQ(GetSuffixStem(QStringLiteral("plain")), QStringLiteral("plain"));
  EXPECT_EQ(SuffixToMask(QStringLiteral("%BDate%_%btime%")), QStringLiteral("????-??-??_??-??-??"));
  EXPECT_EQ(SuffixToMask(QStringLiteral("v%FDATE%")), QStringLiteral("v????-??-??-??-??"));
  EXPECT_EQ(SuffixToMask(QString()), QString());

  struct Case {
    const char* name;
    const char* pattern;
    bool stripExt;
    bool has;
  } cases[] = {
      {"report.bak2.doc", "bak#", false, true},
      {"report.doc.bak2", "bak#", true, false},  // only the extension holds it
      {"report.doc.bak2", "bak#", false, true},
      {"REPORT.BAK.DOC", "bak", false, true},
      {"anything.2024-01-01", "%fdate%", false, false},  // not the form of a file date
      {"report.1.doc", "#", true, true},  // a counter alone is a name part of digits
      {"report.12.doc", "#", true, true},
      {"report.#.doc", "#", true, true},  // the one version of "#" without a count
      {"report.doc", "#", true, false},
      {"report.v1.doc", "#", true, false},
      {"report.2024-01-02-03-04.doc", "%fdate%", true, true},
      {"report.2024-01-02_10-11-12.doc", "%BDATE%_%btime%", true, true},
      {"report.2024-01-02.doc", "%fdate%", true, false},
      {"report.doc", "bak", false, false},
      {"bakery.doc", "bak", false, false},  // no "." before the stem
  };
  for (const Case& c : cases)
    EXPECT_EQ(HasCopySuffix(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern), c.stripExt), c.has) << c.name;
}

TEST(SecSuffix, RemoveCopySuffix)
{
  struct Case {
    const char* name;
    const char* pattern;
    const char* result;
  } cases[] = {
      {"report.bak2.doc", "bak#", "report.doc"},
      {"report.doc.bak2", "bak#", "report.doc"},
      {"report.BAK2024-01-02.doc", "bak%bdate%", "report.doc"},
      {"report.doc", "bak#", "report.doc"},
      {"a.old-3.b.old-4", "old-#", "a.b.old-4"},  // the first occurrence only
      {"report.3.doc", "#", "report.doc"},
      {"report.#.doc", "#", "report.doc"},
      {"a.1.2.txt", "#", "a.1.txt"},  // the counter right before the extension
      {"report.2024-01-02-03-04.doc", "%fdate%", "report.doc"},
      {"report.doc", "#", "report.doc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RemoveCopySuffix(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern)), QString::fromLatin1(c.result))
        << c.name;
}

TEST(SecSuffix, ExpansionOfBackupAndSyncPatterns)
{
  const TTnSettings s = Program();
  EXPECT_EQ(ExpandBakSuffix(QString(), s.SecCopySettings, Now), QStringLiteral("bak"));
  EXPECT_EQ(ExpandBakSuffix(QStringLiteral("v%BDATE%-%btime%-%fdate%#"), s.SecCopySettings, Now),
            QStringLiteral("v2024-03-05-14-07-09-%fdate%#"));
  EXPECT_EQ(ExpandBakFileSuffix(QStringLiteral("v%fdate%"), FileTime, s.SecCopySettings, Now), QStringLiteral("v2023-12-31-23-59"));
  EXPECT_EQ(ExpandBakFileSuffix(QStringLiteral("v%fdate%"), QDateTime(), s.SecCopySettings, Now), QStringLiteral("v2024-03-05-14-07"));
  EXPECT_EQ(ExpandSyncSuffix(QString(), FileTime, Now), QString());
  EXPECT_EQ(ExpandSyncSuffix(QStringLiteral("del%bdate%"), FileTime, Now), QStringLiteral(".del2024-03-05"));
  EXPECT_EQ(ExpandSyncDirSuffix(QStringLiteral("%fdate%"), FileTime, Now), QStringLiteral("-2023-12-31-23-59"));
  EXPECT_EQ(ExpandSyncDirSuffix(QString(), FileTime, Now), QString());
  EXPECT_EQ(ExpandSyncDirSuffixNow(QStringLiteral("x%btime%"), Now), QStringLiteral("-x14-07-09"));
  EXPECT_EQ(SyncSuffixToMask(QString(), s.SecCopySettings), QStringLiteral("del"));
  EXPECT_EQ(SyncSuffixToMask(QStringLiteral("d%bdate%"), s.SecCopySettings), QStringLiteral("d????-??-??"));
}

TEST(SecSuffix, MakeSyncCopyName)
{
  struct Case {
    const char* name;
    const char* pattern;
    const char* result;
  } cases[] = {
      {"a.txt", "+del", "a.txt.del"},
      {"a.txt", "del", "a.del.txt"},
      {"readme", "del", "readme.del"},
      {"a.txt", "", "a.txt"},
      {"a.txt", "+", "a.txt"},
      {"a.tar.gz", "d%bdate%", "a.tar.d2024-03-05.gz"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeSyncCopyName(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern), FileTime, Now),
              QString::fromLatin1(c.result))
        << c.name << " " << c.pattern;
}

TEST(SecSuffix, IsNotSyncCopyTellsCopiesFromLookAlikes)
{
  const TTnSettings s = Program();
  struct Case {
    const char* name;
    const char* pattern;
    bool zip, gz, enc;
    bool notCopy;
  } cases[] = {
      {"a.del.txt", "del", false, false, false, false},
      {"readme.del", "del", false, false, false, false},
      {"a.txt", "del", false, false, false, true},
      {"a.delta.txt", "del", false, false, false, true},  // merely looks like one
      {"delete.txt", "del", false, false, false, true},
      {"a.txt.del.gz", "+del", false, true, false, false},
      {"a.txt.del.gze", "+del", false, true, false, false},
      {"a.txt.del.gz", "+del", false, false, false, true},  // plain copies end in the suffix
      {"a.txt.del", "+del", false, false, false, false},
      {"a.txt.del.zip", "+del", true, false, false, false},
      {"a.txt.del.enc", "+del", false, false, true, false},
      {"a.d2024-03-05.txt", "d%bdate%", false, false, false, false},
      {"a.d2024-3-5.txt", "d%bdate%", false, false, false, true},
      {"a.DEL.txt", "", false, false, false, false},  // empty pattern: the default suffix
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsNotSyncCopy(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern), c.zip, c.gz, c.enc, s.SecCopySettings), c.notCopy)
        << c.name << " " << c.pattern;
}

TEST(SecSuffix, CopyDatesAreReadOnlyWhenValid)
{
  struct Case {
    const char* name;
    int index;
    bool ok;
    quint32 unixTime;
  } cases[] = {
      {"x.bak2024-02-29.doc", 6, true, 1709164800},
      {"x.bak2024-02-30.doc", 6, false, 0},   // no such day
      {"x.bak2023-02-29.doc", 6, false, 0},   // not a leap year
      {"x.bakABCD-02-03.doc", 6, false, 0},
      {"x.bak2024-02", 6, false, 0},           // too short
      {"2024/12/31", 1, true, 1735603200},     // the separators are not checked
      {"2024-01-01", 0, false, 0},
  };
  for (const Case& c : cases) {
    quint32 t = 99;
    EXPECT_EQ(TryGetCopyDate(QString::fromLatin1(c.name), c.index, t), c.ok) << c.name;
    EXPECT_EQ(t, c.unixTime) << c.name;
  }
}

TEST(SecSuffix, DefaultSettings)
{
  const TTnSettings s = Program();
  TSecSettings bak;
  bak.BDateSeparator = u'x';
  SetDefaultBakSettings(bak, s);
  EXPECT_EQ(bak.DirMode, TSecDirMode::sdNone);
  EXPECT_EQ(bak.DirPrefix, QStringLiteral("BakDir"));
  EXPECT_EQ(bak.DirSuffix, QStringLiteral("bak"));
  EXPECT_EQ(bak.FileSuffix, QStringLiteral("bak"));
  EXPECT_EQ(bak.MaxHist, 1);
  EXPECT_EQ(bak.MinHist, 1);
  EXPECT_EQ(bak.AgeInWeeks, 0);
  EXPECT_EQ(bak.BDateSeparator, u'x');  // not touched
  TSecSettings sync;
  sync.DirSuffix = QStringLiteral("old");
  SetDefaultSyncSettings(sync, s);
  EXPECT_EQ(sync.DirPrefix, QStringLiteral("SyncDir"));
  EXPECT_EQ(sync.DirSuffix, QString());
  EXPECT_EQ(sync.FileSuffix, QStringLiteral("del"));
  EXPECT_EQ(sync.MaxHist, 1);
}
