// Network shares of a run: every share the program mounted for it is
// unmounted when it ends.

#include "foundation/NetConnections.h"
#include "foundation/ProgramState.h"
#include "platform/MountTable.h"
#include "tests/backup/HandTaskJob.h"
#include "tests/support/FakeMounter.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// The fixture sends every mount to a fake that serves a folder inside the test's temporary folder,
// so a share address can be followed down to real files without a network. The pause hook does
// nothing, so no test waits.
class RunNetSharesTest : public THandTaskJob {
protected:
  RunNetSharesTest()
  {
    QDir().mkpath(Dir.File("share"));
    Mounter.MountAt = Dir.File("share");
    SetNetMounterForTesting(&Mounter);
    SetNetPauseForTesting([](int) {});
    CurUserName = "bob";
  }
  ~RunNetSharesTest() override
  {
    // Connections are cancelled while the fake is still installed, because Mounter is destroyed
    // after this body and the global pointer must not outlive it.
    CancelNetConnections();
    SetNetMounterForTesting(nullptr);
    SetNetPauseForTesting({});
    CurUserName = FUser;
  }

  TFakeMounter Mounter;
  // This initializer runs before the constructor body, so it saves the real name before "bob"
  // replaces it.
  QString FUser = CurUserName;
};

}  // namespace

TEST_F(RunNetSharesTest, ADestinationShareMountedAsTheUserIsUnmountedAtTheEnd)
{
  Dir.Write("src/a.txt", "alpha");
  const QString text = "[Unicode]\nEncoding=UTF-16LE\n[Global]\nDestination=smb://nas/backup/dest\nDestMode=1\n"
                       "LogFile=3\nLogName=" + Dir.File("log/job.log") + "\nDirCount=1\n"
                       "[Dir000]\nSource=" + Dir.File("src") + "\nBackupMode=1\n";
  Job(WriteRaw("net.buj", Utf16(text)));
  // An assert, since the next line indexes the first call.
  ASSERT_EQ(Mounter.MountCalls.size(), 1) << LogText.toStdString();
  EXPECT_EQ(Mounter.MountCalls[0].User, "bob");
  // Mounted without an account, it used to stay mounted.
  EXPECT_EQ(Mounter.Unmounted, QStringList({"smb://nas/backup"})) << LogText.toStdString();
  EXPECT_TRUE(Mounter.Mounted.isEmpty());
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Connection as \"bob\" to \"smb://nas/backup\" was terminated"));
  // The copy went into the share where it was mounted.
  QStringList copies;
  for (QDirIterator it(Dir.File("share/dest"), {"a.txt"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    copies << it.next();
  EXPECT_EQ(copies.size(), 1) << LogText.toStdString();
  EXPECT_FALSE(QFileInfo::exists("smb:")) << "written below the current folder";
}
