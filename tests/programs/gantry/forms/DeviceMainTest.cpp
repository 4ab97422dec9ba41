// The device copier's window driven by its controls: the device list, the
// folder tree and the file list of a folder device; the settings controls;
// tasks saved and opened again through the buttons; a start that copies;
// the desktop shortcut; and the forced run that closes the window.
#include "backup/TaskEnums.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "programs/gantry/forms/DeviceMain.h"

#include "editor/dialogs/FilterDialog.h"
#include "foundation/IniFileUtils.h"
#include "tests/programs/gantry/GantryTestSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ShowMessageDlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSemaphore>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace gantry {
namespace {

using namespace gantrytest;

// Gives each test a temporary home, a folder device and scripted answers. Setup is what a window
// is built from, so a test changes it before Open(). NextFile is the answer of the file prompts
// and is set before the click that asks; Boxes answers the message boxes and keeps their texts in
// Hints.
class DeviceMainTest : public ::testing::Test {
protected:
  // HOME points into the temporary folder and XDG_CONFIG_HOME is emptied, which by the desktop's
  // rules counts as unset. Settings therefore go below this home and not into that of the user
  // running the tests.
  DeviceMainTest() : FHome("HOME", QFile::encodeName(Dir.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray())
  {
    QDir().mkpath(Dir.File("home/.config/Tarnwick"));
    QDir().mkpath(Dir.File("tasks"));
    Setup.Version = "test";
    Setup.SettingsFolder = Dir.File("home/.config/Tarnwick/");
    Setup.IniName = Setup.SettingsFolder + "Gantry.ini";
    Setup.TaskDir = Dir.File("tasks/");
    Setup.DesktopDir = Dir.File("desktop");
    Setup.ProgramFile = "/usr/bin/gantry";
    // The lambda reads NextFile when it is called, not when it is made, so a test can give each
    // click another file.
    Setup.Prompts.OpenTask = [this](const QString&, const QString&) { return NextFile; };
    Setup.Prompts.SaveTask = [this](const QString&, const QString&) { return NextFile; };
    Setup.Prompts.ChooseDir = [](QString&) { return false; };
    // The presenter is shared by the whole program and points at a member here, so the destructor
    // takes it away before Boxes is destroyed.
    SetMessagePresenter(&Boxes);
  }
  ~DeviceMainTest() override { SetMessagePresenter(nullptr); }

  // Returns a window whose device list has already arrived, so a test can click at once. Without a
  // device the source gets a folder that the fixture does not create.
  std::unique_ptr<TMainForm> Open(bool withDevice = true)
  {
    auto source = withDevice ? FolderSource(DeviceFolder) : FolderSource(Dir.File("no-device"));
    auto form = std::make_unique<TMainForm>(Setup, std::make_unique<TPortableDeviceManager>(std::move(source)));
    form->show();
    // The device list comes a moment after the window shows.
    if (withDevice) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->lbDevices->count() == 1; }, 10000));
    } else {
      // With no row to wait for, the log tells that the search is over: its message contains
      // "found" in this case too.
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->meProgress->toPlainText().contains("found"); }, 10000));
    }
    return form;
  }
  // The tree is read on a thread of its own: the window is busy until it is shown.
  static void WaitIdle(TMainForm& form) { EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Busy(); }, 20000)); }
  // Clicks the row as a user would and returns when the tree has been read, so the nodes can be
  // used straight away.
  static void ClickDevice(TMainForm& form, int row = 0)
  {
    QListWidgetItem* item = form.lbDevices->item(row);
    QTest::mouseClick(form.lbDevices->viewport(), Qt::LeftButton, {}, form.lbDevices->visualItemRect(item).center());
    WaitIdle(form);
  }
  static void OpenTask(TMainForm& form)
  {
    QTest::mouseClick(form.bbOpen, Qt::LeftButton);
    WaitIdle(form);
  }
  // A check box takes clicks on its box and its text only.
  static void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
  // Looks at direct children only and returns null if none has the caption. A folder's children
  // are built when it is expanded, so Expand() comes first.
  static QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& caption)
  {
    for (int i = 0; i < node->childCount(); ++i) {
      if (node->child(i)->text(0) == caption)
        return node->child(i);
    }
    return nullptr;
  }
  // Expands a node as the user does, by its arrow key.
  static void Expand(TMainForm& form, QTreeWidgetItem* node)
  {
    // NoUpdate makes the node current without selecting it. Otherwise expanding a folder on the
    // way would replace the selection the test is about.
    form.tvObjects->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(form.tvObjects, Qt::Key_Right);
  }
  static void ClickNode(TMainForm& form, QTreeWidgetItem* node, Qt::KeyboardModifiers mods = {})
  {
    // An item outside the visible part has a rectangle outside the viewport, and a click there
    // would miss it, so the tree scrolls first.
    form.tvObjects->scrollToItem(node);
    QTest::mouseClick(form.tvObjects->viewport(), Qt::LeftButton, mods, form.tvObjects->visualItemRect(node).center());
  }
  static QStringList Captions(QTreeWidgetItem* node)
  {
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
      out << node->child(i)->text(0);
    return out;
  }
  // Sorted, so that a comparison does not depend on the order in which the nodes were selected.
  static QStringList Selected(TMainForm& form)
  {
    QStringList out;
    for (QTreeWidgetItem* i : form.tvObjects->selectedItems())
      out << i->text(0);
    out.sort();
    return out;
  }

  // Dir has to stay the first member: the environment values and the device folder are built from
  // it, and as members are destroyed in reverse it outlives those that use its files.
  TTempDir Dir;
  TEnvVar FHome, FXdg;
  // Initialized before the constructor's body runs, so the device's files exist before any window
  // can be opened.
  QString DeviceFolder = MakeDevice(Dir);
  TGantrySetup Setup;
  TScriptedBoxes Boxes;
  QString NextFile;
};

