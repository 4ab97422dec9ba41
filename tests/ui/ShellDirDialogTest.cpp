/*
 * Runs the folder chooser on a temporary folder tree and checks the chosen path, the history, the
 * stored settings and the folders on disk. Choose queues the answer and then calls Execute, which
 * blocks until the answer presses OK or Cancel. Actions that open a further dialog need that
 * dialog's answer queued inside the first one, before the button is pressed. The same Chooser
 * serves a whole test, so its history carries over between calls.
 */
#include "UiTestSupport.h"
#include "foundation/IniFileUtils.h"
#include "foundation/DesktopUtils.h"
#include "tests/support/TempDir.h"
#include "ui/InputTextDialog.h"
#include "ui/SelectDialog.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>


namespace {

class ShellDirDialogTest : public TWindowedTest {
protected:
  // The base class comes first, then the tree that the tests start from: a with b inside it, and
  // an empty c.
  void SetUp() override
  {
    TWindowedTest::SetUp();
    QDir().mkpath(Dir.Path() + "/a/b");
    QDir().mkpath(Dir.Path() + "/c");
  }
  // Runs the chooser on its own instance with answer pressing the buttons.
  bool Choose(QString& dir, const std::function<void(TShellDirDialog&)>& answer, const QString& home = {})
  {
    // Has to come before Execute, which does not return while the dialog is open.
    AnswerModal<TShellDirDialog>([answer](TShellDirDialog& d) { answer(d); });
    return Chooser.Execute("Destination", false, true, home, dir);
  }

  QString Path(const QString& sub) const { return Dir.Path() + sub; }

