// The block loops and the verification pass of the worker base, as the
// workers built on it run them, and the stream copy worker.

#include "platform/SysErrors.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/CopyThreads.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Two minutes, far more than these copies need, so that a worker that hangs fails its test instead
// of blocking the whole run.
constexpr qint64 kHangGuardMs = 120000;

// A worker whose work is a function of its steps, run on its thread the
// way a derived worker's Execute runs them.
class TStepWorker : public TCopyThread {
public:
  using TBody = std::function<int(TStepWorker&)>;
  TStepWorker(const QString& source, const QString& dest, int bufSize, TBody body)
      : TCopyThread(source, dest, bufSize), FBody(std::move(body))
  {
  }
  // Must stop the thread here and not leave it to the base class: Execute uses FBody, which is
  // destroyed before the base destructor runs.
  ~TStepWorker() override { Stop(); }

  int Run()
  {
    Start();
    return WaitForResult(kHangGuardMs);
  }

  using TCopyThread::CompareStreams;
  using TCopyThread::CompressData;
  using TCopyThread::DecompressData;
  using TCopyThread::DestWorkName;
  using TCopyThread::OpenVerifyStream;
  using TCopyThread::PlainCopy;
  using TCopyThread::VerifyCopy;
  void SetCompress(bool v) { FCompress = v; }

protected:
  // The body's locals, such as an open verify stream, are gone before FinishThread gets the value.
  void Execute() override { FinishThread(FBody(*this)); }

private:
  TBody FBody;
};

// Gives the tests a second zlib implementation to compare with, fed through stdin. After a failed
// script it still returns the output, so the caller's comparison runs on whatever was printed.
QByteArray FromPython(const QString& script, const QByteArray& input)
{
  const TToolResult r = RunPython(script, {}, input);
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return r.Out;
}

}  // namespace

TEST(CopyLoops, CompressedDataInflatesWithPythonsZlib)
{
  const QByteArray data = SampleData(700 * 1000);
  TMemoryStream source(data);
  TMemoryStream packed;
  // The body runs on the worker's thread and uses the streams by reference. They are declared
  // before the worker so that they outlive it, and the test looks at them only after Run has
  // returned.
  TStepWorker w(QString(), QString(), 64 * 1024, [&](TStepWorker& self) {
    self.SetCompress(true);
    return self.CompressData(source, packed, false);
  });
  ASSERT_EQ(w.Run(), 0) << w.SysErrorMsg().toStdString();
  const QByteArray inflated =
      FromPython("import sys, zlib\nsys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read(), -15))",
                 packed.Data());
  EXPECT_EQ(inflated, data);
  // The checksum is that of the plain data, not of the packed bytes. Python prints it as decimal
  // text with a line end, hence trimmed and toUInt.
  EXPECT_EQ(w.Crc(), FromPython("import sys, zlib\nprint(zlib.crc32(sys.stdin.buffer.read()))", data)
                         .trimmed()
                         .toUInt());
  EXPECT_EQ(w.CompressedTotal(), packed.Data().size());
  // The ratio is in thousandths of the plain size: 175000 packed bytes of 700000 would be 250. The
  // tolerance of 1 allows for different rounding.
  const int expected = int(qRound64(double(packed.Data().size()) * 1000 / data.size()));
  EXPECT_NEAR(w.Ratio(), expected, 1);
}

TEST(CopyLoops, DecompressDataStopsBeforeTheGzipTrailer)
{
  const QByteArray data = SampleData(300 * 1000, 3);
  // Python's raw deflate followed by eight trailer bytes, as in a gzip member.
  const QByteArray packed = FromPython(
      "import sys, zlib\nc = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
      "sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read()) + c.flush() + b'TRAILER!')",
      data);
  TMemoryStream source(packed);
  TMemoryStream out;
  TStepWorker w(QString(), QString(), 16 * 1024,
                [&](TStepWorker& self) { return self.DecompressData(source, &out, false); });
  ASSERT_EQ(w.Run(), 0) << w.SysErrorMsg().toStdString();
  EXPECT_EQ(out.Data(), data);
  EXPECT_EQ(w.UncompressedTotal(), data.size());
  QByteArray trailer(8, '\0');
  // Reads on from where DecompressData left the source. The loop takes blocks of up to 16 KB, so
  // it has to give back whatever it read beyond the end of the deflate data, or a caller could not
  // find the trailer.
  source.ReadBuffer(trailer.data(), 8);
  EXPECT_EQ(trailer, "TRAILER!");
}