// Walks from the log through the device list and the tree to the file list. Each level is expanded
// before its children are read, because the nodes below do not exist earlier.
TEST_F(DeviceMainTest, BrowserShowsTheDeviceTreeAndTheFilesOfAFolder)
{
  auto form = Open();
  EXPECT_TRUE(form->meProgress->toPlainText().contains("    1 portable device found"));
  EXPECT_EQ(form->lbDevices->item(0)->text(), DeviceName);
  ClickDevice(*form);
  EXPECT_EQ(form->gbDevice->title(), DeviceName);
  EXPECT_EQ(form->laManu->text(), QStringLiteral("Folder"));
  // The five are DCIM, Camera, Docs, Music and Pictures; the two storages are not counted as
  // directories.
  EXPECT_TRUE(form->meProgress->toPlainText().contains("    5 directories found"));
  ASSERT_EQ(form->tvObjects->topLevelItemCount(), 1);
  QTreeWidgetItem* dev = form->tvObjects->topLevelItem(0);
  EXPECT_EQ(dev->text(0), DeviceName);
  // The storages, sorted, and both chosen with the device.
  EXPECT_EQ(Captions(dev), (QStringList{"Internal storage", "SD card"}));
  // Clicking a device selects its storages too, so a start right after it has folders to copy.
  EXPECT_EQ(Selected(*form), (QStringList{"Internal storage", "SD card"}));

  QTreeWidgetItem* internal = Child(dev, "Internal storage");
  Expand(*form, internal);
  EXPECT_EQ(Captions(internal), (QStringList{"DCIM", "Docs", "Music"}));
  QTreeWidgetItem* dcim = Child(internal, "DCIM");
  Expand(*form, dcim);
  QTreeWidgetItem* camera = Child(dcim, "Camera");
  ASSERT_TRUE(camera);
  ClickNode(*form, camera);
  ASSERT_EQ(form->lvFiles->topLevelItemCount(), 2);
  EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "IMG_1.jpg");
  // Column 2 shows the size in units of 1024: 5000 bytes, for example, give 5000 / 1024 = 4.88
  // KiB.
  EXPECT_EQ(form->lvFiles->topLevelItem(1)->text(2), "4.88 KiB");

  // Size sorts the largest first, again smallest first; the name A to Z.
  const auto clickHeader = [&](int column) {
    // The point lies 5 pixels into the column at half the header's height. The section's viewport
    // position allows for a header that is scrolled sideways.
    QHeaderView* h = form->lvFiles->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
  };
  clickHeader(2);
  EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "IMG_2.jpg");
  clickHeader(2);
  EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "IMG_1.jpg");
  clickHeader(0);
  EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "IMG_1.jpg");

  // Collapsing and expanding rebuilds the children: selections below leave.
  ClickNode(*form, camera, Qt::ControlModifier);
  form->tvObjects->collapseItem(dcim);
  Expand(*form, dcim);
  EXPECT_FALSE(Selected(*form).contains("Camera"));
}

// Open(false) comes back once the search has been reported, so the empty list is its result and
// not just a list that has yet to be filled.
TEST_F(DeviceMainTest, NoDeviceAttachedSaysSoInPlainWords)
{
  auto form = Open(false);
  EXPECT_EQ(form->lbDevices->count(), 0);
  EXPECT_TRUE(form->meProgress->toPlainText().contains("No portable device found"));
}

