// Throughput of the AES file cipher and the deflate stream against the
// command-line tools on the same data, run on the same machine:
//
//   tn_bench_transfer encrypt FILE        ours vs openssl enc -aes-256-ctr
//   tn_bench_transfer deflate FILE...     ours vs gzip -6
//
// Each side runs twice; the faster run counts (the data is then in the page
// cache for both). Output goes to /dev/null. Prints MB/s and the ratio
// ours / theirs (above 1: we are faster).

#include "foundation/Streams.h"
#include "transfer/AesLib.h"
#include "transfer/DeflateStreams.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A plain read-only file stream (the suite's file layer is not needed here).
class TFdReadStream : public TStream {
public:
  explicit TFdReadStream(const QString& path) : FFd(::open(path.toLocal8Bit().constData(), O_RDONLY))
  {
    if (FFd < 0)
      throw EReadError("cannot open " + path);
  }
  ~TFdReadStream() override { ::close(FFd); }
  qint64 Read(void* buffer, qint64 count) override
  {
    const ssize_t n = ::read(FFd, buffer, size_t(count));
    if (n < 0)
      throw EReadError("read failed");
    return n;
  }

private:
  int FFd;
};

// Counts what is written and drops it.
class TNullStream : public TStream {
public:
  qint64 Write(const void*, qint64 count) override
  {
    FCount += count;
    return count;
  }
  qint64 FCount = 0;
};

double Seconds(const std::function<void()>& run)
{
  double best = 1e30;
  for (int i = 0; i < 2; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

// Runs a tool with its output to /dev/null; false when it fails.
bool RunTool(const QString& program, const QStringList& args)
{
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted() || !p.waitForFinished(-1))
    return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

qint64 FileSize(const QString& path)
{
  struct stat st;
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_size : -1;
}

void Report(const char* what, qint64 bytes, double ours, double theirs, const char* tool)
{
  const double mb = double(bytes) / 1e6;
  std::printf("%s: %.1f MB\n", what, mb);
  std::printf("  ours:   %8.3f s  %8.1f MB/s\n", ours, mb / ours);
  std::printf("  %-6s  %8.3f s  %8.1f MB/s\n", tool, theirs, mb / theirs);
  std::printf("  ratio ours/%s: %.2f\n", tool, theirs / ours);
}

int BenchEncrypt(const QString& file)
{
  const qint64 size = FileSize(file);
  bool ok = true;
  const double ours = Seconds([&] {
    TEncryption cipher("benchmark password", 3, 1 << 20);
    TFdReadStream in(file);
    TNullStream out;
    ok = ok && cipher.EncryptStreamEx(in, out, false, {}) == TOpResult::orOk &&
         out.FCount == size + 16 + 12;
  });
  const QString key(64, '7'), iv(32, '0');
  const double theirs = Seconds([&] {
    ok = ok && RunTool("openssl", {"enc", "-aes-256-ctr", "-K", key, "-iv", iv, "-in", file,
                                   "-out", "/dev/null"});
  });
  if (!ok) {
    std::fprintf(stderr, "encryption run failed\n");
    return 1;
  }
  Report("AES-256 encryption (ours: CTR + HMAC-SHA1; openssl enc: CTR only)", size, ours, theirs,
         "openssl");
  return 0;
}

// gzip's output size, outside the timing.
qint64 GzipBytes(const QStringList& files)
{
  qint64 n = 0;
  QProcess p;
  p.start("gzip", QStringList{"-6", "-c"} + files);
  p.waitForStarted();
  while (p.waitForReadyRead(-1))
    n += p.readAllStandardOutput().size();
  p.waitForFinished(-1);
  return n + p.readAllStandardOutput().size();
}

int BenchDeflate(const QStringList& files)
{
  qint64 total = 0, ourOut = 0;
  for (const QString& f : files)
    total += FileSize(f);
  bool ok = true;
  const double ours = Seconds([&] {
    ourOut = 0;
    QByteArray buf(1 << 16, '\0');
    for (const QString& f : files) {
      TFdReadStream in(f);
      TNullStream out;
      TZCompressionStream z(out, TZCompressionLevel::zcDefault, -15);
      for (qint64 n; (n = in.Read(buf.data(), buf.size())) > 0;)
        z.Write(buf.constData(), n);
      z.Finish();
      ourOut += out.FCount;
    }
  });
  // One gzip for all files (each becomes a member), so starting processes
  // costs nothing worth counting.
  const double theirs = Seconds([&] { ok = ok && RunTool("gzip", QStringList{"-6", "-c"} + files); });
  if (!ok) {
    std::fprintf(stderr, "gzip failed\n");
    return 1;
  }
  Report(qPrintable(QString("Deflate level 6 of %1 files").arg(files.size())), total, ours, theirs,
         "gzip");
  std::printf("  output: ours %.2f%%, gzip %.2f%% of the input (gzip adds its frame)\n",
              100.0 * double(ourOut) / double(total), 100.0 * double(GzipBytes(files)) / double(total));
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString mode = args.value(0);
  args = args.mid(1);
  try {
    if (mode == "encrypt" && args.size() == 1)
      return BenchEncrypt(args[0]);
    if (mode == "deflate" && !args.isEmpty())
      return BenchDeflate(args);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    return 1;
  }
  std::fprintf(stderr, "usage: tn_bench_transfer encrypt FILE | deflate FILE...\n");
  return 2;
}
