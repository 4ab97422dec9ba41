// Writers declared by their hooks, the choice of components for a set, the
// writer listings and the command that aborts a backup.

#include "platform/SnapshotCodes.h"
#include "platform/Snapshots.h"
#include "services/snapshots/VolumeShadowCopy.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks how TVolumeShadowCopy turns hook scripts into writers and decides which of their
// components join a set. WriteHook creates a script that prints a declaration when called with
// metadata. GatherWriterMetadata reads these, SelectComponentsForBackup marks writers and
// components as included or excluded, and the tests look at the marks through Writer and Component
// and at the log. One Copy serves all steps of a test, so the tests gather anew before each
// selection. The last test covers ExecuteCommand, where a failing command throws.
class VssWritersTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    QDir().mkpath(Dir.File("hooks"));
    Copy.SetLogFileName(Dir.File("vss.log"));
    Copy.SetWriteLog(true);
    Copy.SetHookDirs({Dir.File("hooks")});
    Copy.SetTimeoutMs(20000);
  }

  // A hook that answers "metadata" with declaration.
  void WriteHook(const QString& name, const QString& declaration)
  {
    // Quoting END keeps the shell from expanding the declaration, so the backslashes in \Data\Main
    // and any dollar signs come out as written. exit 0 covers the calls other than metadata, for
    // which the bracket test is false.
    const QString path = Dir.Write("hooks/" + name, ("#!/bin/sh\n[ \"$1\" = metadata ] && cat <<'END'\n" +
                                                    declaration + "\nEND\nexit 0\n")
                                                       .toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // Throws instead of returning null, so a missing writer ends the test with its name. The match
  // is exact, case included, unlike the lists given to SelectComponentsForBackup, where
  // database:\Other finds Database.
  const TVssWriter& Writer(const QString& name) const
  {
    for (const auto& w : Copy.WriterList())
      if (w->WriterName == name)
        return *w;
    throw std::runtime_error("no writer " + name.toStdString());
  }

  const TVssComponent& Component(const QString& writer, const QString& fullPath) const
  {
    for (const auto& c : Writer(writer).Components)
      if (c->FullPath == fullPath)
        return *c;
    throw std::runtime_error("no component " + fullPath.toStdString());
  }

  QString Log() const { return QString::fromUtf8(Dir.Read("vss.log")); }
  // The volume of the test's folder, the only one of the sets here.
  QString Volume() const { return SnapshotVolumeNameOf(Dir.Path()); }

  TTempDir Dir;
  TVolumeShadowCopy Copy;
};

TEST_F(VssWritersTest, DeclaredComponentsTakePartOnlyWhenTheirFilesLieInTheSet)
{
  // Three components with different fates: \Data\Main has files in the test folder, its child
  // Index names none of its own, and \DataLog points at /proc, outside the set.
  WriteHook("10-db", "writer=Database\ncomponent=\\Data\\Main\nselectable=yes\ntype=database\nfiles=" + Dir.Path() +
                         "/db\nfilespec=*.db\nrecursive=yes\ncomponent=\\Data\\Main\\Index\nselectable=yes\n"
                         "component=\\DataLog\nselectable=yes\nfiles=/proc/self");
  QDir().mkpath(Dir.File("db"));
  // There is no writer= line here, so the hook's file name becomes the writer's name.
  WriteHook("20-elsewhere", "component=\\Spool\nfiles=/proc/self");
  WriteHook("30-plain", "");  // knows no metadata: takes part always
  Copy.GatherWriterMetadata();
  Copy.SelectComponentsForBackup({Volume()}, nullptr, nullptr);

  // \Data\Main is the ancestor of \Data\Main\Index, not of \DataLog.
  EXPECT_TRUE(Component("Database", "\\Data\\Main").IsTopLevel);
  EXPECT_FALSE(Component("Database", "\\Data\\Main\\Index").IsTopLevel);
  EXPECT_TRUE(Component("Database", "\\DataLog").IsTopLevel);
  EXPECT_TRUE(Component("Database", "\\Data\\Main").IsExplicitlyIncluded);
  EXPECT_FALSE(Component("Database", "\\Data\\Main\\Index").IsExplicitlyIncluded);  // only its ancestor
  // \DataLog drops out, but its writer stays because \Data\Main is still in. 20-elsewhere has
  // nothing but its one excluded component, so it goes as a whole.
  EXPECT_TRUE(Component("Database", "\\DataLog").IsExcluded);
  EXPECT_FALSE(Writer("Database").IsExcluded);
  EXPECT_TRUE(Writer("20-elsewhere").IsExcluded);
  EXPECT_FALSE(Writer("30-plain").IsExcluded);
  // A hook with no declaration gets one component named after itself, so there is something to
  // include.
  EXPECT_TRUE(Component("30-plain", "\\30-plain").IsExplicitlyIncluded);
  const QString log = Log();
  EXPECT_TRUE(log.contains("    Component \"\\Spool\" from writer \"20-elsewhere\" is excluded from backup (it requires "
                           "\"/proc\" in the shadow set)"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("- The writer \"20-elsewhere\" is now entirely excluded from the backup:\r\n  (it does not "
                           "contain any components that can be potentially included in the backup)"));
  EXPECT_TRUE(log.contains(" * Writer \"Database\":\r\n  - Add component \\Data\\Main\r\n"));

  Copy.ListWriterMetadata(true);
  EXPECT_TRUE(Log().contains("      - File List : Path = " + Dir.Path() + "/db, Filespec = *.db Recursive : Yes"))
      << Log().toStdString();
  EXPECT_TRUE(Log().contains("      - Type: VSS_CT_DATABASE [1]"));
  Copy.ListWriterStatus();
  EXPECT_TRUE(Log().contains("- Number of writers that responded: 3"));
  // The log keeps growing, so 3 + 3 = 6. The count is case-sensitive, so the "* Writer" lines of
  // the selection do not add to it.
  EXPECT_EQ(Log().count("\r\n* WRITER \""), 6);  // three in each listing
}

TEST_F(VssWritersTest, NamedListsExcludeAndVerify)
{
  WriteHook("10-db", "writer=Database\ncomponent=\\Main\nselectable=yes\nfiles=" + Dir.Path() +
                         "\ncomponent=\\Other\nselectable=yes\nfiles=" + Dir.Path());
  WriteHook("20-mail", "component=\\Spool\nfiles=" + Dir.Path());
  struct TCase {
    const char* Name;
    QStringList Excluded, Included;
    const char* Error;  // in the log; nullptr: the selection passes
  } cases[] = {
      {"component excluded by key", {"database:\\Other"}, {"Database:\\Main"}, nullptr},
      {"writer excluded by name", {"20-mail"}, {"Database"}, nullptr},
      {"included writer with an excluded component", {"Database:\\Other"}, {"Database"},
       "ERROR : The writer \"Database\" has components not included in the backup!"},
      {"included writer that is excluded", {"20-mail"}, {"20-mail"}, "\"ERROR : The writer \\\"20-mail\\\" was not found!"},
      {"unknown component", {}, {"Database:\\Nothing"},
       "ERROR : The component \"Database:\\Nothing\" was not found in the writer components list!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The checks search the whole file, so each case needs an empty log. Writing is switched off
    // and on so that the log does not stay tied to the removed file.
    QFile::remove(Dir.File("vss.log"));
    Copy.SetWriteLog(false);
    Copy.SetWriteLog(true);
    // Copy is reused, so marks set by the case before must not carry over into this one.
    Copy.GatherWriterMetadata();
    if (c.Error) {
      try {
        Copy.SelectComponentsForBackup({Volume()}, &c.Excluded, &c.Included);
        ADD_FAILURE() << "passed";
      } catch (const EComError& e) {
        EXPECT_EQ(quint32(e.ErrorCode()), VssCode::InvalidArg);
      }
      EXPECT_TRUE(Log().contains(c.Error)) << Log().toStdString();
    } else {
      Copy.SelectComponentsForBackup({Volume()}, &c.Excluded, &c.Included);
      EXPECT_FALSE(Log().contains("ERROR")) << Log().toStdString();
    }
  }
  QStringList excluded{"20-mail"};
  Copy.GatherWriterMetadata();
  // With no list of inclusions, components in the set that are not excluded take part.
  Copy.SelectComponentsForBackup({Volume()}, &excluded, nullptr);
  EXPECT_TRUE(Writer("20-mail").IsExcluded);
  EXPECT_TRUE(Component("Database", "\\Other").IsExplicitlyIncluded);
}

TEST_F(VssWritersTest, ACommandThatFailsAbortsTheBackup)
{
  Copy.ExecuteCommand("/bin/sh", "-c 'exit 0'");
  const QString hyphens(53, u'-');
  EXPECT_TRUE(Log().contains(hyphens + "\r\n- Executing command \"/bin/sh -c 'exit 0'\" ...\r\n- Command completed.\r\n" +
                             hyphens + "\r\n"))
      << Log().toStdString();
  try {
    Copy.ExecuteCommand("/bin/sh", "-c 'exit 3'");
    ADD_FAILURE() << "a failing command passed";
  } catch (const Exception& e) {
    // The exception text is general; the exit code 3 is looked for in the log.
    EXPECT_EQ(e.Message(), "Catastrophic failure");
  }
  EXPECT_TRUE(Log().contains("ERROR : Command line \"/bin/sh\" failed!. Aborting the backup ...\r\n- Returned error code: 3"));
  // A program that cannot be started is reported differently from one that ends with an error, and
  // has its own message.
  EXPECT_THROW(Copy.ExecuteCommand(Dir.File("no-such-program"), ""), Exception);
  EXPECT_TRUE(Log().contains("ERROR : Win32 call \"CreateProcess(\"" + Dir.File("no-such-program") + "\" )\" failed."))
      << Log().toStdString();
  // The closing rule is written even when the command fails.
  EXPECT_TRUE(Log().endsWith(hyphens + "\r\n"));
}

}  // namespace