// Covers controls that change one another: the zip box depends on the compression box, the two
// dates keep their order, and the two slots counted in days share one number.
TEST_F(DeviceMainTest, CompressionAndTimeSlotControlsKeepEachOtherConsistent)
{
  auto form = Open();
  Click(form->cbComp);
  EXPECT_TRUE(form->cbZipComp->isVisible());
  Click(form->cbZipComp);
  // Switching compression off must clear the zip choice and not merely hide it; switching it on
  // again below shows whether the choice was really dropped.
  Click(form->cbComp);
  EXPECT_FALSE(form->cbZipComp->isVisible());
  EXPECT_FALSE(form->cbZipComp->isChecked());
  Click(form->cbComp);
  EXPECT_FALSE(form->cbZipComp->isChecked());
  // The count of the default entries: a change to the default list of types left uncompressed has
  // to change this number too.
  EXPECT_EQ(form->NoCompList->count(), 36);

  form->cbTimeSlot->setCurrentIndex(3);  // "Time period"
  EXPECT_TRUE(form->FromDate->isVisible());
  EXPECT_TRUE(form->ToDate->isVisible());
  EXPECT_FALSE(form->reDays->isVisible());
  form->ToDate->setDate(QDate(2026, 3, 3));
  form->FromDate->setFocus();
  // The two dates give way differently. A start of 5 March after an end of 3 March moves the end
  // to the day after the start, 6 March; an end of 1 March before the start pulls the start to
  // that same day.
  form->FromDate->setDate(QDate(2026, 3, 5));
  EXPECT_EQ(form->ToDate->date(), QDate(2026, 3, 6));
  form->ToDate->setDate(QDate(2026, 3, 1));
  EXPECT_EQ(form->FromDate->date(), QDate(2026, 3, 1));
  form->cbTimeSlot->setCurrentIndex(5);  // "Not older than"
  form->reDays->setValue(12);
  // Slots 5 and 6 use the same days field, so the 12 entered under one is still there under the
  // other.
  form->cbTimeSlot->setCurrentIndex(6);
  EXPECT_TRUE(form->reDays->isVisible());
  EXPECT_EQ(form->reDays->value(), 12);
}

// Takes a selection through the whole circle: chosen in one window, saved, read from the file, and
// selected again in a second window. After that a change is refused and then accepted at closing.
TEST_F(DeviceMainTest, SavedTaskOpensWithItsFoldersSelectedAgain)
{
  // The first window lives in a block of its own, so it is gone before the second opens and the
  // second can know the task only from the file.
  QString saved = Dir.File("tasks/Phone.dbj");
  {
    auto form = Open();
    ClickDevice(*form);
    QTreeWidgetItem* internal = Child(form->tvObjects->topLevelItem(0), "Internal storage");
    Expand(*form, internal);
    QTreeWidgetItem* dcim = Child(internal, "DCIM");
    Expand(*form, dcim);
    // The plain click replaces the storages that were selected along with the device; the click
    // with Control then adds Camera to Music.
    ClickNode(*form, Child(internal, "Music"));
    ClickNode(*form, Child(dcim, "Camera"), Qt::ControlModifier);
    form->edDestDir->setEditText(Dir.File("backup"));
    Click(form->cbArchive);
    NextFile = saved;
    QTest::mouseClick(form->bbSaveAs, Qt::LeftButton);
    EXPECT_EQ(form->EditStatus(), TEditStatus::esSaved);
    EXPECT_TRUE(form->bbShortcut->isEnabled());
    EXPECT_TRUE(form->windowTitle().endsWith("[Phone]"));
  }
  TDeviceTask task;
  LoadDeviceTask(saved, task);
  EXPECT_EQ(task.DeviceName, DeviceName);
  // Paths start at the storage, use backslashes and here stand in the order of the clicks, with
  // Music before DCIM.
  EXPECT_EQ(task.Dirs, (QStringList{"Internal storage\\Music", "Internal storage\\DCIM\\Camera"}));
  EXPECT_TRUE(task.Config.ArchBit);

  auto form = Open();
  OpenTask(*form);
  EXPECT_EQ(form->TaskName(), saved);
  // Opening the task has to expand Internal storage and DCIM as well: without its parents
  // expanded, Camera has no node that could be selected.
  EXPECT_EQ(Selected(*form), (QStringList{"Camera", "Music"}));
  EXPECT_TRUE(form->cbArchive->isChecked());
  EXPECT_EQ(form->edDestDir->currentText(), Dir.File("backup"));
  EXPECT_FALSE(form->bbSave->isEnabled());

  // A change marks the task; closing asks, "Cancel" keeps the window.
  Click(form->cbArchive);
  EXPECT_TRUE(form->bbSave->isEnabled());
  // Each question takes one answer, in the order of asking: Cancel for the first close, and Yes,
  // added below, for the second.
  Boxes.Answers = {TModalResult::mrCancel};
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(Boxes.Hints.last().contains("Save changed task to \"Phone.dbj\"?"));
  Boxes.Answers << TModalResult::mrYes;
  EXPECT_TRUE(form->close());
  // Yes has to save before the window closes, so the file now holds the archive bit as last
  // clicked, which is off.
  TDeviceTask again;
  LoadDeviceTask(saved, again);
  EXPECT_FALSE(again.Config.ArchBit);
}