TEST(CopyLoops, DeflateDataCutBeforeItsEndIsAReadError)
{
  // Half of the deflate data is kept and 8 bytes are put where a trailer would be. Random data
  // hardly shrinks, so several blocks inflate before the source runs out.
  const QByteArray packed = FromPython(
      "import sys, zlib\nc = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
      "d = c.compress(sys.stdin.buffer.read()) + c.flush()\nsys.stdout.buffer.write(d[:len(d) // 2] + b'12345678')",
      RandomData(200 * 1000));
  TMemoryStream source(packed);
  TMemoryStream out;
  TStepWorker w(QString(), QString(), 16 * 1024,
                [&](TStepWorker& self) { return self.DecompressData(source, &out, false); });
  // A source that ends before the deflate data does is reported as a read error, not as a short
  // but successful result.
  EXPECT_EQ(w.Run(), TCopyResult::OpCopy | TCopyResult::ClassError | TCopyResult::ReadFile);
}

TEST(CopyLoops, CompareStreamsTellsSizeAndContentDifferences)
{
  const QByteArray data = RandomData(100 * 1000);
  QByteArray changed = data;
  // Offset 77777 lies in the tenth block of 8192 bytes, so the comparison has to go on well past
  // the first one.
  changed[77777] = char(changed[77777] ^ 1);
  const struct {
    QByteArray Other;
    int Expected;
  } cases[] = {{data, 0},
               {data.left(99999), TCopyResult::ClassError | TCopyResult::SizeMismatch},
               {changed, TCopyResult::ClassError | TCopyResult::DifferentContent}};
  for (const auto& c : cases) {
    // Comparing moves both positions, so each case gets new streams.
    TMemoryStream a(data);
    TMemoryStream b(c.Other);
    TStepWorker w(QString(), QString(), 8192, [&](TStepWorker& self) { return self.CompareStreams(a, b, false); });
    EXPECT_EQ(w.Run(), c.Expected == 0 ? 0 : (TCopyResult::OpCopy | c.Expected));
  }
}

TEST(CopyLoops, VerificationRereadsThePendingCopyAndDropsABadOne)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", RandomData(500 * 1000));
  for (const bool damage : {false, true}) {
    const QString dst = tmp.File(damage ? "bad.bin" : "good.bin");
    // Each step runs only if the one before returned 0, so the first error is the result. The copy
    // still has its work name here, and the final name must not appear before the verification has
    // passed.
    TStepWorker w(src, dst, 32 * 1024, [&](TStepWorker& self) {
      int value = self.PlainCopy();
      if (value == 0 && damage) {
        // A flipped byte on the device, after the data was written.
        QFile f(self.DestWorkName());
        f.open(QIODevice::ReadWrite);
        f.seek(1000);
        f.write("X");
      }
      // OpenVerifyStream fills this pointer and VerifyCopy reads through it; the body owns the
      // stream.
      std::unique_ptr<TStream> stream;
      if (value == 0)
        value = self.OpenVerifyStream(self.DestWorkName(), stream);
      if (value == 0)
        value = self.VerifyCopy(stream);
      return value;
    });
    // Set before Run, because the worker reads its settings on its own thread.
    w.SetVerify(true);
    if (!damage) {
      EXPECT_EQ(w.Run(), 0) << w.SysErrorMsg().toStdString();
      EXPECT_EQ(ReadWholeFile(dst), ReadWholeFile(src));
      EXPECT_EQ(w.Crc(), FromPython("import sys, zlib\nprint(zlib.crc32(sys.stdin.buffer.read()))", ReadWholeFile(src))
                             .trimmed()
                             .toUInt());
    } else {
      EXPECT_EQ(w.Run(), TCopyResult::OpCopy | TCopyResult::ClassError | TCopyResult::VerificationFailed);
      // The failed copy must not turn up under the final name, where it could be taken for a good
      // one.
      EXPECT_FALSE(QFileInfo::exists(dst));
    }
  }
}

