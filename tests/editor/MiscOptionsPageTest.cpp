// The page "Miscellaneous": each topic's controls into the task, into the
// task file's keys and back into the controls.
#include "backup/TaskEnums.h"
#include "editor/pages/MiscOptionsPage.h"

#include "backup/TaskOverwritePassword.h"
#include "tests/editor/PageTaskFileSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

// Gives the topics a task that is complete enough to be written to a file with its options:
// defaults, a destination and one entry.
TBackupTask NewTask()
{
  TBackupTask t;
  t.SetNewTaskDefaults(SharedTestSettings());
  t.Destination = QStringLiteral("/media/backup");
  // A task without entries is written in a short form without options.
  TExtensionList e;
  e.SPath = e.VPath = QStringLiteral("/home/user/Documents");
  t.Entries.Add(e);
  return t;
}

// Must be called before the action that asks for the password. The password is captured by value
// because the lambda runs after this function has returned.
void AnswerPasswordPrompt(const QString& password)
{
  AnswerModal<TPasswordDialog>([password](TPasswordDialog& d) {
    d.edtPwd->setText(password);
    d.OKBtn->click();
  });
}

// One topic's way from the controls to the task, the file and back. CheckTask runs twice, on the
// edited task and on the one read from the file, so it may rely on nothing but stored fields.
struct TTopicCase {
  const char* Name;
  int Topic;
  std::function<void(TMiscOptionsPage&)> Edit;            // as the user sets the controls
  std::function<void(const TBackupTask&)> CheckTask;
  QMap<QString, QString> Keys;                            // "Global/..." in the file
  std::function<void(TMiscOptionsPage&)> CheckShown;     // the controls after reading the file
};

}  // namespace

