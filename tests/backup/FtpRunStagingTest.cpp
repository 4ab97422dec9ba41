// Packed uploads and zip archives to an FTP server are staged on disk, not
// in the runtime folder, which lives in memory and is small: a ".gz" copy or
// an archive larger than the whole runtime folder goes up whole.

#include "tests/backup/FtpRunFixture.h"

#include "tests/support/ExternalTool.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The run in a process of its own, whose runtime folder is a tmpfs of 1 MiB
// from its start: 0 when the copy on the server unpacks to the source.
// zip: the task writes one zip archive instead of ".gz" copies.
int RunWithSmallRuntimeFolder(bool zip)
{
  TTempDir dir;
  QDir().mkpath(dir.File("run"));
  TSmallTmpfs runtime(dir.File("run"), QStringLiteral("1m"));
  if (!runtime.Ok())
    return 3;
  qputenv("XDG_RUNTIME_DIR", dir.File("run").toUtf8());
  qputenv("XDG_CACHE_HOME", dir.File("cache").toUtf8());
  TFtpTestServer server(TFtpServerKind::PyPlain);
  if (!server.Ok())
    return 4;
  const QByteArray data = Bytes(3 << 20, 7);
  dir.Write(QStringLiteral("src/big.bin"), data);
  TTestRun run(dir);
  run.Task.DestMode = DestModes::OneDirectory;
  run.Task.Compress = true;
  run.Task.BuFtp = true;
  run.Task.FtpPar.Host = QStringLiteral("127.0.0.1");
  run.Task.FtpPar.Port = server.Port();
  run.Task.FtpPar.Username = server.User();
  run.Task.FtpPar.Password = server.Password();
  run.Task.FtpPar.Directory = QStringLiteral("/backup");
  if (zip) {
    run.Task.DestMode = DestModes::OneZip;
    run.Task.ZipName = QStringLiteral("archive");
  }
  run.Run();
  const TToolResult unpacked =
      zip ? RunPython("import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "sys.stdout.buffer.write(z.read([n for n in z.namelist() if n.endswith('big.bin')][0]))\n",
                      {server.Root() + QStringLiteral("/backup/archive.zip")})
          : RunTool(QStringLiteral("gzip"), {"-dc", server.Root() + QStringLiteral("/backup/big.bin.gz")});
  const bool whole = run.ExitCode == 0 && unpacked.ExitCode == 0 && unpacked.Out == data;
  if (!whole)
    std::fprintf(stderr, "%s\n", qPrintable(run.LogText));
  return whole ? 0 : 1;
}

class FtpRunStaging : public testing::TestWithParam<bool> {};

TEST_P(FtpRunStaging, AnUploadLargerThanTheRuntimeFolderIsStagedOnDisk)
{
  if (!HavePyftpdlib())
    GTEST_SKIP() << "pyftpdlib not installed";
  if (::geteuid() != 0)
    GTEST_SKIP() << "mounting the small runtime folder needs root";
  // A process of its own: the program's temporary folder is chosen once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RunWithSmallRuntimeFolder(GetParam())), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, FtpRunStaging, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "ZipArchive" : "GzipCopy"; });

}  // namespace