// The device named in the task is not among those listed. The window asks whether to try again,
// and after No it is left without a device.
TEST_F(DeviceMainTest, OpeningATaskWhoseDeviceIsMissingAsksAndNoLoadsNothing)
{
  TDeviceTask task;
  task.DeviceName = "Missing Phone";
  task.Dirs = {"DCIM"};
  const QString file = Dir.File("tasks/Missing.dbj");
  SaveDeviceTask(file, task, "Gantry", "test");
  auto form = Open();
  const QString caption = form->windowTitle();
  NextFile = file;
  Boxes.Answers = {TModalResult::mrYes, TModalResult::mrNo};  // try again once, then give up
  OpenTask(*form);
  // Yes repeats the search and leads to the question again, hence two boxes for one click on Open.
  ASSERT_EQ(Boxes.Hints.size(), 2);
  EXPECT_TRUE(Boxes.Hints[0].startsWith("Portable device \"Missing Phone\" is not ready!"));
  EXPECT_EQ(form->windowTitle(), caption);
  // The path is kept although the task was not loaded. The unchanged caption, the missing device
  // and the disabled shortcut button show that nothing else was taken over.
  EXPECT_EQ(form->TaskName(), file);
  EXPECT_EQ(form->Device(), nullptr);
  EXPECT_FALSE(form->bbShortcut->isEnabled());
}

// Selects nothing by hand: the click on the device has chosen both storages, so files from each of
// them must arrive below the destination, under the storage's name.
TEST_F(DeviceMainTest, StartCopiesTheSelectedFolders)
{
  auto form = Open();
  ClickDevice(*form);
  form->edDestDir->setEditText(Dir.File("backup"));
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  // The copy runs on a thread of its own; the window takes Start again at its end.
  EXPECT_TRUE(form->Running());
  EXPECT_FALSE(form->bbStart->isEnabled());
  // qWaitFor handles events while it waits, which lets the window take notice of the end of the
  // run. Blocking this thread instead would keep the window from doing so.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Running(); }, 20000));
  EXPECT_TRUE(form->bbStart->isEnabled());
  const QString log = form->meProgress->toPlainText();
  EXPECT_TRUE(log.contains("  8 files copied")) << log.toStdString();
  EXPECT_TRUE(log.contains("  1 file copied"));
  EXPECT_TRUE(QFileInfo::exists(Dir.File("backup/Internal storage/Music/big.bin")));
  EXPECT_TRUE(QFileInfo::exists(Dir.File("backup/SD card/Pictures/a.png")));
  // The field still names the storage copied last: SD card comes after Internal storage.
  EXPECT_EQ(form->edLastDir->text(), "SD card");
}

// Follows a shortcut from the button to a real run. The desktop file is made, checked by the
// standard validator and then executed in a separate process, which has to copy the task's files.
TEST_F(DeviceMainTest, ShortcutStartsTheTaskAndPassesTheValidator)
{
  // Set before Open(), because the window is built from Setup. The path must be that of the built
  // program, as the shortcut is really run below.
  Setup.ProgramFile = QStringLiteral(TN_GANTRY);
  auto form = Open();
  ClickDevice(*form);
  form->edDestDir->setEditText(Dir.File("backup/%device%"));
  // The dot in the name tests that only the last extension is taken off: the task is "Phone.old",
  // not "Phone".
  NextFile = Dir.File("tasks/Phone.old.dbj");
  QTest::mouseClick(form->bbSaveAs, Qt::LeftButton);
  Boxes.Answers = {TModalResult::mrYes};
  QTest::mouseClick(form->bbShortcut, Qt::LeftButton);
  // The name keeps its dot and still gets its extension.
  const QString link = Dir.File("desktop/Tn-DevBu-Phone.old.desktop");
  ASSERT_TRUE(QFileInfo::exists(link)) << Boxes.Hints.join(" | ").toStdString();
  EXPECT_TRUE(Boxes.Hints.last().contains("Create desktop shortcut for \"Phone.old\"?"));
  const TToolResult v = RunTool("desktop-file-validate", {link});
  EXPECT_EQ(v.ExitCode, 0) << v.Out.toStdString() << v.Err.toStdString();
  const QString text = QString::fromUtf8(ReadWholeFile(link));
  EXPECT_TRUE(text.contains("Exec=" + Setup.ProgramFile + " " + Dir.File("tasks/Phone.old.dbj") + " /f\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Comment=Device backup: Phone.old"));
  // Its Exec line, run as a desktop runs it (here without a display), copies the task.
  Dir.Write("home/.config/Tarnwick/Gantry.ini", "[FolderDevices]\n" + DeviceName.toUtf8() + "=" + DeviceFolder.toUtf8() + "\n");
  // Takes the text after "Exec=" up to the end of that line and splits it into program and
  // arguments, with quotes respected.
  QStringList exec = QProcess::splitCommand(text.section("\nExec=", 1).section(u'\n', 0, 0));
  ASSERT_EQ(exec.value(0), Setup.ProgramFile);
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without these variables the child finds no display, and no Qt platform chosen for the tests
  // either. HOME stays, so the child reads the settings file written above and finds its folder
  // device there.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  child.setProcessEnvironment(env);
  // The list is passed by reference, so takeFirst() has removed the program from it before start()
  // reads the arguments.
  child.start(exec.takeFirst(), exec);
  ASSERT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  // The %device% in the destination has become the device's name, "Test Phone", as a folder of the
  // backup.
  EXPECT_TRUE(QFileInfo::exists(Dir.File("backup/Test Phone/SD card/Pictures/a.png")));
  // A second one asks before it replaces the first.
  Boxes.Answers << TModalResult::mrNo;
  QTest::mouseClick(form->bbShortcut, Qt::LeftButton);
  EXPECT_TRUE(Boxes.Hints.last().contains("Replace existing desktop shortcut \"Tn-DevBu-Phone.old\"?"));
}

