// The packing workers as a backup run drives them, for bench/run.sh, which
// times them beside openssl enc and pigz:
//
//   tn_bench_transfer enc SOURCE DEST.enc     a real ".enc" copy (AES-256,
//                                             the authentication code on a
//                                             second thread)
//   tn_bench_transfer gz DESTDIR SOURCE...    one ".gz" copy per source,
//                                             deflated on several threads
//
// Prints the seconds the copies took. Exit status 1 when one failed.

#include "transfer/AesLib.h"
#include "transfer/PackThreads.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kBufSize = 1 << 20;
using O = TCopyOption;

int Pack(const QString& source, const QString& dest, TEncryption* cipher, TCopyOptions options)
{
  options.Include(O::coOverwrite);
  options.Include(O::coTimeStamp);
  options.Include(O::coAttributes);
  TFileCopyThread w(source, dest, cipher, options, kBufSize);
  w.SetProgressInterval(100);
  w.SetOnProgress([](TFileAction, qint64, bool) {});
  w.Start();
  const int result = w.WaitForResult();
  if (result != 0)
    std::fprintf(stderr, "%s: 0x%x %s\n", qPrintable(source), unsigned(result), qPrintable(w.SysErrorMsg()));
  return result != 0;
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  const QString mode = args.value(0);
  if (!((mode == "enc" && args.size() == 3) || (mode == "gz" && args.size() >= 3))) {
    std::fprintf(stderr, "usage: tn_bench_transfer enc SOURCE DEST.enc | gz DESTDIR SOURCE...\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  int failed = 0;
  if (mode == "enc") {
    TEncryption cipher(PasswordBytes("benchmark password"), 3, kBufSize);
    failed = Pack(args[1], args[2], &cipher, {});
  } else {
    for (const QString& source : args.mid(2))
      failed += Pack(source, args[1] + '/' + QFileInfo(source).fileName() + ".gz", nullptr, {O::coCompress});
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  std::printf("%.4f\n", d.count());
  return failed ? 1 : 0;
}
