/*
 * Holds the table of task fields against the task file in both directions. A filled task is
 * written, and the raw text under a row's key is compared with the value the row finds in the
 * task. Then a file with almost no keys is read, and the task is compared with the defaults the
 * rows give. Password, list and custom rows stay out of these comparisons, except that a password
 * without a key must read as empty.
 */
#include "backup/TaskFields.h"

#include "TaskTestSupport.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "tests/support/TempDir.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(TaskFields, EachKeyHasOneRowAndEachPlainRowIsWrittenUnderItsKey)
{
  QSet<QString> keys;
  for (const TTaskField& row : TaskFields()) {
    // The reader finds keys in any case, so two rows that differ only in case would share one
    // value in the file.
    EXPECT_FALSE(keys.contains(row.Key.toLower())) << row.Key.toStdString();
    keys.insert(row.Key.toLower());
  }

  TTempDir dir;
  TBackupTask task = FullTask(dir.Path());
  const QString file = dir.File(QStringLiteral("t.buj"));
  ASSERT_TRUE(WriteTaskFile(file, task, {}, TestEnv()).Ok);
  const TUnicodeIniFile ini(file, TIniOpen::ForRead);
  const QString global = QStringLiteral("Global");
  for (const TTaskField& row : TaskFields()) {
    const std::string key = row.Key.toStdString();
    switch (row.Kind) {
    case TFieldKind::NotFlag:  // no task row is stored inverted
      ADD_FAILURE() << key;
      break;
    case TFieldKind::Flag:
      // A row with a Stored function decides itself which number is written; otherwise the flag
      // gives 1 or 0. A missing key reads as an empty text and fails here.
      EXPECT_EQ(ini.ReadString(global, row.Key, {}), QString::number(row.Stored ? row.Stored(task) : task.*row.Flag))
          << key;
      break;
    case TFieldKind::Number:
    case TFieldKind::Clamped:
    case TFieldKind::InRange:
      EXPECT_EQ(ini.ReadString(global, row.Key, {}), QString::number(row.Get(task))) << key;
      break;
    case TFieldKind::Text:
      // An empty text is a valid value, so a missing key needs a marker of its own.
      EXPECT_EQ(ini.ReadString(global, row.Key, QStringLiteral("<missing>")), task.*row.Text) << key;
      break;
    case TFieldKind::Password:
    case TFieldKind::TextList:
    case TFieldKind::Custom:
      break;
    }
  }
}

TEST(TaskFields, AGlobalSectionWithoutKeysReadsAsEachRowsDefault)
{
  TTempDir dir;
  const QString file = dir.Write(QStringLiteral("empty.buj"), Utf16File(QStringLiteral("[Global]\nDirCount=0\n")));
  // The task starts out filled, so a field the reader leaves alone keeps its old value and shows
  // up as a difference.
  TBackupTask task = FullTask(dir.Path());
  ASSERT_TRUE(ReadTaskFile(file, task, NoProbe(), TestEnv()).Ok);
  const TTnSettings& settings = SharedTestSettings();
  for (const TTaskField& row : TaskFields()) {
    const std::string key = row.Key.toStdString();
    switch (row.Kind) {
    case TFieldKind::NotFlag:
      ADD_FAILURE() << key;
      break;
    case TFieldKind::Flag:
      EXPECT_EQ(task.*row.Flag, row.DefaultFor(settings) != 0) << key;
      break;
    case TFieldKind::Number:
    case TFieldKind::Clamped:
    case TFieldKind::InRange:
      EXPECT_EQ(row.Get(task), row.DefaultFor(settings)) << key;
      break;
    case TFieldKind::Text:
      EXPECT_EQ(task.*row.Text, row.TextDefault) << key;
      break;
    case TFieldKind::Password:
      EXPECT_TRUE((task.*row.Text).isEmpty()) << key;
      break;
    case TFieldKind::TextList:
    case TFieldKind::Custom:
      break;
    }
  }
}