// Nothing is clicked here: the options alone make the window open the task, copy it and close. The
// result is then read from the hidden window, from the files and from the log.
TEST_F(DeviceMainTest, ForcedTaskRunsInTheWindowAndCloseEndsIt)
{
  TDeviceTask task;
  task.DeviceName = DeviceName;
  task.Destination = Dir.File("backup");
  task.Dirs = {"SD card\\Pictures"};
  SaveDeviceTask(Dir.File("tasks/Pics.dbj"), task, "Gantry", "test");
  // The bare name "Pics" is found in the task folder given as the second argument, with its
  // extension added.
  Setup.Options = ReadGantryCommandLine({"Pics", "/f", "/c"}, Setup.TaskDir);
  // Built directly and not through Open(), which waits for a row in the device list while this
  // window already runs on its own.
  auto form = std::make_unique<TMainForm>(
      Setup, std::make_unique<TPortableDeviceManager>(FolderSource(DeviceFolder)));
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 15000));
  EXPECT_EQ(form->RunResult(), ExitOk);
  EXPECT_TRUE(QFileInfo::exists(Dir.File("backup/SD card/Pictures/a.png")));
  // The log of a forced run lies in the settings folder and carries the task's name,
  // "db-Pics.log".
  const QString log = QString::fromUtf8(ReadWholeFile(Setup.SettingsFolder + "db-Pics.log"));
  EXPECT_TRUE(log.contains("==> Backup finished")) << log.toStdString();
  EXPECT_TRUE(log.contains("  1 file copied"));
  // The settings were written on the way out.
  EXPECT_TRUE(QFileInfo::exists(Setup.IniName));
}

// Sets a filter through the real dialog and judges it by what a copy of the whole device leaves
// behind.
TEST_F(DeviceMainTest, FilterFromItsDialogSelectsTheFilesOfARun)
{
  auto form = Open();
  ClickDevice(*form);
  UseWindowMessages(true);  // the dialog shows only for a windowed program
  // Prepared before the click, because a modal dialog does not return from the click until it is
  // closed; the function has to be waiting for it by then.
  AnswerModal<TFilterDialog>([](TFilterDialog& d) {
    d.IncMaskBtn->click();
    d.cbFilter->setEditText("*.jpg|*.png");
    d.OKBtn->click();
  });
  QTest::mouseClick(form->FilterBtn, Qt::LeftButton);
  UseWindowMessages(false);
  // Puts the fixture's scripted boxes back in place, so that later messages are answered and
  // recorded by the test again.
  SetMessagePresenter(&Boxes);
  EXPECT_EQ(form->edFilterMask->text(), QStringLiteral("only *.jpg|*.png"));
  form->edDestDir->setEditText(Dir.File("backup"));
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Running(); }, 20000));
  QStringList copied;
  QDirIterator it(Dir.File("backup"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext())
    copied << it.next().section(u'/', -1);
  // A directory iterator promises no order, so the names are sorted before they are compared.
  copied.sort();
  EXPECT_EQ(copied, (QStringList{"IMG_1.jpg", "IMG_2.jpg", "a.png"}));
}

// Saves once with success and once into a folder that no longer exists. The second save must not
// mark the change as saved, or closing the window would lose it without a question.
TEST_F(DeviceMainTest, FailedSaveKeepsTheTaskChanged)
{
  auto form = Open();
  ClickDevice(*form);
  NextFile = Dir.File("tasks/Phone.dbj");
  QTest::mouseClick(form->bbSaveAs, Qt::LeftButton);
  // Makes the saved task differ from its file, so that there is something to save and the Save
  // button can be clicked.
  Click(form->cbArchive);
  ASSERT_EQ(form->EditStatus(), TEditStatus::esChanged);
  // The task's folder is gone: the save fails, says so, and the change stays unsaved.
  ASSERT_TRUE(QDir(Dir.File("tasks")).removeRecursively());
  Boxes.Answers = {TModalResult::mrOk};
  QTest::mouseClick(form->bbSave, Qt::LeftButton);
  // One box in the whole test: the first save asked nothing and the failed one is reported once.
  EXPECT_EQ(Boxes.Hints.size(), 1);
  EXPECT_EQ(form->EditStatus(), TEditStatus::esChanged);
  EXPECT_TRUE(form->bbSave->isEnabled());
}

