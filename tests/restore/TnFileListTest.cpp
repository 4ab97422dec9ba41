// The transfer list: insertion order, the placeholder for indexes outside
// the list, destinations and sources compared with case, the newer-version
// update and the two sorts.
#include "restore/TnFileList.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every stamp is noon of its day, so two calls with the same date give equal values; the update
// test needs that for its step with an equal time.
TDateTime Day(int year, int month, int day)
{
  return DateTimeFromQt(QDateTime(QDate(year, month, day), QTime(12, 0)));
}

// A list as a scan of a zip archive and a folder leaves it.
const TFileTransferList& ScannedList()
{
  // Built once on first use and shared by all query cases. The numbers behind the entries are
  // their indexes, which the expected answers rest on: a new entry in the middle shifts those
  // after it, and even one at the end changes the Count answer of 9.
  static const TFileTransferList list = [] {
    TFileTransferList l;
    l.AddItem("/backup", TFileType::ftRoot, "/backup", "/restore", 0, 0);                       // 0
    l.AddAndSelectItem("./", TFileType::ftDir, "/backup", "/restore", Day(2021, 1, 1), 0x10);   // 1
    l.AddAndSelectItem("a.txt", TFileType::ftFile, "/backup/a.txt", "/restore/b.txt", 0, 0);    // 2
    // This entry and the next differ only in the case of one letter, in source and destination
    // alike, so the lookups must tell index 3 from index 4.
    l.AddAndSelectItem("a.txt", TFileType::ftFile, "/backup/x/a.txt", "/restore/a.txt", 0, 0);  // 3
    l.AddAndSelectItem("A.txt", TFileType::ftFile, "/backup/x/A.txt", "/restore/A.txt", 0, 0);  // 4
    l.AddItem("x.zip", TFileType::ftZipName, "/backup/x.zip", "/restore", 0, 0);                // 5
    l.AddItem("m.txt", {.Type = TFileType::ftZipFile, .Source = "sub/m.txt", .Dest = "/restore/sub/m.txt",
                        .TimeStamp = Day(2021, 3, 1), .Attr = 0x20, .Index = 7, .USize = 100, .FSize = 40,
                        .Compressed = true, .Encrypted = true, .Selected = true});                  // 6
    // This overload takes no destination. Describe therefore shows FName and FDest empty, and the
    // size 4096 stands in FSize while USize stays 0.
    l.AddItem("old.bin", TFileType::ftFile, "/backup/old.bin", Day(2020, 5, 5), 4096, 0x01);    // 7
    l.AddError("cannot read /backup/y");                                                        // 8
    return l;
  }();
  return list;
}

// Folds an entry into one line, so a single comparison covers eleven fields. QString::arg fills
// the lowest place number still open, so the calls must stay in the order of the numbers. The time
// stamp and ZipCompressed are not in the line and need checks of their own.
QString Describe(const TFileTransferInfo& e)
{
  return QStringLiteral("%1 sel=%2 zip=%3 c=%4 e=%5 [%6|%7|%8] i=%9 u=%10 f=%11")
      .arg(int(e.FType))
      .arg(e.IsSelected)
      .arg(e.FromZip)
      .arg(e.Compressed)
      .arg(e.Encrypted)
      .arg(e.FName, e.FSource, e.FDest)
      .arg(e.DirIndex)
      .arg(e.USize)
      .arg(e.FSize);
}

struct TQuery {
  const char* Name;
  std::function<QString(const TFileTransferList&)> Ask;
  const char* Expected;
};

class TransferListQuery : public testing::TestWithParam<TQuery> {};

TEST_P(TransferListQuery, AnswersAsTheListWasFilled)
{
  EXPECT_EQ(GetParam().Ask(ScannedList()), QString::fromUtf8(GetParam().Expected));
}

// Turns kinds, flags and indexes into text, so that they can be joined in one answer. Outside the
// list, kind 11, selection 0 and an empty text give "110"; the error line gives kind 10 followed
// by its message.
const auto N = [](int n) { return QString::number(n); };