TEST(MiscOptionsPage, EachTopicGoesIntoTheTaskTheFileAndBack)
{
  // A topic with an empty key map is not checked for its spelling in the file; its value still has
  // to survive writing and reading through CheckTask.
  const TTopicCase cases[] = {
      {"description", TMiscOptionsPage::otDescription,
       [](TMiscOptionsPage& p) { p.meDescription->setPlainText("first line\nsecond, with comma"); },
       [](const TBackupTask& t) { EXPECT_EQ(CommaTextToList(t.TaskNote), QStringList({"first line", "second, with comma"})); },
       {},
       [](TMiscOptionsPage& p) { EXPECT_EQ(p.meDescription->toPlainText(), "first line\nsecond, with comma"); }},
      {"log file", TMiscOptionsPage::otLogFile,
       [](TMiscOptionsPage& p) {
         p.rbTaskLog->setChecked(true);
         // Typed without an extension; applying the page adds ".log", and the file then holds
         // "mytask.log".
         p.edLogName->setText("mytask");
         p.cbDeleteLog->setChecked(true);
       },
       [](const TBackupTask& t) {
         EXPECT_EQ(t.TaskLogName, "mytask.log");
         EXPECT_NE(t.TaskProtMode & 0x100, 0);
       },
       {{"Global/LogName", "mytask.log"}},
       [](TMiscOptionsPage& p) {
         EXPECT_TRUE(p.rbTaskLog->isChecked());
         EXPECT_TRUE(p.cbDeleteLog->isChecked());
       }},
      {"file names", TMiscOptionsPage::otFileNames,
       [](TMiscOptionsPage& p) {
         // The button's id is also the number stored under ChangeNames, here 2 for upper case.
         p.rgCase->button(2)->setChecked(true);
         p.rbRepl->setChecked(true);
         p.edReplChar->setText("_");
       },
       [](const TBackupTask& t) {
         EXPECT_EQ(t.FnMode, TTextChange::tcUpper);
         EXPECT_EQ(t.ReplMode, TCharRepl::cpSimple);
         // The file keeps the character as its decimal code, so "_" becomes 95.
         EXPECT_EQ(t.ReplChar, u'_');
       },
       {{"Global/ChangeNames", "2"}, {"Global/ReplMode", "1"}, {"Global/ReplChar", "95"}},
       [](TMiscOptionsPage& p) {
         EXPECT_EQ(p.rgCase->checkedId(), 2);
         EXPECT_EQ(p.edReplChar->text(), "_");
       }},
      {"junctions", TMiscOptionsPage::otJunctions,
       [](TMiscOptionsPage& p) {
         // The clicks toggle, so this relies on the box being ticked for a new task. A click does
         // nothing on a disabled control, so cbJunctions must be usable once this one is off.
         p.cbIgnoreJunctions->click();  // off
         p.cbJunctions->click();
       },
       [](const TBackupTask& t) {
         EXPECT_FALSE(t.IgnoreJunctions);
         EXPECT_TRUE(t.UseJunctions);
         EXPECT_FALSE(t.FollowJunctions);  // only for the layouts with drive folders
       },
       {{"Global/IgnoreJunctions", "0"}, {"Global/AllowJunctions", "1"}, {"Global/FollowJunctions", "0"}},
       [](TMiscOptionsPage& p) { EXPECT_TRUE(p.cbJunctions->isChecked()); }},
      {"copy settings", TMiscOptionsPage::otCopySettings,
       [](TMiscOptionsPage& p) {
         // The control counts in units of 1024 bytes while the task and the file hold bytes: 20000
         // * 1024 = 20480000.
         p.edBuffer->SetValue(20000);
         // The box has the opposite sense of the field, so unticking it sets NoWriteCache.
         p.cbWriteCache->setChecked(false);
       },
       [](const TBackupTask& t) {
         EXPECT_EQ(t.TaskBufferSize, 20000 * 1024);
         EXPECT_TRUE(t.NoWriteCache);
       },
       {{"Global/BufferSize", "20480000"}, {"Global/NoWriteCache", "1"}},
       [](TMiscOptionsPage& p) { EXPECT_EQ(p.edBuffer->Value(), 20000); }},
      {"time out", TMiscOptionsPage::otCopyTimeout,
       [](TMiscOptionsPage& p) {
         p.reTimeout->SetValue(120);
         // This control depends on the time-out above it, which is not 0 here, so it must be
         // enabled again when the page is shown from the file.
         p.reMaxTimeouts->SetValue(9);
       },
       [](const TBackupTask& t) {
         EXPECT_EQ(t.CopyTimeout, 120);
         EXPECT_EQ(t.TimeOutMax, 9);
       },
       {{"Global/Timeout", "120"}, {"Global/TimeoutMax", "9"}},
       [](TMiscOptionsPage& p) { EXPECT_TRUE(p.reMaxTimeouts->isEnabled()); }},
      {"priority", TMiscOptionsPage::otPriority,
       [](TMiscOptionsPage& p) {
         p.rgPriority->button(1)->setChecked(true);  // "Very low"
         // Ticking the box clears FullSpeed, and the file then holds 0 under MaxLoad.
         p.cbReduceCpu->setChecked(true);
       },
       [](const TBackupTask& t) {
         EXPECT_EQ(t.TaskPriority, TThreadPriority::tpLowest);
         EXPECT_FALSE(t.FullSpeed);
       },
       {{"Global/Priority", "1"}, {"Global/MaxLoad", "0"}},
       [](TMiscOptionsPage& p) { EXPECT_EQ(p.rgPriority->checkedId(), 1); }},
      {"speed", TMiscOptionsPage::otSpeed, [](TMiscOptionsPage& p) { p.edMaxRate->SetValue(2500); },
       [](const TBackupTask& t) { EXPECT_EQ(t.MaxRate, 2500); }, {},
       [](TMiscOptionsPage& p) { EXPECT_EQ(p.edMaxRate->Value(), 2500); }},
      {"timestamp", TMiscOptionsPage::otTimestamp, [](TMiscOptionsPage& p) { p.cbTimestamp->setChecked(true); },
       [](const TBackupTask& t) { EXPECT_TRUE(t.WriteTsFile); }, {{"Global/TimestampFile", "1"}},
       [](TMiscOptionsPage& p) { EXPECT_TRUE(p.cbTimestamp->isChecked()); }},
      {"skip", TMiscOptionsPage::otSkipDirs, [](TMiscOptionsPage& p) { p.cbSkipDirs->setChecked(true); },
       [](const TBackupTask& t) { EXPECT_TRUE(t.SkipDir); }, {{"Global/SkipUnavailDir", "1"}},
       [](TMiscOptionsPage& p) { EXPECT_TRUE(p.cbSkipDirs->isChecked()); }},
      {"scan", TMiscOptionsPage::otScanDirs, [](TMiscOptionsPage& p) { p.cbScanDirs->setChecked(true); },
       [](const TBackupTask& t) { EXPECT_TRUE(t.ScanDirs); }, {{"Global/ScanDirectories", "1"}},
       [](TMiscOptionsPage& p) { EXPECT_TRUE(p.cbScanDirs->isChecked()); }},
      {"power", TMiscOptionsPage::otPower,
       [](TMiscOptionsPage& p) {
         p.cbDisplayOff->setChecked(true);
         // Also sets bit 0x80 in the log mode of the task, which is a field that belongs to
         // another topic.
         p.cbShowErrors->setChecked(true);
       },
       [](const TBackupTask& t) {
         EXPECT_TRUE(t.DisplayOff);
         EXPECT_TRUE(t.ShowErrors);
         EXPECT_NE(t.TaskProtMode & 0x80, 0);  // newly shown errors ask for the summary
       },
       {{"Global/AllowDisplayOff", "1"}},
       [](TMiscOptionsPage& p) { EXPECT_TRUE(p.cbShowErrors->isChecked()); }},
      {"removable", TMiscOptionsPage::otRemovable, [](TMiscOptionsPage& p) { p.cbNoVolCheck->setChecked(true); },
       [](const TBackupTask& t) { EXPECT_TRUE(t.NoVolCheck); }, {{"Global/NoVolumeCheck", "1"}},
       [](TMiscOptionsPage& p) { EXPECT_TRUE(p.cbNoVolCheck->isChecked()); }},
  };
  for (const TTopicCase& c : cases) {
    // Adds the topic's name to a failure message, as the same lines run for each case.
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TBackupTask task = NewTask();
    // The page works on this task object itself, so what is applied can be read from it directly
    // afterwards.
    TMiscOptionsPage page(task);
    page.ShowTask();
    page.ShowOptionsPage(c.Topic);
    // Set up after the page has been filled, so that just the signals from the edit and from Apply
    // are counted.
    QSignalSpy changed(&page, &TTaskPage::TaskChanged);
    c.Edit(page);
    // An edit of any topic in the table has to enable Apply; without that a user could not store
    // it.
    EXPECT_TRUE(page.btnApply->isEnabled());
    page.btnApply->click();
    // One Apply gives exactly one signal, and the edit before it gives none.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(page.btnApply->isEnabled());
    c.CheckTask(task);

    TBackupTask back;
    // Fills a second task from the written file and returns the raw keys, so the text in the file
    // and the values read from it are checked separately.
    const QMap<QString, QString> keys = WriteAndReadBack(dir, task, back);
    for (auto it = c.Keys.begin(); it != c.Keys.end(); ++it)
      EXPECT_EQ(keys.value(it.key()), it.value()) << it.key().toStdString();
    c.CheckTask(back);
    // A new page on the task read back, so that the controls cannot still hold what was typed into
    // the first one.
    TMiscOptionsPage shown(back);
    shown.ShowTask();
    shown.ShowOptionsPage(c.Topic);
    c.CheckShown(shown);
  }
}

