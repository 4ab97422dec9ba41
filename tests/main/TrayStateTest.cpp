// The tray icon's logic without its widgets: the "Start backups" items and
// their selectors, the tool tip's progress text, the start-flags notice,
// the click decisions, the stored icon style, and the placement and date
// rules of the dialogs the tray opens.
#include "foundation/IniFileUtils.h"
#include "main/AutoTasks.h"
#include "main/InfoDialogRules.h"
#include "main/TrayState.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Names the slots at the given indexes and leaves the others without a task. Indexes count from 0
// and file names from 1, so index 2 gets /tasks/task3.buj.
TAutoTaskList NamedSlots(const QVector<int>& slotIndexes)
{
  TAutoTaskList list;
  for (int i : slotIndexes)
    list[i].SetTask(QStringLiteral("/tasks/task%1.buj").arg(i + 1));
  return list;
}

TEST(TrayStartMenu, TwelveNamedSlotsReadOneToTwelveInDecimal)
{
  QVector<int> slotIndexes;
  for (int i = 0; i < 12; ++i)
    slotIndexes << i;
  const TStartMenuModel model = StartMenuModel(NamedSlots(slotIndexes));
  ASSERT_TRUE(model.Enabled);
  // Twelve slots and the "All" item in front make 13. As that item takes position 0, slot n is
  // found at Items[n] here.
  ASSERT_EQ(model.Items.size(), 13);
  EXPECT_EQ(model.Items[0], (TStartMenuItem{"All \"By request\"", "itmAll", 0}));
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(model.Items[n].Caption, QStringLiteral("%1 - task%1").arg(n));
    EXPECT_EQ(model.Items[n].Name, QStringLiteral("itmAuto%1").arg(n));
    EXPECT_EQ(model.Items[n].Tag, n);
  }
  EXPECT_EQ(StartMenuSelector(model.Items[12].Tag, AutoTaskCount), "#12");
}

// Positions in the menu close up over unnamed slots, but the tag keeps the slot number: index 15
// is the third item and still has tag 16.
TEST(TrayStartMenu, OnlyNamedSlotsAreListedUpToSlotSixteen)
{
  const TStartMenuModel model = StartMenuModel(NamedSlots({2, 15}));
  ASSERT_EQ(model.Items.size(), 3);
  EXPECT_EQ(model.Items[1], (TStartMenuItem{"3 - task3", "itmAuto3", 3}));
  EXPECT_EQ(model.Items[2], (TStartMenuItem{"16 - task16", "itmAuto16", 16}));
}

TEST(TrayStartMenu, NoNamedSlotDisablesStartBackups)
{
  // Without a named slot even the "All" item is left out, so the list is empty and not one item
  // long.
  const TStartMenuModel model = StartMenuModel(TAutoTaskList());
  EXPECT_FALSE(model.Enabled);
  EXPECT_TRUE(model.Items.isEmpty());
}