  // Gives each test a tree of its own, so one may delete or lock folders without touching another.
  TTempDir Dir;
  TShellDirDialog Chooser;
};

// The selection follows the text of the combo box at each change, and OK is enabled only while the
// text names an existing folder. The caller gets the path with a trailing slash, the history keeps
// it without.
TEST_F(ShellDirDialogTest, AFolderTypedInTheComboIsChosenWithATrailingSlash)
{
  QString dir = Path("/c");
  ASSERT_TRUE(Choose(dir, [this](TShellDirDialog& d) {
    EXPECT_EQ(d.SelectedDir(), Path("/c"));
    EXPECT_EQ(d.cbxSelectedDir->currentText(), Path("/c"));
    EXPECT_FALSE(d.laVolHint->text().isEmpty());  // the free-space line
    d.cbxSelectedDir->setEditText(Path("/a/"));
    d.cbxSelectedDir->setEditText(Path("/a/b"));
    EXPECT_EQ(d.SelectedDir(), Path("/a/b"));
    EXPECT_TRUE(d.btbOK->isEnabled());
    d.cbxSelectedDir->setEditText(Path("/a/missing"));  // half typed: OK waits
    EXPECT_FALSE(d.btbOK->isEnabled());
    // A click on a disabled button does nothing, so the dialog has to be still open.
    d.btbOK->click();
    EXPECT_TRUE(d.isVisible());
    d.cbxSelectedDir->setEditText(Path("/a/b"));
    // Return sent to the dialog itself works like OK.
    QTest::keyClick(&d, Qt::Key_Return);
  }));
  EXPECT_EQ(dir, Path("/a/b/"));
  EXPECT_EQ(Chooser.DirList().Strings(0), Path("/a/b"));
}

TEST_F(ShellDirDialogTest, ANewFolderIsCreatedAndSelected)
{
  QString dir = Path("/a");
  ASSERT_TRUE(Choose(dir, [this](TShellDirDialog& d) {
    // Queued before the click on New, because the name is asked for in a second modal dialog
    // inside that click.
    AnswerModal<TInputTextDialog>([](TInputTextDialog& t) {
      EXPECT_EQ(t.Descriptor->text(), "New subdirectory:");
      t.TextFeld->setEditText("fresh");
      t.OKBtn->click();
    });
    d.spbNew->click();
    EXPECT_EQ(d.SelectedDir(), Path("/a/fresh"));
    d.btbOK->click();
  }));
  EXPECT_TRUE(QFileInfo(Path("/a/fresh")).isDir());
  EXPECT_EQ(dir, Path("/a/fresh/"));
}

// A start folder that does not exist is replaced by the documents folder, or by the current
// directory if that is missing too. The replacement is only a selection: after Cancel the caller
// still has the old path.
TEST_F(ShellDirDialogTest, AMissingFolderOpensAtTheDocumentsAndCancelKeepsDir)
{
  QString dir = Path("/gone/away");
  EXPECT_FALSE(Choose(dir, [](TShellDirDialog& d) {
    const QString documents = GetDocumentsFolder();
    EXPECT_EQ(d.SelectedDir(), QFileInfo(documents).isDir() ? documents : QDir::currentPath());
    d.btbCancel->click();
  }));
  EXPECT_EQ(dir, Path("/gone/away"));

  // With no start folder the dialog opens with nothing selected, so OK stays disabled. The home
  // button is hidden because no home was passed.
  QString none;
  EXPECT_FALSE(Choose(none, [](TShellDirDialog& d) {
    EXPECT_TRUE(d.SelectedDir().isEmpty());  // at the desktop, nothing chosen yet
    EXPECT_FALSE(d.btbOK->isEnabled());
    EXPECT_FALSE(d.spbHome->isVisible());
    d.btbCancel->click();
  }));
}

// The home folder is never created. Pressing its button shows the message and also drops the path
// from the history, so of the two entries only /c is left.
TEST_F(ShellDirDialogTest, AHomeThatIsGoneGivesTheMessageAndLeavesTheHistory)
{
  const QString home = Path("/home-gone");
  Chooser.AddDirToHistory(home);
  Chooser.AddDirToHistory(Path("/c"));
  QString message;
  QString dir = Path("/c");
  EXPECT_FALSE(Choose(
      dir,
      [&](TShellDirDialog& d) {
        EXPECT_TRUE(d.spbHome->isVisible());
        AnswerModal<TShowMsgDialog>([&message](TShowMsgDialog& box) {
          message = box.stInfo->text();
          box.btClose->click();
        });
        d.spbHome->click();
        d.btbCancel->click();
      },
      home));
  EXPECT_EQ(message, "Directory not found:\r\n" + home + "!");
  EXPECT_EQ(Chooser.DirList().Texts(), QStringList({Path("/c")}));
}

TEST_F(ShellDirDialogTest, AHomeThatCannotBeEnteredGivesTheMessageToo)
{
  const QString home = Path("/locked");
  ASSERT_TRUE(QDir().mkpath(home));
  // Without the execute right a folder exists but cannot be entered, which has to give the same
  // message as a missing one.
  ASSERT_TRUE(QFile::setPermissions(home, QFileDevice::ReadOwner));
  const bool enterable = QFileInfo(home).isExecutable();  // root enters anything
  QString message;
  QString dir = Path("/c");
  EXPECT_FALSE(Choose(
      dir,
      [&](TShellDirDialog& d) {
        // The answer is queued only if a message will come; as root the folder opens and no box
        // appears.
        if (!enterable)
          AnswerModal<TShowMsgDialog>([&message](TShowMsgDialog& box) {
            message = box.stInfo->text();
            box.btClose->click();
          });
        d.spbHome->click();
        if (enterable)
          EXPECT_EQ(d.SelectedDir(), home);
        d.btbCancel->click();
      },
      home));
  // Gives back the full rights before any check can end the test, so that the temporary tree can
  // be removed.
  QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (enterable)
    GTEST_SKIP() << "running as root: every folder can be entered";
  EXPECT_EQ(message, "Directory not found:\r\n" + home + "!");
}

// A path already known moves to the front instead of being added twice, and a trailing slash makes
// no difference: d2, d1, d0 becomes d0, d2, d1. Case does count, so D0 is a fourth entry.
TEST_F(ShellDirDialogTest, HistoryMovesToTheFrontAndKeepsFifteen)
{
  for (int i = 0; i < 3; ++i)
    Chooser.AddDirToHistory(Path(QStringLiteral("/d%1").arg(i)));
  Chooser.AddDirToHistory(Path("/d0/"));  // third, named with a slash
  EXPECT_EQ(Chooser.DirList().Texts(), QStringList({Path("/d0"), Path("/d2"), Path("/d1")}));
  Chooser.AddDirToHistory(Path("/D0"));  // another folder here
  EXPECT_EQ(Chooser.DirList().Count(), 4);
  // Adds 17 more to the 4 entries, 21 in all. The oldest fall out, which leaves d19 down to d5.
  for (int i = 3; i < 20; ++i)
    Chooser.AddDirToHistory(Path(QStringLiteral("/d%1").arg(i)));
  EXPECT_EQ(Chooser.DirList().Count(), TShellDirDialog::MaxHistory);
  EXPECT_EQ(Chooser.DirList().Strings(0), Path("/d19"));
  EXPECT_FALSE(Chooser.DirList().Contains(Path("/d0")));
}

// With an empty file name SaveToIni writes nothing. Once a file is named, the state is stored, and
// a second chooser reads back the same history and check box.
TEST_F(ShellDirDialogTest, StateIsKeptOnlyWhereASectionIsNamed)
{
  const QString ini = Path("/Tarnwick.ini");
  {
    TShellDirDialog d;
    d.LoadFromIni(QString(), "Directories");
    d.AddDirToHistory(Path("/c"));
    d.SaveToIni();
    EXPECT_FALSE(QFile::exists(ini));
    d.LoadFromIni(ini, "Directories");
    QString dir = Path("/a");
    AnswerModal<TShellDirDialog>([](TShellDirDialog& dlg) {
      dlg.cbxFiles->setChecked(true);
      dlg.btbOK->click();
    });
    // The folder chosen with OK goes to the front, so /a becomes History0 and the /c added earlier
    // becomes History1.
    ASSERT_TRUE(d.Execute("Source", false, true, QString(), dir));
  }
  const TMemIniFile stored(ini);
  EXPECT_EQ(stored.ReadString("Directories", "History0", ""), Path("/a"));
  EXPECT_EQ(stored.ReadString("Directories", "History1", ""), Path("/c"));
  EXPECT_TRUE(stored.ReadBool("Directories", "Fileview", false));
  EXPECT_GT(stored.ReadInteger("Directories", "Height", 0), 0);

  TShellDirDialog again;
  again.LoadFromIni(ini, "Directories");
  EXPECT_EQ(again.DirList().Texts(), QStringList({Path("/a"), Path("/c")}));
  EXPECT_TRUE(again.cbxFiles->isChecked());
}

// The counts include the folder itself: c, x and y are 3 directories, each with one file.
TEST_F(ShellDirDialogTest, DeletingDefinitelyCountsWhatWent)
{
  QDir().mkpath(Path("/c/x/y"));
  for (const char* f : {"/c/1.txt", "/c/x/2.txt", "/c/x/y/3.txt"}) {
    // The file is created empty and closed at the end of each pass, when the object is destroyed.
    QFile file(Path(f));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QString message;
  QString dir = Path("/c");
  EXPECT_FALSE(Choose(dir, [&](TShellDirDialog& d) {
    // Both answers are queued before the delete starts: the question comes first, the message with
    // the counts after it. They are told apart by the type of dialog.
    AnswerModal<TSelectDialog>([](TSelectDialog& s) {
      EXPECT_EQ(s.windowTitle(), "Delete directory");
      EXPECT_TRUE(s.stCaption->font().bold());
      EXPECT_EQ(s.focusWidget(), s.Buttons.last());  // Cancel has the focus
      s.Buttons[0]->click();  // "Definitely"
    });
    AnswerModal<TShowMsgDialog>([&message](TShowMsgDialog& box) {
      message = box.stInfo->text();
      box.btClose->click();
    });
    d.itmDeleteClick();
    EXPECT_EQ(d.SelectedDir(), Dir.Path());  // one folder up
    // Cancel only gives up the choice of a folder; what was deleted stays deleted.
    d.btbCancel->click();
  }));
  EXPECT_EQ(message, "3 directories with 3 files deleted!");
  EXPECT_FALSE(QFileInfo::exists(Path("/c")));
  EXPECT_TRUE(QFileInfo(Path("/a/b")).isDir());
}

// The folder to delete holds a link to a folder beside it. The link has to go with c, while the
// file behind it stays.
TEST_F(ShellDirDialogTest, DeletingNeverFollowsALinkOutOfTheTree)
{
  QDir().mkpath(Path("/outside"));
  QFile keep(Path("/outside/keep.txt"));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();
  ASSERT_TRUE(QFile::link(Path("/outside"), Path("/c/link")));
  QString dir = Path("/c");
  EXPECT_FALSE(Choose(dir, [](TShellDirDialog& d) {
    AnswerModal<TSelectDialog>([](TSelectDialog& s) { s.Buttons[0]->click(); });
    AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) { box.btClose->click(); });
    d.itmDeleteClick();
    d.btbCancel->click();
  }));
  EXPECT_FALSE(QFileInfo::exists(Path("/c")));
  EXPECT_TRUE(QFile::exists(Path("/outside/keep.txt")));
}