TEST(MiscOptionsPage, TheLogSettingsKeepTheBitOfTheLogFilePage)
{
  TBackupTask task = NewTask();
  task.TaskLogName = "own.log";
  // Bit 0x100 has its control on the log file page, so the log settings page must carry it along
  // without showing it.
  task.TaskProtMode = 0x100 | 1;
  TMiscOptionsPage page(task);
  page.ShowTask();
  page.ShowOptionsPage(TMiscOptionsPage::otLogSettings);
  page.rgMode->button(3)->click();
  EXPECT_FALSE(page.cbWarnings->isVisible() && page.cbWarnings->isChecked());
  page.cbPrintLog->setChecked(true);
  page.cbErrorSummary->setChecked(true);
  ASSERT_TRUE(page.ApplyChanges());
  // The level goes from 1 to 3, printing adds 0x40 and the summary 0x80, and 0x100 is still there
  // from before: 0x1C3 in all.
  EXPECT_EQ(task.TaskProtMode, 0x100 | 3 | 0x40 | 0x80);

  // Unticking "Delete previous log entries" on its own page clears it.
  page.ShowOptionsPage(TMiscOptionsPage::otLogFile);
  page.cbDeleteLog->setChecked(false);
  ASSERT_TRUE(page.ApplyChanges());
  // The reverse direction: the log file page removes its own bit and leaves the level and the two
  // other options, 0xC3.
  EXPECT_EQ(task.TaskProtMode, 3 | 0x40 | 0x80);
}

class MiscOptionsDialogs : public TWindowedTest {};

