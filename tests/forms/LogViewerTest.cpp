// The log viewer over the logs of real runs: jumps between the runs'
// headers and their errors, and deletes a log only while no run holds it.
#include "FormsTestSupport.h"
#include "backup/forms/LogViewer.h"
#include "foundation/MsgTypes.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// Block numbers start at 0, as the caret lines compared below do. A number outside the document
// gives an invalid block with empty text, so a wrong caret fails the comparison instead of
// crashing.
QString LineAt(TShowTextDialog& viewer)
{
  return viewer.Memo()->document()->findBlockByNumber(viewer.CaretLine()).text();
}

// Two runs into one log: a clean one, then one with a source that is gone.
QString TwoRunLog(TWindowRun& r)
{
  // Both runs name the same log file, and the second must add to it rather than replace it. The
  // missing source joins the task only after the first run, so that only the second run logs an
  // error for it.
  r.MakeFiles(3, 1000);
  r.Run(20, {}, "log/task.log");
  TExtensionList gone;
  gone.SPath = gone.VPath = r.Dir.File("missing");
  gone.Selected = true;
  r.Task.Entries.Add(gone);
  r.Run(20, {}, "log/task.log");
  return r.Dir.File("log/task.log");
}

}  // namespace

TEST(LogViewerTest, JumpsThroughTheRunsAndTheirErrors)
{
  TWindowRun r;
  const QString log = TwoRunLog(r);
  const QString text = QString::fromUtf8(ReadWholeFile(log));
  // The first header opens the file and has no newline before it, so startsWith adds it as 1 to
  // the one header found after a newline: 1 + 1 = 2.
  ASSERT_EQ(text.count("\nTarnwick - ") + text.startsWith("\xEF\xBB\xBFTarnwick - "), 2) << text.toStdString();
  ASSERT_TRUE(text.contains("  *** ")) << text.toStdString();

  TLogViewer viewer;
  viewer.EditorVisible = true;  // modeless, so the test can drive it
  ASSERT_TRUE(viewer.ShowProt(log, true));
  TShowTextDialog* shown = SharedTextViewer();
  ASSERT_NE(shown, nullptr);
  // The block count and the caret are read only after this call, as they mean little while text is
  // still being loaded.
  shown->FinishLoading();
  EXPECT_TRUE(shown->windowTitle().contains("Show log file"));

  // The viewer opens at the end, where the newest run is.
  const int lines = shown->Memo()->document()->blockCount();
  // The last block has number lines - 1. It is empty when the log ends with a line break, so the
  // last line with text, lines - 2, is accepted too.
  EXPECT_GE(shown->CaretLine(), lines - 2);
  shown->PrevSection();
  const int second = shown->CaretLine();
  EXPECT_TRUE(LineAt(*shown).startsWith("Tarnwick - ")) << LineAt(*shown).toStdString();
  shown->NextError();
  EXPECT_TRUE(LineAt(*shown).startsWith("  *** Directory")) << LineAt(*shown).toStdString();
  EXPECT_GT(shown->CaretLine(), second) << "the error belongs to the newest run";
  // Going back from the error must stop at the header of its own run; only the next step reaches
  // the first run.
  shown->PrevSection();
  EXPECT_EQ(shown->CaretLine(), second);
  shown->PrevSection();
  EXPECT_EQ(shown->CaretLine(), 0) << "the first run's header";
  EXPECT_TRUE(LineAt(*shown).startsWith("Tarnwick - "));
  shown->PrevError();
  EXPECT_EQ(shown->CaretLine(), 0) << "no error before the first run";
  shown->close();

  EXPECT_FALSE(viewer.ShowProt(r.Dir.File("log/none.log"), true));
}