TEST(TrayStartMenu, SelectorsAndNamesOfTheTags)
{
  const TAutoTaskList named = NamedSlots({11});
  // Tag 0 stands for all tasks and tags 1 to 16 for single slots; 17 and -1 lie just outside and
  // give an empty selector.
  const struct {
    int Tag;
    const char* Selector;
  } cases[] = {{0, "#0"}, {1, "#1"}, {12, "#12"}, {16, "#16"}, {17, ""}, {-1, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(StartMenuSelector(c.Tag, AutoTaskCount), c.Selector) << c.Tag;
  EXPECT_EQ(StartMenuTaskName(0, named), "all");
  EXPECT_EQ(StartMenuTaskName(12, named), "task12");
  EXPECT_EQ(StartMenuTaskName(17, named), "");
}

TEST(TrayProgressInfo, ActionNameAndPercent)
{
  // A name starts a new line and is not preceded by a dash, while an action is. With both,
  // "Backup", "Documents" and 42 give " - Backup", a line break and "Documents - 42%". Empty parts
  // vanish together with their separator.
  const struct {
    const char* Action;
    const char* Name;
    int Percent;
    const char* Text;
  } cases[] = {{"", "", 7, " - 7%"},
               {"Verify", "", 7, " - Verify - 7%"},
               {"Backup", "Documents", 42, " - Backup\nDocuments - 42%"},
               {"", "Documents", 0, "\nDocuments - 0%"},
               {"Backup", "", 100, " - Backup - 100%"}};
  for (const auto& c : cases)
    EXPECT_EQ(ProgressInfoText(c.Action, c.Name, c.Percent), c.Text) << c.Action << "/" << c.Name;
}

TEST(TrayStartFlags, ShownAsFourHexDigitsAndABatchWithoutEndIsRecognised)
{
  // The notice prints the mask in hexadecimal: batch, edit and elevate are 0x01 + 0x20 + 0x40 =
  // 0x61, shown as 0061. The second result needs sfBatch set and sfEnd absent; the other flags in
  // these rows do not change it.
  const struct {
    TStartFlags Flags;
    const char* Notice;
    bool BatchWithoutEnd;
  } cases[] = {
      {TStartFlags{TStartFlag::sfBatch}, "Startoptions: 0001", true},
      {TStartFlags{TStartFlag::sfBatch, TStartFlag::sfAuto}, "Startoptions: 0003", true},
      {TStartFlags{TStartFlag::sfBatch, TStartFlag::sfEnd}, "Startoptions: 0011", false},
      {TStartFlags{TStartFlag::sfAuto}, "Startoptions: 0002", false},
      {TStartFlags{TStartFlag::sfBatch, TStartFlag::sfEdit, TStartFlag::sfElevate}, "Startoptions: 0061", true},
      {TStartFlags{}, "Startoptions: 0000", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartFlagsNotice(c.Flags), c.Notice);
    EXPECT_EQ(IsBatchWithoutEnd(c.Flags), c.BatchWithoutEnd) << c.Notice;
  }
}

// ---- clicks

TTrayClickState Hidden()
{
  return TTrayClickState{};
}

// The main window is both visible and on top here; a row that needs it behind another window
// clears MainOnTop itself.
TTrayClickState Visible()
{
  TTrayClickState s;
  s.MainVisible = true;
  s.MainOnTop = true;
  return s;
}

// Starts from a visible main window, so the rows built on it also show that a shown run decides
// the left click before the window's own state does.
TTrayClickState Running(bool quiet, bool minimized)
{
  TTrayClickState s = Visible();
  s.RunShown = true;
  s.QuietRun = quiet;
  s.ProgressMinimized = minimized;
  return s;
}

// Takes the state by value and returns the changed copy, so a table row can alter single fields
// within its initialiser.
template <class F>
TTrayClickState With(TTrayClickState s, F change)
{
  change(s);
  return s;
}

struct TClickCase {
  const char* What;
  TTrayClickState State;
  TTrayClickAction Left;
  TTrayClickAction Right;
};

TEST(TrayClicks, DecideByTheWindowAndTheRun)
{
  using A = TTrayClickAction;
  // Rows differ in few fields so that the order of the decisions shows. KeepInBackground closes
  // the window into the tray when it is on top and no modal form is showing; behind another window
  // the click opens the notice, and with a modal form it brings the window to the front. A batch
  // start without end changes both clicks.
  const TClickCase cases[] = {
      {"quiet run", Running(true, false), A::ToggleProgress, A::OpenMenu},
      {"minimised run", Running(false, true), A::RestoreApplication, A::OpenMenu},
      {"run", Running(false, false), A::ShowProgress, A::OpenMenu},
      {"visible, kept in background", With(Visible(), [](auto& s) { s.KeepInBackground = true; }), A::CloseIntoTray,
       A::OpenMenu},
      {"visible, not kept", Visible(), A::OpenNotice, A::OpenMenu},
      {"visible, not kept, notice open", With(Visible(), [](auto& s) { s.NoticeOpen = true; }), A::CloseNotice,
       A::OpenMenu},
      {"visible behind another window",
       With(Visible(), [](auto& s) { s.KeepInBackground = true, s.MainOnTop = false; }), A::OpenNotice, A::OpenMenu},
      {"visible with a modal form",
       With(Visible(), [](auto& s) { s.KeepInBackground = true, s.ModalShowing = true; }), A::BringToFront,
       A::OpenMenu},
      {"hidden", Hidden(), A::OpenNotice, A::OpenMenu},
      {"hidden, notice open", With(Hidden(), [](auto& s) { s.NoticeOpen = true; }), A::CloseNotice, A::OpenMenu},
      {"hidden batch start", With(Hidden(), [](auto& s) { s.BatchWithoutEnd = true; }), A::ShowStartFlags, A::None},
      {"visible batch start", With(Visible(), [](auto& s) { s.BatchWithoutEnd = true; }), A::BringToFront, A::None},
  };
  for (const TClickCase& c : cases) {
    EXPECT_EQ(LeftClickAction(c.State), c.Left) << c.What;
    EXPECT_EQ(RightClickAction(c.State), c.Right) << c.What;
  }
}

TEST(TrayClicks, ARightClickOpensTheMenuUnlessABatchStartHasNoEnd)
{
  // Goes through all eight combinations, so neither visibility nor a modal form can affect the
  // right click; the batch state alone decides.
  for (bool visible : {false, true})
    for (bool modal : {false, true})
      for (bool batch : {false, true}) {
        TTrayClickState s = visible ? Visible() : Hidden();
        s.ModalShowing = modal;
        s.BatchWithoutEnd = batch;
        EXPECT_EQ(RightClickAction(s), batch ? TTrayClickAction::None : TTrayClickAction::OpenMenu);
      }
}

// ---- settings

TEST(TraySettings, StyleAndBackgroundAreKeptInConfig)
{
  TTempDir dir;
  const QString ini = dir.File("Tarnwick.ini");
  {
    // The inner block ends the life of the writing object before the file is read again by its
    // path, so the checks below see what Save() stored.
    TUnicodeIniFile file = TUnicodeIniFile::CreateForWrite(ini, false);
    WriteTraySettings(file, {true, TTrayIconStyle::OldStyle});
    file.Save();
  }
  // The fallbacks -1 and false differ from the expected values, so a key that was not written
  // fails the test. OldStyle is stored as 2.
  EXPECT_EQ(ReadIniInteger(ini, "Config", "OldIcon", -1), 2);
  EXPECT_TRUE(ReadIniBool(ini, "Config", "SysTray", false));
  // Changing the style must leave the rest alone: SysTray was stored as true before and is read
  // with false as the second argument, so true can only come from the file.
  SaveTrayIconStyle(ini, TTrayIconStyle::Yellow);
  const TTraySettings read = ReadTraySettings(TUnicodeIniFile::CreateForRead(ini), false);
  EXPECT_TRUE(read.SysTray);
  EXPECT_EQ(read.IconStyle, TTrayIconStyle::Yellow);
}

TEST(TraySettings, UnknownStylesAreTheWhiteArrowAndWaitingSlotsKeepTheProgramRunning)
{
  TTempDir dir;
  const QString ini = dir.File("Tarnwick.ini");
  // These numbers lie outside the known styles, below and above; each is read as White and not
  // passed on as an invalid enum value.
  for (int stored : {-1, 3, 99}) {
    WriteIniInteger(ini, "Config", "OldIcon", stored);
    EXPECT_EQ(ReadTraySettings(TUnicodeIniFile::CreateForRead(ini), false).IconStyle, TTrayIconStyle::White)
        << stored;
  }
  WriteIniBool(ini, "Config", "SysTray", false);
  EXPECT_FALSE(ReadTraySettings(TUnicodeIniFile::CreateForRead(ini), false).SysTray);
  // The stored value is still false; the second argument, true for waiting slots, is enough to
  // turn the tray on.
  EXPECT_TRUE(ReadTraySettings(TUnicodeIniFile::CreateForRead(ini), true).SysTray);
}

// ---- dialog rules

TEST(InfoDialogRules, OnlyTwoNegativeCoordinatesCentre)
{
  // Both coordinates must be negative to centre. One negative value alone is a position, and so is
  // {0, 0}.
  EXPECT_TRUE(CentresOnScreen({-1, -1}));
  EXPECT_FALSE(CentresOnScreen({-1, 200}));
  EXPECT_FALSE(CentresOnScreen({200, -1}));
  EXPECT_FALSE(CentresOnScreen({0, 0}));
  // With true the point is the dialog's bottom right corner, so its size is taken off: 500 - 200 =
  // 300 and 400 - 100 = 300. With false it is the top left corner and stays as given.
  EXPECT_EQ(CornerTopLeft({500, 400}, true, {200, 100}), QPoint(300, 300));
  EXPECT_EQ(CornerTopLeft({500, 400}, false, {200, 100}), QPoint(500, 400));
}

TEST(InfoDialogRules, TheImmediateStartDialogStaysTenPixelsInside)
{
  // The work area starts at y = 30, so the smallest allowed position is (10, 40). Otherwise the
  // dialog's bottom right corner lies 20 pixels up and left of the cursor. For {100, 900}, x would
  // be 100 - 20 - 300 = -220 and is raised to 10, while y is 900 - 20 - 200 = 680.
  const QRect work(0, 30, 1920, 1050);
  const QSize size(300, 200);
  EXPECT_EQ(StartImmTopLeft({0, 0}, size, work), QPoint(10, 40)) << "cursor in the top-left corner";
  EXPECT_EQ(StartImmTopLeft({1900, 1060}, size, work), QPoint(1900 - 20 - 300, 1060 - 20 - 200));
  EXPECT_EQ(StartImmTopLeft({100, 900}, size, work), QPoint(10, 680));
}

TEST(InfoDialogRules, TheScheduleNoticeGoesToThePanelsCorner)
{
  // Positions lie 50 pixels inside the work area. QRect counts its last pixel as right(), here
  // 999, so x is 999 - 50 = 949, and y is 799 - 50 = 749. Edges -1, 2 and 3 share one corner.
  const QRect work(0, 0, 1000, 800);
  const struct {
    int Edge;
    QPoint Pos;
    bool BottomRight;
  } cases[] = {{-1, {949, 749}, true}, {3, {949, 749}, true}, {2, {949, 749}, true},
               {1, {949, 50}, true},   {0, {50, 749}, false}};
  for (const auto& c : cases) {
    const TNoticePlace place = ScheduleNoticePlace(c.Edge, work);
    EXPECT_EQ(place.Pos, c.Pos) << c.Edge;
    EXPECT_EQ(place.BottomRight, c.BottomRight) << c.Edge;
  }
}

TEST(InfoDialogRules, RelativeDatesKeepTheTimeOfDay)
{
  const auto at = [](int y, int m, int d) { return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(14, 30))); };
  // Units 1 to 4 count back days, weeks, months and years. Where the target month is shorter, the
  // day drops to its last one: 31 March less one month is 28 February in 2025 and 29 February in
  // 2024. Thirteen months back from 31 January 2025 crosses two year ends and keeps the 31st.
  // Every date is at 14:30, so comparing the full value checks the time too.
  const struct {
    int Unit;
    int Count;
    TDateTime From;
    TDateTime Expected;
  } cases[] = {{3, 1, at(2025, 3, 31), at(2025, 2, 28)}, {3, 1, at(2024, 3, 31), at(2024, 2, 29)},
               {1, 3, at(2025, 3, 2), at(2025, 2, 27)},  {2, 2, at(2025, 1, 10), at(2024, 12, 27)},
               {4, 1, at(2024, 2, 29), at(2023, 2, 28)}, {3, 13, at(2025, 1, 31), at(2023, 12, 31)}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RelativeDate(c.Unit, c.Count, c.From), c.Expected)
        << c.Unit << "x" << c.Count << " -> " << LocalQtFromDateTime(RelativeDate(c.Unit, c.Count, c.From)).toString().toStdString();
}

}  // namespace
