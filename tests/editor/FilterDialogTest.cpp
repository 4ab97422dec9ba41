/*
 * Tests the name-filter dialog twice over: its rule functions directly on strings and filters,
 * then the window itself through EditFilter. A window test queues its answer with AnswerModal
 * before the call that opens the dialog, since the queued lambda has to work the controls while
 * that call is still running. After the call the test compares the filter it passed in, which
 * changes on OK and keeps its values on Cancel. Expected expressions mostly go through the same
 * filter class, so that its rewriting of masks does not show up as a difference.
 */
#include "editor/dialogs/FilterDialog.h"
#include "editor/dialogs/ListDialogs.h"

#include "backup/FileSelection.h"
#include "backup/SourceEntries.h"
#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

class FilterDialogTest : public TWindowedTest {};

// Builds the filter a test starts from. The regular flag is left as constructed, which is off; the
// refused cases below rely on that.
TTextFilter MaskFilter(const QString& masks, TFilterMode mode)
{
  TTextFilter f(true, true);
  f.SetFilter(masks);
  f.SetMode(mode);
  return f;
}

// The expression as a file filter keeps it ("*" becomes "*.*").
QString Normalised(const QString& expression, bool regular)
{
  TTextFilter f(true, true);
  // The flag goes in before the text, so the filter already knows whether it is given an
  // expression or a mask list.
  f.SetRegular(regular);
  f.SetFilter(expression);
  return f.Filter();
}

}  // namespace

TEST(FilterDialogRules, OperationsTogglesAndMaskLists)
{
  // A leading plus marks masks joined with "and". Adding it twice must not give "++", and taking
  // it away leaves the masks as they were.
  EXPECT_EQ(WithEvalOperation("*.txt|*.doc", true), "+*.txt|*.doc");
  EXPECT_EQ(WithEvalOperation("+*.txt|*.doc", true), "+*.txt|*.doc");
  EXPECT_EQ(WithEvalOperation("+*.txt|*.doc", false), "*.txt|*.doc");
  // Only the match-everything text is translated between the two notations, "*" to "." and back.
  // Any other text, such as "*.txt", stays as typed.
  EXPECT_EQ(ToggledRegularText("*", true), ".");
  EXPECT_EQ(ToggledRegularText(".", false), "*");
  EXPECT_EQ(ToggledRegularText("*.txt", true), "*.txt");
  // Splitting drops the plus and keeps the case of the masks, so the caller has to remember the
  // "and" and hand it to JoinMaskEntries again.
  EXPECT_EQ(SplitMaskEntries("+*.TXT|*.doc"), QStringList({"*.TXT", "*.doc"}));
  // An empty expression gives one empty entry, not an empty list.
  EXPECT_EQ(SplitMaskEntries(""), QStringList({""}));
  EXPECT_EQ(JoinMaskEntries({"*.txt", "*.doc"}, true), "+*.txt|*.doc");
  EXPECT_EQ(JoinMaskEntries({"a"}, false), "a");
}

TEST(FilterDialogRules, RefusedExpressionsLeaveTheFilterAsItWas)
{
  struct TCase {
    bool Regular;
    const char* Expression;
    bool Taken;
  };
  // "(unclosed" is broken as a regular expression and "[ab" as a mask. The other two are well
  // formed, one of each kind.
  for (const TCase& c : {TCase{true, "(unclosed", false}, TCase{false, "[ab", false}, TCase{true, "^a.*z$", true},
                         TCase{false, "*.txt|!a*", true}}) {
    // Starts as an exclude filter while the edit asks for include, so a refused edit that still
    // wrote the mode would be noticed.
    TTextFilter f = MaskFilter("*.doc", TFilterMode::fmExclude);
    EXPECT_EQ(ApplyFilterEdit(f, TFilterMode::fmInclude, c.Regular, c.Expression), c.Taken) << c.Expression;
    if (c.Taken) {
      EXPECT_EQ(f.Filter(), Normalised(c.Expression, c.Regular));
      EXPECT_EQ(f.Mode(), TFilterMode::fmInclude);
      EXPECT_EQ(f.Regular(), c.Regular);
    } else {
      EXPECT_EQ(f.Filter(), "*.doc");
      EXPECT_EQ(f.Mode(), TFilterMode::fmExclude);
      EXPECT_FALSE(f.Regular());
    }
  }
  // An empty expression gives masks "*", whatever the regular flag.
  TTextFilter f = MaskFilter("*.doc", TFilterMode::fmInclude);
  EXPECT_TRUE(ApplyFilterEdit(f, TFilterMode::fmInclude, true, ""));
  EXPECT_FALSE(f.Regular());
  EXPECT_EQ(f.Filter(), Normalised("*", false));
}

