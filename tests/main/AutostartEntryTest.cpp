// The autostart entry of the automatic backups: the desktop's own checker
// accepts it, and arguments with blanks, "$", "%" and quotes survive the
// quoting rules of an Exec line.
#include "main/AutostartEntry.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(AutostartEntry, QuotesArgumentsAsDesktopEntriesAsk)
{
  EXPECT_EQ(DesktopExecArgument("/auto"), "/auto");
  EXPECT_EQ(DesktopExecArgument("/opt/my apps/tarnwick"), "\"/opt/my apps/tarnwick\"");
  // The quoting rule escapes "$" and the string rule then doubles the backslash.
  EXPECT_EQ(DesktopExecArgument("/ini:/home/a/$x.ini"), "\"/ini:/home/a/\\\\$x.ini\"");
  EXPECT_EQ(DesktopExecArgument("100%"), "100%%");
  EXPECT_EQ(DesktopExecArgument("say \"hi\""), "\"say \\\\\"hi\\\\\"\"");
  EXPECT_EQ(AutostartArguments("/x/t.ini", false), QStringList{"/auto"});
  EXPECT_EQ(AutostartArguments("/x/t.ini", true), (QStringList{"/auto", "/ini:/x/t.ini"}));
}

TEST(AutostartEntry, IsWrittenIntoTheConfigFolderAndRemovedAgain)
{
  TTempDir dir;
  const TEnvVar config("XDG_CONFIG_HOME", dir.File("config").toUtf8());
  const QString path = AutostartEntryPath();
  EXPECT_EQ(path, dir.File("config/autostart/tarnwick-autobackup.desktop"));
  QString error;
  ASSERT_TRUE(UpdateAutostartEntry(true, "/opt/my apps/tarnwick", {"/auto", "/ini:/home/a b/$t%.ini"}, &error))
      << error.toStdString();
  ASSERT_TRUE(QFile::exists(path));
  const QString text = QString::fromUtf8(ReadWholeFile(path));
  EXPECT_TRUE(text.contains("\nExec=\"/opt/my apps/tarnwick\" /auto \"/ini:/home/a b/\\\\$t%%.ini\"\n")) << text.toStdString();
  TN_REQUIRE_TOOL("desktop-file-validate");
  const TToolResult check = RunTool("desktop-file-validate", {path});
  EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString() << check.Err.toStdString();
  EXPECT_TRUE(check.Out.trimmed().isEmpty()) << "no warnings: " << check.Out.toStdString();
  ASSERT_TRUE(UpdateAutostartEntry(false, QString(), {}, &error));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(UpdateAutostartEntry(false, QString(), {}, &error)) << "nothing to remove is no failure";
}

}  // namespace