// Four controls are moved first: compression, archive bit, overwrite choice and time slot. After
// the reset three are back at their defaults and the archive bit stays as clicked.
TEST_F(DeviceMainTest, ResetClearsProcessingAndKeepsTheArchiveBit)
{
  auto form = Open();
  Click(form->cbComp);
  Click(form->cbArchive);
  form->FOverwriteGroup->button(2)->click();
  form->cbTimeSlot->setCurrentIndex(5);
  Boxes.Answers = {TModalResult::mrYes};
  QTest::mouseClick(form->bbReset, Qt::LeftButton);
  EXPECT_EQ(Boxes.Hints.value(0), QStringLiteral("Reset to default configuration?"));
  EXPECT_FALSE(form->cbComp->isChecked());
  EXPECT_TRUE(form->cbArchive->isChecked());
  // The overwrite choice was put on id 2 above, so id 0 here comes from the reset.
  EXPECT_EQ(form->FOverwriteGroup->checkedId(), 0);
  EXPECT_EQ(form->cbTimeSlot->currentIndex(), 0);
}

// The click changes a setting while no task is open. There is no task file to save it to, so
// closing stores it with the program's settings and asks nothing.
TEST_F(DeviceMainTest, WindowWithoutATaskNeverAsksAndCopiesItsWholeLog)
{
  auto form = Open();
  Click(form->cbArchive);
  QTest::mouseClick(form->bbCopy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), form->meProgress->toPlainText());
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(Boxes.Hints.isEmpty());
  // Closing wrote the settings, the archive bit with them.
  EXPECT_TRUE(ReadGantrySettings(TMemIniFile(Setup.IniName)).Config.ArchBit);
}

// "Today from" keeps its time: in the run of a task, in the picker (06:00
// when nothing else was set) and in the task saved, whatever the slot
// shown in between.
TEST_F(DeviceMainTest, TodayFromKeepsItsTimeInTheRunThePickerAndTheSavedTask)
{
  {
    // No settings yet: the picker's own start.
    auto fresh = Open();
    fresh->cbTimeSlot->setCurrentIndex(4);  // "Today from"
    EXPECT_EQ(fresh->FromDate->text(), "06:00");
    QFile::remove(Setup.IniName);
  }
  const QDate today = QDate::currentDate();
  // Two files on either side of the limit set below: 17:17 is before 19:00 and must stay behind,
  // 19:30 is after it and must be copied.
  SetTime(DeviceFolder + "/SD card/Pictures/a.png", QDateTime(today, QTime(17, 17)));
  SetTime(Dir.Write("device/SD card/Pictures/late.png", "late"), QDateTime(today, QTime(19, 30)));
  TDeviceTask task;
  task.DeviceName = DeviceName;
  task.Destination = Dir.File("backup");
  task.Dirs = {"SD card\\Pictures"};
  task.Config.TmPeriod.Mode = TTimeMode::tmToday;
  // The time is a fraction of a day: 19.0 / 24 is about 0.79 and stands for 19:00.
  task.Config.TmPeriod.DayTime = 19.0 / 24;
  const QString file = Dir.File("tasks/Today.dbj");
  SaveDeviceTask(file, task, "Gantry", "test");
  {
    // A copy of Setup takes the forced options, so the window opened later from Setup itself does
    // not run and close by itself.
    TGantrySetup forced = Setup;
    forced.Options = ReadGantryCommandLine({"Today", "/f", "/c"}, Setup.TaskDir);
    TMainForm form(forced, std::make_unique<TPortableDeviceManager>(FolderSource(DeviceFolder)));
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
    EXPECT_EQ(form.RunResult(), ExitOk);
  }
  EXPECT_TRUE(QFileInfo::exists(Dir.File("backup/SD card/Pictures/late.png")));
  EXPECT_FALSE(QFileInfo::exists(Dir.File("backup/SD card/Pictures/a.png")));

  auto form = Open();
  NextFile = file;
  OpenTask(*form);
  EXPECT_EQ(form->FromDate->text(), "19:00");
  // Index 1 shows another slot in the same controls. The time has to be remembered apart from what
  // the picker shows, or coming back to index 4 would not give 19:00 again.
  form->cbTimeSlot->setCurrentIndex(1);  // "All since", and back
  form->cbTimeSlot->setCurrentIndex(4);
  EXPECT_EQ(form->FromDate->text(), "19:00");
  form->cbTimeSlot->setCurrentIndex(1);
  QTest::mouseClick(form->bbSave, Qt::LeftButton);
  // The task is saved while "All since" is chosen, so the mode is 1, yet the time of the other
  // slot is written along with it.
  EXPECT_EQ(TMemIniFile(file).ReadString("TimeSlot", "DayTime", ""), "19:00");
  EXPECT_EQ(TMemIniFile(file).ReadString("TimeSlot", "TimeMode", ""), "1");
}