TEST_F(MiscOptionsDialogs, RefusedInputLeavesTheTaskAsItWas)
{
  TBackupTask task = NewTask();
  // A value unlike the cleared field, so a refused Apply that had already written something would
  // show.
  task.ReplChar = u'~';
  TMiscOptionsPage page(task);
  page.ShowTask();
  page.ShowOptionsPage(TMiscOptionsPage::otFileNames);
  page.rbRepl->setChecked(true);
  // Replacement is switched on but has no character to use, which makes the page refuse the whole
  // change, including the new ReplMode.
  page.edReplChar->clear();
  QSignalSpy changed(&page, &TTaskPage::TaskChanged);
  EXPECT_FALSE(page.ApplyChanges());
  EXPECT_EQ(task.ReplMode, TCharRepl::cpNot);
  EXPECT_EQ(task.ReplChar, u'~');
  // The refused input is still waiting, so Apply stays enabled for another attempt.
  EXPECT_TRUE(page.btnApply->isEnabled());

  page.ShowOptionsPage(TMiscOptionsPage::otSecurity);
  page.edPassword->setText("one");
  page.edConfirm->setText("two");
  EXPECT_FALSE(page.ApplyChanges());
  // The reason for a refusal is available as text from the page, so no message box has to be
  // answered here.
  EXPECT_EQ(page.LastError(), "Passwords do not match!");
  EXPECT_TRUE(task.TaskPwd.isEmpty());

  // Changing an existing password needs the current one.
  task.TaskPwd = "old";
  // Shown again because the task was changed behind the page's back; this loads the topic afresh
  // from the task.
  page.ShowOptionsPage(TMiscOptionsPage::otSecurity);
  // Empty fields ask for the password to be removed, and that counts as a change that needs the
  // current one.
  page.edPassword->setText("");
  page.edConfirm->setText("");
  // Queued first, because ApplyChanges opens the prompt and waits for its answer.
  AnswerPasswordPrompt("wrong");
  EXPECT_FALSE(page.ApplyChanges());
  EXPECT_EQ(task.TaskPwd, "old");
  // Three refusals so far, and none of them may have announced a change.
  EXPECT_EQ(changed.count(), 0);
  // The second attempt runs without filling in the fields again, so the refused one must have left
  // them as they were.
  AnswerPasswordPrompt("old");
  EXPECT_TRUE(page.ApplyChanges());
  EXPECT_TRUE(task.TaskPwd.isEmpty());

  // A new password is kept as a salted hash, never shown again.
  page.ShowOptionsPage(TMiscOptionsPage::otSecurity);
  page.edPassword->setText("new");
  page.edConfirm->setText("new");
  EXPECT_TRUE(page.ApplyChanges());
  EXPECT_TRUE(IsOverwritePasswordHash(task.TaskPwd));
  // The task no longer holds the typed text, so the password can be confirmed by matching but not
  // by comparing strings.
  EXPECT_TRUE(OverwritePasswordMatches(task.TaskPwd, "new"));
  page.ShowOptionsPage(TMiscOptionsPage::otSecurity);
  EXPECT_TRUE(page.edPassword->text().isEmpty());
}

TEST(MiscOptionsPage, ChoosingAnotherTopicDropsWhatWasNotApplied)
{
  TBackupTask task = NewTask();
  task.CopyTimeout = 60;
  TMiscOptionsPage page(task);
  page.ShowTask();
  page.ShowOptionsPage(TMiscOptionsPage::otCopyTimeout);
  // Changed in the control but not applied, so the task still holds 60.
  page.reTimeout->SetValue(0);
  // Going to another topic and back reloads the controls from the task. The 0 is lost without a
  // question, and Apply is disabled because nothing is pending.
  page.ShowOptionsPage(TMiscOptionsPage::otSpeed);
  page.ShowOptionsPage(TMiscOptionsPage::otCopyTimeout);
  EXPECT_EQ(page.reTimeout->Value(), 60);
  EXPECT_FALSE(page.btnApply->isEnabled());
  // A time-out of 0 disables the allowed time-outs.
  task.CopyTimeout = 0;
  // Choosing the topic that is already open also reloads it, which brings in the value set
  // directly in the task.
  page.ShowOptionsPage(TMiscOptionsPage::otCopyTimeout);
  EXPECT_FALSE(page.reMaxTimeouts->isEnabled());
}

TEST(MiscOptionsPage, TheBufferIsCappedForFtpDestinations)
{
  TBackupTask task = NewTask();
  // Above the limit for FTP: 20000 units of 1024 bytes against the 16384 that the control shows.
  task.TaskBufferSize = 20000 * 1024;
  // Must be set before the page is shown, as the cap and the hidden box are checked right after
  // the topic is opened.
  task.BuFtp = true;
  TMiscOptionsPage page(task);
  page.ShowTask();
  page.ShowOptionsPage(TMiscOptionsPage::otCopySettings);
  EXPECT_EQ(page.edBuffer->Value(), 16384);
  // The page itself is never put on screen, so isVisible() would be false in any case.
  // isVisibleTo() tells whether the box would appear if the page did.
  EXPECT_FALSE(page.cbWriteCache->isVisibleTo(&page));
}
