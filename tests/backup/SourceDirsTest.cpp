/*
 * Resolves source folders against fake mounted volumes and checks the result code and the three
 * parts handed back: full folder, drive and path below it. A source names its volume either inside
 * the path, as ":LABEL:/...", or by a separate label beside a plain path. The fixture mounts one
 * volume that answers to the label BACKUP in either case. Where a volume is missing, a scripted
 * prompt stands in for the user and records what it was asked.
 */
#include "backup/SourceDirs.h"

#include "tests/foundation/FakeVolumes.h"

#include <gtest/gtest.h>

namespace {

class TScriptedPrompt : public TVolumePrompt {
public:
  explicit TScriptedPrompt(QList<TAnswer> answers) : FAnswers(std::move(answers)) {}
  TAnswer AskForVolume(const QString& title, const QString& text) override
  {
    Titles << title;
    Texts << text;
    // An exhausted script answers Closed, so a caller that asks again after each Retry still comes
    // to an end.
    return FAnswers.isEmpty() ? TAnswer::Closed : FAnswers.takeFirst();
  }
  QStringList Titles, Texts;

private:
  QList<TAnswer> FAnswers;
};

class SourceDirsTest : public ::testing::Test {
protected:
  TFakeVolumes Volumes;
  // The initializer calls Volumes, so Volumes must stay declared above this member.
  QString Usb = Volumes.Mount("usb");
};

TEST_F(SourceDirsTest, VolumePathResolvesToTheMountOfItsLabel)
{
  QDir().mkpath(Usb + "/docs/2026");
  TSourceDirOptions options;
  options.DestMode = 1;
  TSourceDir dir;
  ASSERT_EQ(ResolveSourceDir(":backup:/docs/2026", QString(), false, options, dir), TSourceDirResult::Success);
  EXPECT_EQ(dir.Dir, Usb + "/docs/2026/");
  EXPECT_EQ(dir.Drive, Usb);
  EXPECT_EQ(dir.RelPath, "docs/2026/");
}

TEST_F(SourceDirsTest, LayoutsZeroAndSixNameTheDriveAfterTheLabel)
{
  for (int layout : {0, 6}) {
    TSourceDirOptions options;
    options.DestMode = layout;
    TSourceDir dir;
    ASSERT_EQ(ResolveSourceDir(":BACKUP:/", QString(), false, options, dir), TSourceDirResult::Success);
    // Only the drive keeps the label form; Dir still holds the real mount path, so files can be
    // opened through it.
    EXPECT_EQ(dir.Drive, ":BACKUP:") << layout;
    EXPECT_EQ(dir.Dir, Usb + '/');
    EXPECT_EQ(dir.RelPath, QString());
  }
}

TEST_F(SourceDirsTest, PlainPathOfARemovableEntryFollowsItsLabelToTheNewMount)
{
  TSourceDirOptions options;
  options.DestMode = 1;
  TSourceDir dir;
  // Mounted elsewhere before: the part below the label's folder moves along.
  ASSERT_EQ(ResolveSourceDir("/media/anna/BACKUP/photos", "BACKUP", false, options, dir), TSourceDirResult::Success);
  EXPECT_EQ(dir.Dir, Usb + "/photos/");
  EXPECT_EQ(dir.RelPath, "photos/");
  // Already on the labelled volume: unchanged.
  ASSERT_EQ(ResolveSourceDir(Usb + "/photos", "backup", false, options, dir), TSourceDirResult::Success);
  EXPECT_EQ(dir.Dir, Usb + "/photos/");
  EXPECT_EQ(dir.Drive, Usb);
  // No folder of the path carries the label: it cannot be placed.
  EXPECT_EQ(ResolveSourceDir("/srv/photos", "BACKUP", false, options, dir), TSourceDirResult::NotAvailable);
  // NoVolCheck takes the path as it is.
  options.NoVolCheck = true;
  // No volume is called ELSEWHERE here, so this succeeds only because the label is not looked at.
  ASSERT_EQ(ResolveSourceDir(Usb + "/photos", "ELSEWHERE", false, options, dir), TSourceDirResult::Success);
  EXPECT_EQ(dir.Dir, Usb + "/photos/");
}

TEST_F(SourceDirsTest, MissingVolumeAsksUntilSkipOrClose)
{
  TSourceDirOptions options;
  TSourceDir dir;
  // Without a prompt object a missing volume is reported at once.
  EXPECT_EQ(ResolveSourceDir(":NOPE:/x", QString(), false, options, dir), TSourceDirResult::NotAvailable);

  TScriptedPrompt skipping({TVolumePrompt::TAnswer::Retry, TVolumePrompt::TAnswer::Skip});
  options.Prompt = &skipping;
  EXPECT_EQ(ResolveSourceDir(":NOPE:/x", QString(), false, options, dir), TSourceDirResult::NotAvailable);
  EXPECT_TRUE(skipping.Texts.isEmpty());  // not allowed to ask
  EXPECT_EQ(ResolveSourceDir(":NOPE:/x", QString(), true, options, dir), TSourceDirResult::Skipped);
  // Retry leads to a second question and Skip ends the loop, hence two recorded texts.
  ASSERT_EQ(skipping.Texts.size(), 2);
  EXPECT_EQ(skipping.Titles[0], "Backup of :NOPE:/x/");
  EXPECT_EQ(skipping.Texts[0], "Volume \"NOPE\" (:NOPE:) not found!\r\nPlease insert medium!");

  // The empty script answers Closed at the first question, which cancels instead of skipping.
  TScriptedPrompt closing({});
  options.Prompt = &closing;
  EXPECT_EQ(ResolveSourceDir(":NOPE:/x", QString(), true, options, dir), TSourceDirResult::Cancelled);

  TScriptedPrompt never({TVolumePrompt::TAnswer::Retry});
  options.Prompt = &never;
  // SkipDir wins over the permission to ask: the prompt is set and allowed, yet it gets no
  // question.
  options.SkipDir = true;
  EXPECT_EQ(ResolveSourceDir(":NOPE:/x", QString(), true, options, dir), TSourceDirResult::NotAvailable);
  EXPECT_TRUE(never.Texts.isEmpty());
}

TEST_F(SourceDirsTest, PlainLocalPathGivesItsMountAndThePathBelowIt)
{
  const QString data = Volumes.Mount("data");
  TSourceDir dir;
  ASSERT_EQ(ResolveSourceDir(data + "/projects/tn", QString(), false, TSourceDirOptions{}, dir),
            TSourceDirResult::Success);
  EXPECT_EQ(dir.Dir, data + "/projects/tn/");
  EXPECT_EQ(dir.Drive, data);
  EXPECT_EQ(dir.RelPath, "projects/tn/");
}

}  // namespace