// The button and Ctrl+U do the same step: from a/b to a, then to the root of the temporary tree.
// The combo box text follows the selection.
TEST_F(ShellDirDialogTest, UpGoesToTheParentFolder)
{
  QString dir = Path("/a/b");
  EXPECT_FALSE(Choose(dir, [this](TShellDirDialog& d) {
    d.spbUp->click();
    EXPECT_EQ(d.SelectedDir(), Path("/a"));
    EXPECT_EQ(d.cbxSelectedDir->currentText(), Path("/a"));
    QTest::keyClick(&d, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(d.SelectedDir(), Dir.Path());
    d.btbCancel->click();
  }));
}

TEST(ShellDirDialogRoots, HomeXdgFoldersComputerAndNetworkComeFirst)
{
  const QVector<TDirRoot> roots = DirChooserRoots();
  // The entries are read by index below, so a list that is too short has to stop the test here.
  ASSERT_GE(roots.size(), 5);
  EXPECT_EQ(roots[TShellDirDialog::rbHome].Path, QDir::homePath());
  EXPECT_EQ(roots[TShellDirDialog::rbDocuments].Path, GetDocumentsFolder());
  EXPECT_EQ(roots[TShellDirDialog::rbComputer].Path, "/");
  for (const TDirRoot& r : roots)
    EXPECT_FALSE(r.Caption.isEmpty()) << r.Path.toStdString();
}

// Without windows the chooser returns false at once and leaves the path alone, so no answer is
// queued.
TEST(ShellDirDialogUnattended, AnswersCancelWithoutAWindow)
{
  UseWindowMessages(false);
  QString dir = "/tmp";
  EXPECT_FALSE(ChooseDirectory("Destination", false, false, QString(), dir));
  EXPECT_EQ(dir, "/tmp");
}

}  // namespace