INSTANTIATE_TEST_SUITE_P(
    Queries, TransferListQuery,
    testing::Values(
        TQuery{"Count", [](auto& l) { return N(l.Count()); }, "9"},
        TQuery{"KeepsInsertionOrder",
               [](auto& l) {
                 QStringList names;
                 for (int i = 0; i < l.Count(); ++i)
                   names << l.Strings(i);
                 return names.join(u',');
               },
               "/backup,./,a.txt,a.txt,A.txt,x.zip,m.txt,old.bin,cannot read /backup/y"},
        TQuery{"BeforeTheListIsNoItem", [](auto& l) { return Describe(l.GetFileTransferInfo(-1)); },
               "11 sel=0 zip=0 c=0 e=0 [||] i=0 u=0 f=0"},
        TQuery{"AtCountIsNoItem", [](auto& l) { return Describe(l.FileTransferInfo(l.Count())); },
               "11 sel=0 zip=0 c=0 e=0 [||] i=0 u=0 f=0"},
        TQuery{"KindAndSelectionOutside",
               [](auto& l) { return N(int(l.GetFileType(99))) + N(l.GetSelected(-1)) + l.Strings(99); }, "110"},
        TQuery{"ZipMemberIsAFileFromTheArchive", [](auto& l) { return Describe(l.GetFileTransferInfo(6)); },
               "3 sel=1 zip=1 c=1 e=1 [m.txt|sub/m.txt|/restore/sub/m.txt] i=7 u=100 f=40"},
        TQuery{"NameFollowsTheDestinationNotTheDisplayName", [](auto& l) { return l.GetFileTransferInfo(2).FName; },
               "b.txt"},
        TQuery{"NoDestinationNoName", [](auto& l) { return Describe(l.GetFileTransferInfo(7)); },
               "3 sel=0 zip=0 c=0 e=0 [|/backup/old.bin|] i=0 u=0 f=4096"},
        TQuery{"ErrorLine", [](auto& l) { return N(int(l.GetFileType(8))) + l.Strings(8); }, "10cannot read /backup/y"},
        TQuery{"DestinationLowerCase", [](auto& l) { return N(l.IndexOfDestFile("/restore/a.txt")); }, "3"},
        TQuery{"DestinationUpperCaseIsAnotherFile", [](auto& l) { return N(l.IndexOfDestFile("/restore/A.txt")); },
               "4"},
        TQuery{"DestinationInOtherCaseIsNone", [](auto& l) { return N(l.IndexOfDestFile("/RESTORE/A.TXT")); }, "-1"},
        TQuery{"SourceInTheWholeList", [](auto& l) { return N(l.IndexOfSourceFile("sub/m.txt", -1)); }, "6"},
        TQuery{"SourceBelowMaxCount", [](auto& l) { return N(l.IndexOfSourceFile("sub/m.txt", 6)); }, "-1"},
        TQuery{"SourceInOtherCaseIsNone", [](auto& l) { return N(l.IndexOfSourceFile("/backup/X/a.txt", -1)); },
               "-1"}),
    [](const testing::TestParamInfo<TQuery>& info) { return std::string(info.param.Name); });

TEST(TransferList, KindPredicates)
{
  EXPECT_TRUE(IsFileType(TFileType::ftFile));
  EXPECT_TRUE(IsFileType(TFileType::ftLink));
  EXPECT_FALSE(IsFileType(TFileType::ftZipFile));
  EXPECT_TRUE(IsDirType(TFileType::ftDir, false));
  EXPECT_FALSE(IsDirType(TFileType::ftEmpty, false));
  EXPECT_TRUE(IsDirType(TFileType::ftEmpty, true));
  EXPECT_FALSE(IsDirType(TFileType::ftSubRoot, true));
}

