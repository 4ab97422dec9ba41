#pragma once
// The task editor with a test's own folder, message boxes that answer from a
// script, and file and folder choices that the test sets.

#include "editor/BackupForm.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"

#include "tests/support/ControlByName.h"
#include "tests/support/EnvVar.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>

class BackupFormTest : public ::testing::Test {
protected:
  BackupFormTest()
  {
    SetMessagePresenter(&Boxes);
    Dir.Write("src1/a.txt", "alpha");
    Dir.Write("src1/sub/b.txt", "beta");
    Dir.Write("src2/c.txt", "gamma");
    QDir().mkpath(Dir.File("tasks"));
    Form.ChooseTaskFile = [this](const QString&, const QString&, bool) { return NextFile; };
    Form.ChooseDir = [](const QString&, const QString&) { return QString(); };
  }
  ~BackupFormTest() override { SetMessagePresenter(nullptr); }

  // The editor counts its entries on a thread of its own: the counts are in
  // once it counts no more.
  static void AfterCount(const TBackupForm& form)
  {
    ASSERT_TRUE(ServeEventsUntil([&form] { return !form.Counting(); }, 60000));
  }
  void AfterCount() const { AfterCount(Form); }

  // A new task backing up src1 into dest.
  TBackupTask Src1Task() const
  {
    TBackupTask task;
    task.SetNewTaskDefaults(TnSettings);
    task.Destination = Dir.File("dest");
    TExtensionList entry;
    entry.VPath = entry.SPath = Dir.File("src1");
    task.Entries.Add(entry);
    return task;
  }

  // The destination typed into the combo, as a user types it.
  static void TypeDestination(TBackupForm& form, const QString& text)
  {
    Control<QComboBox>(&form, "BuDest")->setEditText(text);
  }

  static void ChooseMode(TBackupForm& form, int index)
  {
    Control<QComboBox>(&form, "BuModeCB")->setCurrentIndex(index);
    emit Control<QComboBox>(&form, "BuModeCB")->activated(index);
  }

  // Every control that shows a setting of the task, by name.
  static std::map<std::string, QString> ControlStates(const TBackupForm& form)
  {
    std::map<std::string, QString> states;
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
      if (b->isCheckable() && !b->objectName().isEmpty())
        states[b->objectName().toStdString()] = b->isChecked() ? "on" : "off";
    for (QComboBox* c : form.findChildren<QComboBox*>())
      states[c->objectName().toStdString()] = QString::number(c->currentIndex()) + ":" + c->currentText();
    for (QLineEdit* e : form.findChildren<QLineEdit*>())
      if (!e->objectName().isEmpty() && e->objectName() != "edFolder")
        states[e->objectName().toStdString()] = e->text();
    for (int i = 0; i < Control<QListWidget>(&form, "SelectedDirBox")->count(); ++i) {
      const QListWidgetItem* item = Control<QListWidget>(&form, "SelectedDirBox")->item(i);
      states["entry" + std::to_string(i)] = item->text() + (item->checkState() == Qt::Checked ? " [x]" : " [ ]")
                                            + ((item->flags() & Qt::ItemIsEnabled) ? "" : " (unavailable)");
    }
    return states;
  }

  TEnvVar NoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
  TTempDir Dir;
  TScriptedBoxes Boxes;
  TBackupForm Form;
  QString NextFile;
};