TEST(LogViewerTest, DeletesOnlyALogThatNoRunHolds)
{
  // The steps build on each other: the refused deletion leaves the log for the second call, which
  // moves LastLogFile to the default log for the third, and that one leaves nothing for the last.
  TWindowRun r;
  const QString log = TwoRunLog(r);
  const QString def = r.Dir.Write("log/Tarnwick.log", "default log\r\n");
  // Registers itself as the message presenter until it is destroyed, so it has to live as long as
  // boxes can appear. It answers the question and the refusal alike with Yes.
  TAnsweringPresenter yes(TModalResult::mrYes);
  TLogViewer viewer;
  viewer.LastLogFile = log;
  viewer.DefaultLogFile = def;

  // A run writes to it: it stays, and the user hears why.
  {
    // The open log is what blocks the deletion, so it must be closed before ProtDel is tried again
    // below.
    TRunLog running(r.Settings);
    ASSERT_EQ(running.OpenLogFile(1, log, false), 0);
    viewer.ProtDel(QPoint(10, 10));
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_EQ(viewer.LastLogFile, log);
    // The question comes first and the refusal second, so the lock shows its effect only after the
    // user has agreed.
    ASSERT_EQ(yes.Texts.size(), 2);
    EXPECT_EQ(yes.Texts[0], "Delete log file \"task.log\"?");
    EXPECT_TRUE(yes.Texts[1].contains("in use by a running backup"));
    running.CloseLogFile(false, 0);
  }
  viewer.ProtDel(QPoint(10, 10));
  EXPECT_FALSE(QFile::exists(log));
  EXPECT_EQ(viewer.LastLogFile, def) << "the default log takes its place";

  viewer.ProtDel(QPoint(10, 10));
  EXPECT_FALSE(QFile::exists(def));
  EXPECT_EQ(viewer.LastLogFile, "");
  // The two successful deletions may have added their own questions; without clearing, the exact
  // comparison below would see those too.
  yes.Texts.clear();
  viewer.ProtDel(QPoint(10, 10));
  EXPECT_EQ(yes.Texts, QStringList{"No log available!"});
}

TEST(LogViewerTest, ViewersEraseButtonKeepsALogThatARunHolds)
{
  TWindowRun r;
  const QString log = TwoRunLog(r);
  TAnsweringPresenter yes(TModalResult::mrYes);
  TLogViewer viewer;
  viewer.EditorVisible = true;
  TRunLog running(r.Settings);
  ASSERT_EQ(running.OpenLogFile(1, log, false), 0);
  ASSERT_TRUE(viewer.ShowProt(log, true));
  TShowTextDialog* shown = SharedTextViewer();
  shown->FinishLoading();
  QPushButton* erase = nullptr;
  // The button is found by its caption. Qt marks a shortcut letter with "&", which could split the
  // word, as in "De&lete", so it is removed before the search.
  for (QPushButton* b : shown->findChildren<QPushButton*>())
    if (b->isVisible() && b->text().remove(u'&').contains("Delete"))
      erase = b;
  ASSERT_NE(erase, nullptr);
  // click() runs the connected handlers before it returns, and the presenter answers their boxes,
  // so the outcome can be checked at once.
  erase->click();
  EXPECT_TRUE(QFile::exists(log));
  EXPECT_TRUE(shown->isVisible()) << "the viewer stays with the log";
  shown->close();
  running.CloseLogFile(false, 0);
}

TEST(LogViewerTest, MissingLogOffersTheDefaultAndCheckModeWantsARunLog)
{
  TTempDir dir;
  const QString def = dir.Write("Tarnwick.log", "Tarnwick - default\r\n");
  TAnsweringPresenter ok(TModalResult::mrOk);
  TLogViewer viewer;
  viewer.EditorVisible = true;
  viewer.LastLogFile = dir.File("gone.log");
  viewer.DefaultLogFile = def;
  QString asked;
  // Records which file was reported missing and picks the default log, so no dialog has to be
  // answered.
  viewer.ChooseOtherLog = [&](const QString& missing) {
    asked = missing;
    return TMissingLogChoice::Default;
  };
  viewer.ProtView(false, true);
  EXPECT_EQ(asked, dir.File("gone.log"));
  ASSERT_NE(SharedTextViewer(), nullptr);
  EXPECT_TRUE(SharedTextViewer()->isVisible());
  EXPECT_TRUE(SharedTextViewer()->windowTitle().contains(def));
  SharedTextViewer()->close();
  // The choice went through the callback alone; no message box was shown on this path.
  EXPECT_TRUE(ok.Texts.isEmpty());

  // After a run that had no log open: nothing to show.
  viewer.LastLogFile = def;
  // The default log exists and is set as the last one, yet the false argument must still lead to
  // the message instead of the viewer.
  viewer.ProtView(true, true, false);
  EXPECT_EQ(ok.Texts, QStringList{"No log available!"});
  EXPECT_FALSE(SharedTextViewer()->isVisible());
}
