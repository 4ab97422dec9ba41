// The copy workers fed by a device stream: plain, ".gz" and one-entry zip
// copies that gzip and unzip accept, with the device's time, also when the
// device delivers its data in short blocks.
#include "programs/gantry/PortableDeviceUtils.h"
#include "tests/programs/gantry/GantryTestSupport.h"
#include "tests/support/ExternalTool.h"
#include "transfer/PackThreads.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>

using namespace gantry;
using namespace gantrytest;

namespace {

// Name becomes part of the test's name, the two flags choose the copy options and the file
// extension, and ShortReads goes to the folder source of the device.
struct TFormCase {
  const char* Name;
  bool Compress, Zip;
  qint64 ShortReads;
};

class StreamWorkerTest : public ::testing::TestWithParam<TFormCase> {};

// Runs one copy to its end and returns the worker's error code. The stream has to be set before
// Start(), and the code is read only after WaitFor(), when the thread can no longer change it.
int CopyObject(TPortableDeviceObject& obj, const QString& target, TCopyOptions options)
{
  TFileData data;
  EXPECT_EQ(obj.GetFileData(data, true), 0);
  TFileCopyThread worker(QString(), target, nullptr, options, 0);
  worker.SetStreamSource(data);
  worker.Start();
  worker.WaitFor();
  return worker.ErrorCode();
}

TEST_P(StreamWorkerTest, EveryFileCopiesInTheFormToolsRead)
{
  const TFormCase& form = GetParam();
  TTempDir dir;
  TPortableDeviceManager m(FolderSource(MakeDevice(dir), form.ShortReads));
  TPortableDevice* d = m.GetDevice(0);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->Content()->Refresh());
  const QString gzip = FindTool("gzip"), unzip = FindTool("unzip");
  ASSERT_FALSE(gzip.isEmpty());
  ASSERT_FALSE(unzip.isEmpty());
  int n = 0;
  for (const auto& [path, content] : DeviceFiles()) {
    TPortableDeviceObject* obj = ObjectAt(*d->Content(), path);
    ASSERT_TRUE(obj) << path.toStdString();
    TCopyOptions options{TCopyOption::coOverwrite, TCopyOption::coTimeStamp};
    // Targets are numbered, out/0, out/1 and so on, so device files of the same name in different
    // folders do not overwrite each other.
    QString target = dir.File(QStringLiteral("out/%1").arg(n++));
    QDir().mkpath(dir.File("out"));
    if (form.Compress)
      options.Include(TCopyOption::coCompress);
    // Zip decides the extension even when Compress is set too. With Zip alone coCompress stays
    // out, which is the "storedzip" case.
    if (form.Zip) {
      options.Include(TCopyOption::coZipCompress);
      target += QStringLiteral(".zip");
    } else if (form.Compress) {
      target += QStringLiteral(".gz");
    }
    ASSERT_EQ(CopyObject(*obj, target, options), 0) << path.toStdString();
    // Compared in whole seconds, so a finer part of the file system's time does not matter.
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), DeviceTime().toSecsSinceEpoch());
    if (form.Zip) {
      const TToolResult test = RunTool(unzip, {"-t", target});
      EXPECT_EQ(test.ExitCode, 0) << test.Out.toStdString();
      // The entry name is read through Python's zipfile and written as UTF-8 bytes, so names
      // outside ASCII do not depend on how unzip prints them in the current locale.
      const TToolResult list = RunTool(SystemPython(), {"-c",
                                                        "import sys, zipfile\n"
                                                        "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).namelist()[0].encode())",
                                                        target});
      EXPECT_EQ(QString::fromUtf8(list.Out), obj->DisplayName()) << path.toStdString();
      // With -p unzip writes the bare content to standard output, so it can be compared byte for
      // byte.
      EXPECT_EQ(RunTool(unzip, {"-p", target}).Out, content) << path.toStdString();
    } else if (form.Compress) {
      EXPECT_EQ(RunTool(gzip, {"-t", target}).ExitCode, 0) << path.toStdString();
      EXPECT_EQ(RunTool(gzip, {"-dc", target}).Out, content) << path.toStdString();
    } else {
      EXPECT_EQ(ReadWholeFile(target), content) << path.toStdString();
    }
  }
}

// The short cases use odd limits of 3, 5 and 7 bytes, so block borders do not fall on powers of
// two. The last argument names each case; googletest accepts only letters, digits and underscores
// there.
INSTANTIATE_TEST_SUITE_P(Forms, StreamWorkerTest,
                         ::testing::Values(TFormCase{"plain", false, false, 0}, TFormCase{"gzip", true, false, 0},
                                           TFormCase{"zip", true, true, 0}, TFormCase{"storedzip", false, true, 0},
                                           TFormCase{"plainshort", false, false, 3},
                                           TFormCase{"gzipshort", true, false, 5},
                                           TFormCase{"zipshort", true, true, 7}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The short-read source really answers a large read with a few bytes.
TEST(StreamWorkerTest, ShortReadSourceDeliversAFewBytesPerRead)
{
  auto inner = std::make_unique<QBuffer>();
  inner->setData(Pattern(100));
  inner->open(QIODevice::ReadOnly);
  TShortReadDevice d(std::move(inner), 3);
  // Unbuffered keeps QIODevice's own read buffer out of the way, so the result below is that of
  // the device's read itself.
  d.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  char buffer[64];
  // 64 bytes are asked for and 3 arrive: a short count here does not mean the end of the data.
  EXPECT_EQ(d.read(buffer, sizeof buffer), 3);
  EXPECT_EQ(QByteArray(buffer, 3), Pattern(100).left(3));
}

// A device that announces more bytes than it delivers: no copy under the
// final name, and an error that says so.
TEST(StreamWorkerTest, ContentShorterThanAnnouncedFailsAndLeavesNoCopy)
{
  TTempDir dir;
  for (const bool compress : {false, true}) {
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(Pattern(1000));
    buffer->open(QIODevice::ReadOnly);
    TFileData data;
    data.FileName = QStringLiteral("short.bin");
    // The buffer holds 1000 bytes, so the stream ends 500 short of this size. In blocks of 256
    // that is three full ones and a last one of 232.
    data.FileSize = 1500;
    data.FileAttr = faNormal;
    data.StreamData.FileStream = buffer;
    data.StreamData.BufferSize = 256;
    const QString target = dir.File(compress ? "short.bin.gz" : "short.bin");
    TCopyOptions options{TCopyOption::coOverwrite};
    if (compress)
      options.Include(TCopyOption::coCompress);
    TFileCopyThread worker(QString(), target, nullptr, options, 0);
    worker.SetStreamSource(data);
    worker.Start();
    worker.WaitFor();
    // The error is checked in the plain and the compressed form: a compressed file can be well
    // formed although its input was cut short, so its form alone would not show the loss.
    EXPECT_NE(worker.ErrorCode(), 0) << compress;
    EXPECT_FALSE(worker.SysErrorMsg().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target)) << compress;
  }
}

}  // namespace