TEST_F(FilterDialogTest, ControlsToFilterFields)
{
  struct TCase {
    std::function<void(TFilterDialog&)> Answer;
    TFilterMode Mode;
    bool Regular;
    QString Expression;
  };
  // Switching the filter off keeps its expression, and the "and" button puts a plus before the
  // existing mask. In the fourth case the regular box is ticked but the text is empty, so the
  // result falls back to the mask "*" with the flag off.
  const TCase cases[] = {
      {[](TFilterDialog& d) { d.NoMaskBtn->click(); }, TFilterMode::fmOff, false, "*.doc"},
      {[](TFilterDialog& d) { d.rbAnd->click(); }, TFilterMode::fmInclude, false, "+*.doc"},
      {[](TFilterDialog& d) {
         d.ExcMaskBtn->click();
         d.cbFilter->setEditText("*.txt|*.tmp");
       },
       TFilterMode::fmExclude, false, "*.txt|*.tmp"},
      {[](TFilterDialog& d) {
         d.RegExpCB->click();
         d.cbFilter->setEditText("");
       },
       TFilterMode::fmInclude, false, "*"},
      {[](TFilterDialog& d) {
         d.RegExpCB->click();
         d.cbFilter->setEditText("^re[0-9]+\\.log$");
       },
       TFilterMode::fmInclude, true, "^re[0-9]+\\.log$"},
  };
  for (const TCase& c : cases) {
    // The lambda may hold a reference to the case because it runs inside the EditFilter call of
    // the same pass.
    AnswerModal<TFilterDialog>([&c](TFilterDialog& d) {
      EXPECT_EQ(d.windowTitle(), "Name filter");
      EXPECT_EQ(d.gbFilter->title(), "Files to back up");
      EXPECT_TRUE(d.IncMaskBtn->isChecked());
      c.Answer(d);
      d.OKBtn->click();
    });
    // A fresh filter for each case, so no result carries over into the next one. Its include mode
    // is what the check of IncMaskBtn expects.
    TTextFilter f = MaskFilter("*.doc", TFilterMode::fmInclude);
    EXPECT_TRUE(EditFilter("Name filter", "Files to back up", true, true, f));
    EXPECT_EQ(f.Mode(), c.Mode);
    EXPECT_EQ(f.Regular(), c.Regular);
    EXPECT_EQ(f.Filter(), Normalised(c.Expression, c.Regular));
  }
}

TEST_F(FilterDialogTest, RefusedExpressionStaysOpenAndCancelKeepsTheFilter)
{
  QString message;
  AnswerModal<TFilterDialog>([&message](TFilterDialog& d) {
    d.RegExpCB->click();
    d.cbFilter->setEditText("a(b");
    // The catcher must be in place before the click, because the click itself raises the message.
    CatchMessage(message);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    // The refused OK left the dialog open, so it has to be cancelled for EditFilter to return.
    d.CancelBtn->click();
  });
  TTextFilter f = MaskFilter("*.doc|*.odt", TFilterMode::fmExclude);
  EXPECT_FALSE(EditFilter("Name filter", "Files", true, true, f));
  EXPECT_EQ(message, "Invalid filter mask!\r\nShould resemble \\D or A+[bc].");
  EXPECT_EQ(f.Mode(), TFilterMode::fmExclude);
  EXPECT_FALSE(f.Regular());
  EXPECT_EQ(f.Filter(), "*.doc|*.odt");
}