// The extension is added and never put in place of another: "Phone.old" becomes "Phone.old.dbj".
// "Cam.DBJ" stays as it is, because the ending is compared without regard to case.
TEST_F(DeviceMainTest, SaveAsAppendsTheTaskExtensionUnlessTheNameEndsInIt)
{
  auto form = Open();
  ClickDevice(*form);
  const struct {
    const char* Given;
    const char* Written;
  } cases[] = {{"Phone.old", "Phone.old.dbj"}, {"Cam.DBJ", "Cam.DBJ"}, {"Card", "Card.dbj"}};
  for (const auto& c : cases) {
    NextFile = Dir.File(QString("tasks/") + c.Given);
    QTest::mouseClick(form->bbSaveAs, Qt::LeftButton);
    EXPECT_EQ(form->TaskName(), Dir.File(QString("tasks/") + c.Written));
    EXPECT_TRUE(QFileInfo::exists(form->TaskName())) << c.Given;
  }
  EXPECT_FALSE(QFileInfo::exists(Dir.File("tasks/Phone.old")));
  // The name with the extension exists: the dialog never asked about it, so this does.
  NextFile = Dir.File("tasks/Phone.old");
  Boxes.Answers = {TModalResult::mrNo};
  QTest::mouseClick(form->bbSaveAs, Qt::LeftButton);
  ASSERT_EQ(Boxes.Hints.size(), 1);
  EXPECT_EQ(Boxes.Hints[0], "Replace existing task \"Phone.old.dbj\"?");
  // After No the window still belongs to the task saved last, "Card.dbj"; the refused name has not
  // been taken over.
  EXPECT_EQ(form->TaskName(), Dir.File("tasks/Card.dbj"));
}

// Adds a second folder device by its button, reads its tree, tries a name already in use, and
// checks that only the accepted device is kept in the settings.
TEST_F(DeviceMainTest, AFolderDeviceAddedInTheWindowIsListedReadAndKept)
{
  const QString camera = MakeDevice(Dir, "camera");
  QString nextName;
  // The lambda refers to local variables, so they are declared before the window and outlive it.
  // It reads nextName at each click, which lets the second click give another name.
  Setup.Prompts.FolderDevice = [&](QString& name, QString& folder) {
    name = nextName;
    folder = camera;
    return true;
  };
  auto form = Open();
  nextName = "Camera";
  QTest::mouseClick(form->bbAddDevice, Qt::LeftButton);
  // Checked without waiting: the row must be there as soon as the click returns.
  ASSERT_EQ(form->lbDevices->count(), 2);
  EXPECT_EQ(form->lbDevices->item(1)->text(), "Camera");
  ClickDevice(*form, 1);
  EXPECT_EQ(form->gbDevice->title(), "Camera");
  EXPECT_EQ(Captions(form->tvObjects->topLevelItem(0)), (QStringList{"Internal storage", "SD card"}));
  // A name already listed is refused.
  nextName = DeviceName.toUpper();
  Boxes.Answers = {TModalResult::mrOk};
  QTest::mouseClick(form->bbAddDevice, Qt::LeftButton);
  // The device is listed as "Test Phone", so the upper-case name is refused only because names are
  // compared without regard to case. The message repeats the name as it was entered.
  EXPECT_EQ(Boxes.Hints.value(0), "A device named \"TEST PHONE\" is already connected");
  EXPECT_EQ(form->lbDevices->count(), 2);
  const QList<TFolderDevice> kept{{"Camera", camera}};
  // Read before the window closes, so the device is stored when it is added and not just on the
  // way out. The same check after closing shows that the final writing keeps it.
  EXPECT_EQ(ReadGantrySettings(TMemIniFile(Setup.IniName)).FolderDevices, kept);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(ReadGantrySettings(TMemIniFile(Setup.IniName)).FolderDevices, kept);
}

// A forced task in the window: stored folders that are gone are named, and
// nothing copied ends with 2.
TEST_F(DeviceMainTest, AForcedTaskWhoseFoldersAreGoneSaysSoAndFails)
{
  const struct {
    const char* Name;
    QStringList Dirs;
    // With no stored folder left the run ends as not ready; with one of two left it copies that
    // one and ends with errors.
    int Result;
  } cases[] = {{"Gone", {"SD card\\Gone"}, ExitNotReady}, {"Partly", {"SD card\\Gone", "SD card\\Pictures"}, ExitErrors}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDeviceTask task;
    task.DeviceName = DeviceName;
    task.Destination = Dir.File("backup");
    task.Dirs = c.Dirs;
    SaveDeviceTask(Dir.File(QString("tasks/") + c.Name + ".dbj"), task, "Gantry", "test");
    // Copied afresh for each case, so the options of one run do not carry over to the next.
    TGantrySetup forced = Setup;
    forced.Options = ReadGantryCommandLine({c.Name, "/f", "/c"}, Setup.TaskDir);
    TMainForm form(forced, std::make_unique<TPortableDeviceManager>(FolderSource(DeviceFolder)));
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
    EXPECT_EQ(form.RunResult(), c.Result);
    const QString log = QString::fromUtf8(ReadWholeFile(Setup.SettingsFolder + "db-" + c.Name + ".log"));
    EXPECT_TRUE(log.contains("The folder \"SD card\\Gone\" of the task is not on the device")) << log.toStdString();
  }
  // Comes from the second case: the missing folder before it in the list did not keep Pictures
  // from being copied.
  EXPECT_TRUE(QFileInfo::exists(Dir.File("backup/SD card/Pictures/a.png")));
}

