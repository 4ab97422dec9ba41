/*
 * Checks the line that describes the running system and the steps leading to it. One test has
 * Python and uname produce the expected line independently. The others send fixed text through
 * ParseOsRelease, GetSysVersionInfoFrom and VersionTextOf, so the distribution part doesn't depend
 * on the machine; kernel and machine are still those of the host, and expectations take them from
 * the filled structure.
 */
#include "foundation/SystemInfo.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

TEST(SystemInfoTest, VersionLineAgreesWithOsReleaseAndUname)
{
  TN_REQUIRE_TOOL("uname");
  // Python's own os-release reader and uname build the expected line.
  const TToolResult py = RunPython(
      "import platform\n"
      "try:\n"
      "    r = platform.freedesktop_os_release()\n"
      "except OSError:\n"
      "    r = {}\n"
      "name = r.get('NAME') or 'Linux'\n"
      "ed = (' ' + r['VARIANT']) if r.get('VARIANT') else ''\n"
      "ver = next((r[k] for k in ('VERSION_ID', 'VERSION', 'BUILD_ID', 'VERSION_CODENAME') if r.get(k)), '')\n"
      "print(name + ed, end='\\n')\n"
      "print(ver, end='\\n')\n");
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  const QStringList lines = QString::fromUtf8(py.Out).split(u'\n');
  // The second line is empty when none of the four version keys has a value, and then the form
  // without "Version" is expected.
  ASSERT_GE(lines.size(), 2);
  const TToolResult un = RunTool(FindTool("uname"), {"-r", "-m"});
  ASSERT_EQ(un.ExitCode, 0);
  const QStringList rm = QString::fromUtf8(un.Out).trimmed().split(u' ');
  ASSERT_EQ(rm.size(), 2);

  const QString expected = lines[1].isEmpty()
                               ? QString("%1 (Kernel %2, %3)").arg(lines[0], rm[0], rm[1])
                               : QString("%1 (Version %2, Kernel %3, %4)").arg(lines[0], lines[1], rm[0], rm[1]);
  EXPECT_EQ(GetSystemVersionText(), expected);

  TSysVersionInfo info;
  ASSERT_TRUE(GetSysVersionInfo(info));
  EXPECT_EQ(info.KernelRelease, rm[0]);
  EXPECT_EQ(info.Machine, rm[1]);
  EXPECT_EQ(info.IsX64, rm[1] == "x86_64");
}

TEST(SystemInfoTest, OsReleaseQuotingFollowsShellRules)
{
  // Covers the quoting styles and lines to be ignored: comments, blank lines, an unclosed quote, a
  // name starting with a digit and an empty name.
  const QMap<QString, QString> r = ParseOsRelease(
      "# comment\n"
      "\n"
      "NAME=\"Fedora Linux\"\n"
      "VERSION_ID=39\n"
      "VARIANT='Workstation Edition'\n"
      "PRETTY_NAME=\"A \\\"quoted\\\" \\$name \\\\ and \\n kept\"\n"
      "ID_LIKE=plain\\ word\n"
      "BROKEN=\"never closed\n"
      "1BAD=x\n"
      "=novalue\n"
      "  SPACED=yes  \n");
  EXPECT_EQ(r.value("NAME"), "Fedora Linux");
  EXPECT_EQ(r.value("VERSION_ID"), "39");
  EXPECT_EQ(r.value("VARIANT"), "Workstation Edition");
  // Inside double quotes the backslash goes away before a quote, a dollar sign or another
  // backslash. Before "n" it is kept, so no line feed results.
  EXPECT_EQ(r.value("PRETTY_NAME"), "A \"quoted\" $name \\ and \\n kept");
  EXPECT_EQ(r.value("ID_LIKE"), "plain word");
  EXPECT_EQ(r.value("SPACED"), "yes");
  EXPECT_FALSE(r.contains("BROKEN"));
  EXPECT_FALSE(r.contains("1BAD"));
  // Counts the accepted names, which also catches an entry with an empty name from "=novalue".
  EXPECT_EQ(r.size(), 6);
}

TEST(SystemInfoTest, LineCarriesEditionAndFallsBackWithoutVersion)
{
  TSysVersionInfo info;
  ASSERT_TRUE(GetSysVersionInfoFrom(ParseOsRelease("NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\n"
                                                   "VARIANT=\"Server Edition\"\n"),
                                    info));
  EXPECT_EQ(info.MajorVersion, 22);
  // The parts are numbers, so "04" becomes 4, while the text below keeps "22.04" as written.
  EXPECT_EQ(info.MinorVersion, 4);
  // Comes with its own leading blank, so it can be appended to the name directly and adds nothing
  // when there is no edition.
  EXPECT_EQ(GetEditionName(info), " Server Edition");
  EXPECT_EQ(VersionTextOf(info), QString("Ubuntu Server Edition (Version 22.04, Kernel %1, %2)")
                                     .arg(info.KernelRelease, info.Machine));

  ASSERT_TRUE(GetSysVersionInfoFrom(ParseOsRelease("NAME=Arch\nBUILD_ID=rolling\n"), info));
  // Without VERSION_ID the build id serves as version. It has no leading number, so the major
  // version is 0, and the 22 left in the reused structure must be gone.
  EXPECT_EQ(info.SubVersion, "rolling");
  EXPECT_EQ(info.MajorVersion, 0);

  ASSERT_TRUE(GetSysVersionInfoFrom({}, info));
  EXPECT_EQ(GetEditionName(info), "");
  EXPECT_EQ(VersionTextOf(info), QString("Linux (Kernel %1, %2)").arg(info.KernelRelease, info.Machine));
}