TEST(CopyLoops, OpenForVerifyWithoutDelayTries26TimesAndReportsZeroMs)
{
  TTempDir tmp;
  TStepWorker w(QString(), QString(), 4096, [&](TStepWorker& self) {
    std::unique_ptr<TStream> stream;
    return self.OpenVerifyStream(tmp.File("missing"), stream);
  });
  // With no delay a missing file fails quickly. The message still has to give the time, as 0ms,
  // and the file's name.
  w.SetVerifyDelay(0);
  EXPECT_EQ(w.Run(), TCopyResult::OpCopy | TCopyResult::ClassError | TCopyResult::OpenForVerify);
  EXPECT_TRUE(w.SysErrorMsg().endsWith(" (0ms)")) << w.SysErrorMsg().toStdString();
  EXPECT_TRUE(w.SysErrorMsg().contains("missing"));
}

TEST(CopyStreamThread, CopiesTheRangeBetweenTheCallersStreams)
{
  const QByteArray data = RandomData(300 * 1000);
  TMemoryStream source(data);
  // The copy starts at the caller's position, not at 0. The range is bytes 1000 to 200999, so it
  // must end by count while the source still has data.
  source.SetPosition(1000);
  TMemoryStream dest;
  qint64 last = 0;
  TCopyStreamThread w(source, dest, 200 * 1000, true, 16 * 1024);
  w.SetOnProgress([&](TFileAction, qint64 count, bool) { last = count; });
  w.Start();
  ASSERT_EQ(w.WaitForResult(kHangGuardMs), 0);
  EXPECT_EQ(dest.Data(), data.mid(1000, 200 * 1000));
  // Progress gives the running total. The last of the 16 KB blocks is a partial one, so the final
  // report must match the count exactly.
  EXPECT_EQ(last, 200 * 1000);
}

TEST(CopyStreamThread, FullDestinationIsAShortWriteAndShortSourceAReadFailure)
{
  {
    TMemoryStream source(RandomData(100 * 1000));
    // Room for half of the data; the DiskFull error it carries is what turns the failure into
    // LowDiskSpace.
    TFullStream<EWriteFileStreamError> dest(50 * 1000, SysErr::DiskFull);
    TCopyStreamThread w(source, dest, 100 * 1000, false, 16 * 1024);
    w.Start();
    EXPECT_EQ(w.WaitForResult(kHangGuardMs), TCopyResult::OpCopy | TCopyResult::LowDiskSpace);
  }
  {
    TMemoryStream source(RandomData(1000));
    TMemoryStream dest;
    // Asks for 5000 bytes of a source with 1000. Reaching the end early is an error here, because
    // the caller named the length.
    TCopyStreamThread w(source, dest, 5000, false, 16 * 1024);
    w.Start();
    EXPECT_EQ(w.WaitForResult(kHangGuardMs), TCopyResult::OpCopy | TCopyResult::ReadFile);
  }
}

TEST(CopyStreamThread, TimeOutEndsTheWorkerBeforeTheCallerTouchesItsStreams)
{
  const QByteArray data = RandomData(300 * 1000);
  TMemoryStream source(data);
  TMemoryStream dest;
  TCopyStreamThread w(source, dest, data.size(), false, 16 * 1024);
  // Pausing from the first progress report stalls the worker in mid-copy, so the 200 ms below run
  // out every time.
  w.SetOnProgress([&](TFileAction, qint64, bool) { w.SetPaused(true); });
  w.Start();
  const int result = w.WaitForResult(200);
  // Number() takes the code out of the result, so other parts of the value do not matter here.
  EXPECT_EQ(TCopyResult::Number(result), TCopyResult::Timeout);
  // After a timeout, WaitForResult returns only once the worker has ended. A worker still running
  // could use streams the caller has already changed or destroyed.
  EXPECT_TRUE(w.Done());
  // The worker has ended: the streams are the caller's again.
  const qint64 copied = dest.Data().size();
  EXPECT_EQ(copied, w.Total());
  EXPECT_LT(copied, data.size());
  dest.Write("more");
  // Exactly 4 bytes more: nothing else was written after the wait returned.
  EXPECT_EQ(dest.Data().size(), copied + 4);
}