TEST_F(FilterDialogTest, EditExpressionsConvertsToLowerCaseAndKeepsAnd)
{
  AnswerModal<TFilterDialog>([](TFilterDialog& d) {
    // Queued from inside the outer answer, as the click on btnEditMask opens the second dialog and
    // returns once that is closed.
    AnswerModal<TSelectFromListDialog>([](TSelectFromListDialog& list) {
      EXPECT_EQ(list.lbxList->count(), 2);
      EXPECT_TRUE(list.gbMove->isVisible());
      list.OKBtn->click();
    });
    d.btnEditMask->click();
    // "+*.TXT|*.doc" was split into two entries, put in lower case by the list dialog and joined
    // again with its plus.
    EXPECT_EQ(d.cbFilter->currentText(), "+*.txt|*.doc");
    d.OKBtn->click();
  });
  TTextFilter f = MaskFilter("+*.TXT|*.doc", TFilterMode::fmInclude);
  EXPECT_TRUE(EditFilter("Name filter", "Files", true, true, f));
  EXPECT_EQ(f.Filter(), "+*.txt|*.doc");
}

TEST_F(FilterDialogTest, TestFieldAgreesWithTheRunsSelection)
{
  // Covers names without an extension, with a different case, with two dots, with a trailing dot
  // and with nothing before the dot.
  const QStringList names{"README", "notes.txt", "NOTES.TXT", "report.doc", "a.txt.bak", "Makefile", "x.", ".txt"};
  for (const QString& masks : {QStringLiteral("*.txt"), QStringLiteral("*"), QStringLiteral("+*t*|!*.doc"),
                               QStringLiteral("*.")}) {
    TTextFilter result(true, true);
    AnswerModal<TFilterDialog>([&](TFilterDialog& d) {
      d.cbFilter->setEditText(masks);
      TTextFilter shown = MaskFilter(masks, TFilterMode::fmInclude);
      TExtensionList entry;
      entry.FFilter.Assign(shown);
      // The selection used by a backup run is the yardstick: the test field has to give the same
      // answer for each name, whatever the masks are.
      const TFileSelection run(entry, TSelectionContext{});
      for (const QString& name : names) {
        // The result label is read straight after this, so it has to follow the text without a
        // button being pressed.
        d.edTestName->setText(name);
        TFileInfo info;
        info.Name = name;
        const bool taken = run.MatchFile(name, info);
        EXPECT_EQ(d.laTestResult->text(), taken ? "selected" : "left out") << masks.toStdString() << " "
                                                                           << name.toStdString();
      }
      d.OKBtn->click();
    });
    TTextFilter f = MaskFilter("*.doc", TFilterMode::fmInclude);
    EXPECT_TRUE(EditFilter("Name filter", "Files", false, true, f));
    EXPECT_EQ(f.Filter(), Normalised(masks, false));
  }
}

TEST_F(FilterDialogTest, HistoryKeepsFifteenNewestInItsSection)
{
  TTempDir dir;
  const QString ini = dir.Path() + "/Tarnwick.ini";
  // Names the file and section for the history; the setting lasts across the EditFilter calls that
  // follow.
  SetFilterDialogIni(ini, "FileFilter");
  // Eighteen different expressions, three more than the history holds, so the oldest have to drop
  // out.
  for (int i = 0; i < 18; ++i) {
    AnswerModal<TFilterDialog>([i](TFilterDialog& d) {
      EXPECT_LE(d.cbFilter->count(), 15);
      d.cbFilter->setEditText(QStringLiteral("*.t%1").arg(i));
      d.OKBtn->click();
    });
    TTextFilter f = MaskFilter("*.doc", TFilterMode::fmInclude);
    EXPECT_TRUE(EditFilter("Name filter", "Files", false, false, f));
  }
  // Takes the ini file away from the dialog again, so that later tests do not use a path in this
  // test's temporary folder.
  SetFilterDialogIni(QString(), QString());
  TMemIniFile file(ini);
  // Number 0 is the newest entry, the "*.t17" of the last pass, and 14 is the highest number kept.
  EXPECT_EQ(file.ReadString("FileFilter", "History0", ""), "*.t17");
  EXPECT_TRUE(file.ValueExists("FileFilter", "History14"));
  EXPECT_FALSE(file.ValueExists("FileFilter", "History15"));
}