// A device whose listing of one folder waits until the test lets it go.
class TGatedSource : public TDeviceSource {
public:
  TGatedSource(std::unique_ptr<TDeviceSource> inner, QString gated) : FInner(std::move(inner)), FGated(std::move(gated)) {}
  QList<TDeviceEntry> ListDevices() override { return FInner->ListDevices(); }
  std::unique_ptr<TDeviceConnection> Open(const QString& id, QString& error) override
  {
    // Passes each call on to the real connection; only the listing of the gated folder waits
    // first. Source leads back to the gate, so the TGatedSource must outlive the connection.
    struct TConn : TDeviceConnection {
      std::unique_ptr<TDeviceConnection> In;
      TGatedSource* Source = nullptr;
      TDeviceProps DeviceProps() override { return In->DeviceProps(); }
      int EnumObjects(const QString& p, QStringList& c) override
      {
        // The wait comes before the real listing, so the reader's thread stands still here with
        // this folder's contents not yet delivered.
        if (p == Source->FGated)
          Source->Gate.acquire();
        return In->EnumObjects(p, c);
      }
      bool ReadProps(const QString& id, TObjectProps& props) override { return In->ReadProps(id, props); }
      int OpenContent(const QString& id, std::shared_ptr<QIODevice>& s, quint32& b) override
      {
        return In->OpenContent(id, s, b);
      }
    };
    auto c = std::make_unique<TConn>();
    c->In = FInner->Open(id, error);
    c->Source = this;
    // If the inner source refuses, the wrapper is dropped and null goes back, with whatever the
    // inner source put into error.
    return c->In ? std::move(c) : nullptr;
  }
  // Starts without permits, so the first acquire() blocks until the test releases some. Public
  // because the test does so from its own thread.
  QSemaphore Gate;

private:
  std::unique_ptr<TDeviceSource> FInner;
  QString FGated;
};

// The tree is read while the window goes on: it shows the count so far,
// holds back the commands that would change the device, and a close stops
// the read and then closes.
TEST_F(DeviceMainTest, TheTreeIsReadWhileTheWindowGoesOnAndClosingStopsTheRead)
{
  // The gate compares the source's own object ids, which are written with slashes here, unlike the
  // backslash paths stored in a task.
  auto gated = std::make_unique<TGatedSource>(FolderSource(DeviceFolder), "Internal storage/Music");
  // Ownership goes to the device manager and with it to the window, so this plain pointer is good
  // only while the window exists.
  TGatedSource* gate = gated.get();
  auto form = std::make_unique<TMainForm>(Setup, std::make_unique<TPortableDeviceManager>(std::move(gated)));
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->lbDevices->count() == 1; }, 10000));
  QListWidgetItem* item = form->lbDevices->item(0);
  // The click is made here and not through ClickDevice(), which would wait for the reading to end
  // while the gate still holds it.
  QTest::mouseClick(form->lbDevices->viewport(), Qt::LeftButton, {}, form->lbDevices->visualItemRect(item).center());
  EXPECT_TRUE(form->Busy());
  EXPECT_FALSE(form->bbStart->isEnabled());
  EXPECT_FALSE(form->bbOpen->isEnabled());
  EXPECT_TRUE(form->bbQuit->isEnabled());
  // The objects before the waiting folder are counted while it waits.
  const QRegularExpression counted("    ([1-9][0-9]*) objects found");
  EXPECT_TRUE(QTest::qWaitFor([&] { return counted.match(form->meProgress->toPlainText()).hasMatch(); }, 10000))
      << form->meProgress->toPlainText().toStdString();
  EXPECT_TRUE(form->isVisible());
  // The close is refused while the reading thread is still in the gated folder, but it is
  // remembered: the window goes by itself once the reading has stopped.
  EXPECT_FALSE(form->close());
  // One permit frees the listing that is waiting; the rest let further listings of the folder
  // through, so the reader cannot get stuck at the gate again.
  gate->Gate.release(100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
  EXPECT_TRUE(form->meProgress->toPlainText().contains("The reading of the directory structure was stopped"));
  // A tree read only in part is not kept: after the stop the window has no current device.
  EXPECT_EQ(form->Device(), nullptr);
}

}  // namespace
}  // namespace gantry