TEST(TransferList, UpdateTakesOnlyANewerVersion)
{
  TFileTransferList l;
  const int i = l.AddAndSelectItem("a.txt", TFileType::ftFile, "/b/a.txt", "/r/a.txt", Day(2021, 6, 1), 0);
  TFileTransferItem version;
  version.Source = "/b/old/a.txt";
  // One month older than the entry, then the very same time below: both are refused, so only a
  // strictly later stamp replaces the version.
  version.TimeStamp = Day(2021, 5, 1);
  version.FSize = 1;
  l.UpdateItem(i, version);
  version.TimeStamp = Day(2021, 6, 1);
  l.UpdateItem(i, version);
  EXPECT_EQ(l.GetFileTransferInfo(i).FSource, "/b/a.txt");
  // This version is a month newer and is taken, but it brings no kind and no destination of its
  // own. The expected line shows kind 3, /r/a.txt and the selection kept from the entry, with the
  // source, index 3 and the sizes 9 and 5 from the version.
  version = {TFileType::ftNone, "/b/new/a.txt", "", Day(2021, 7, 1), 1, 3, 9, 5, true, true, true, false};
  l.UpdateItem(i, version);
  EXPECT_EQ(Describe(l.GetFileTransferInfo(i)), "3 sel=1 zip=0 c=1 e=1 [a.txt|/b/new/a.txt|/r/a.txt] i=3 u=9 f=5");
  EXPECT_TRUE(l.GetFileTransferInfo(i).ZipCompressed);
  version.TimeStamp = Day(2030, 1, 1);
  l.UpdateItem(5, version);  // outside: nothing
  EXPECT_EQ(l.Count(), 1);
}

TEST(TransferList, SortsBySizeLargestFirstAndByDateOldestFirst)
{
  TFileTransferList l;
  l.AddItem("five", TFileType::ftFile, "/5", Day(2021, 1, 1), 5, 0);
  l.AddItem("ten", TFileType::ftFile, "/10", Day(2020, 1, 1), 10, 0);
  l.AddItem("one", TFileType::ftFile, "/1", Day(2022, 1, 1), 1, 0);
  l.SortBySize();
  EXPECT_EQ(l.Strings(0) + l.Strings(1) + l.Strings(2), "tenfiveone");
  // The dates of ten, five and one are 2020, 2021 and 2022, so this order equals the one by size.
  // The entry added below tells the sorts apart: its size 0 would put it last, its date in 2019
  // puts it first.
  l.SortByDate();
  EXPECT_EQ(l.Strings(0) + l.Strings(1) + l.Strings(2), "tenfiveone");
  l.SortBySize();
  l.AddItem("older", TFileType::ftFile, "/0", Day(2019, 1, 1), 0, 0);
  l.SortByDate();
  EXPECT_EQ(l.Strings(0), "older");
  EXPECT_EQ(l.GetFileTransferInfo(0).FSource, "/0");  // the entry moves with its line
}

TEST(TransferList, ChangesOutsideTheListChangeNothing)
{
  TFileTransferList l;
  l.AddItem("a", TFileType::ftFile, "/a", "/r/a", 0, 0);
  l.RemoveEntry(1);
  l.RemoveEntry(-1);
  l.SetSelected(3, true);
  l.SetFileType(-2, TFileType::ftDir);
  l.SetError(1, "x");
  // The call gives a writable entry even for index 7. What is written there must be gone at the
  // next request, or later lookups outside the list would show it.
  l.GetFileTransferInfo(7).FSource = "written into the placeholder";
  EXPECT_EQ(l.Count(), 1);
  EXPECT_TRUE(l.NoItem().FSource.isEmpty());
  EXPECT_TRUE(l.GetFileTransferInfo(7).FSource.isEmpty());
  EXPECT_GT(l.NoItem().FTimeStamp, 0);

  l.SetError(0, "failed");
  EXPECT_EQ(l.GetFileType(0), TFileType::ftError);
  EXPECT_EQ(l.Strings(0), "failed");
  l.RemoveEntry(0);
  EXPECT_EQ(l.Count(), 0);
}

}  // namespace
