// The FTP transfer threads against pyftpdlib: every upload form, checked on
// the server's disk by gzip, unzip and the engine's comparison, and downloads.

#include "services/ftp/ExtFtpCopyUtils.h"
#include "tests/interop/ftp/FtpSupport.h"
#include "tests/support/ExternalTool.h"
#include "transfer/AesLib.h"
#include "foundation/InitProg.h"
#include "transfer/FileErrors.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Sends files through the transfer threads in each packed and enciphered form and checks the
// outcome with independent means: gzip and unzip for the standard formats, the local comparison
// thread for the enciphered ones. SetUp logs in over explicit TLS and enters the folder up, which
// is where uploads go and where downloads look for their source. The threads borrow the one client
// of the fixture, so each must be finished before the next one starts. Local holds the source
// files and the results of downloads, apart from the server's folder.
class FtpThreads : public testing::Test {
protected:
  void SetUp() override
  {
    TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyExplicit);
    Server = std::make_unique<TFtpTestServer>(TFtpServerKind::PyExplicit);
    ASSERT_TRUE(Server->Ok()) << Server->Error().toStdString();
    Ftp = MakeClient(*Server, 2);
    ASSERT_TRUE(Ftp->DoConnect(1, true)) << Ftp->IndyError().toStdString();
    ASSERT_TRUE(Ftp->ForceDir(QStringLiteral("up")));
  }

  // Runs one upload to its end and returns the thread's result, 0 for success. The thread only
  // borrows the client and the cipher, and waiting here ensures that it has finished with both
  // before the function returns.
  int Upload(const QString& source, const QString& name, TEncryption* cipher, TCopyOptions options, qint64* size = nullptr)
  {
    TWriteFtpThread w({.Ftp = Ftp.get(),
                       .SourceName = source,
                       .DestDir = Ftp->CurrentDir(),
                       .DestName = name,
                       .Encryption = cipher,
                       .Options = options,
                       .BufSize = 65536});
    w.Start();
    const int result = w.WaitForResult();
    // The size is read only after the wait, when the thread has set its final value.
    if (size)
      *size = w.DestSize();
    return result;
  }

  // A plain download of serverName into localName.
  TFtpDownload Download(const QString& serverName, const QString& localName) const
  {
    return {.Ftp = Ftp.get(), .SourceName = serverName, .DestName = localName, .BufSize = 65536};
  }

  QString OnServer(const QString& name) const { return Server->Root() + QStringLiteral("/up/") + name; }

  std::unique_ptr<TFtpTestServer> Server;
  std::unique_ptr<TExtFtp> Ftp;
  TTempDir Local;
};

TEST_F(FtpThreads, PlainAndPackedUploads)
{
  // Random bytes hardly shrink, but the 2 MiB of one letter do, so the packed file must come out
  // smaller than the source.
  const QByteArray data = RandomBytes(3 << 20, 3) + QByteArray(2 << 20, 'a');
  const QString source = Local.Write(QStringLiteral("src.bin"), data);
  qint64 size = 0;

  ASSERT_EQ(Upload(source, QStringLiteral("plain.bin"), nullptr, {TCopyOption::coVerify}, &size), 0);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(ReadWholeFile(OnServer(QStringLiteral("plain.bin"))), data);

  ASSERT_EQ(Upload(source, QStringLiteral("src.bin.gz"), nullptr, {TCopyOption::coCompress, TCopyOption::coVerify}, &size), 0);
  // For gzip the reported size is that of the packed file on the server. For the zip archive below
  // it is the size of the unpacked data, so the two values must not be treated alike.
  EXPECT_EQ(size, QFileInfo(OnServer(QStringLiteral("src.bin.gz"))).size());
  EXPECT_LT(size, data.size());
  const TToolResult gz = RunTool(QStringLiteral("gzip"), {"-dc", OnServer(QStringLiteral("src.bin.gz"))});
  EXPECT_EQ(gz.ExitCode, 0);
  EXPECT_TRUE(gz.Out == data);

  // An archive takes both options, as in the table of PackedDownloadsAndComparisons. Compression
  // alone gives the gzip form.
  ASSERT_EQ(Upload(source, QStringLiteral("src.zip"), nullptr, {TCopyOption::coZipCompress, TCopyOption::coCompress}, &size), 0);
  EXPECT_EQ(size, data.size());
  const TToolResult zip = RunTool(QStringLiteral("unzip"), {"-p", OnServer(QStringLiteral("src.zip"))});
  EXPECT_EQ(zip.ExitCode, 0);
  EXPECT_TRUE(zip.Out == data);

  // .gze staged and verified; .enc streamed, and staged when verified.
  for (const int form : {0, 1, 2}) {
    // Form 0 is .enc without verification, form 1 is .enc with it, and form 2 is .gze with both
    // compression and verification.
    TEncryption cipher("pass word", 3, 65536);
    const bool compress = form == 2;
    const QString name = QStringLiteral("src%1.bin").arg(form) + (compress ? QStringLiteral(".gze") : QStringLiteral(".enc"));
    TCopyOptions options;
    if (form > 0)
      options.Include(TCopyOption::coVerify);
    if (compress)
      options.Include(TCopyOption::coCompress);
    ASSERT_EQ(Upload(source, name, &cipher, options), 0) << name.toStdString();
    // The comparison gets a cipher object of its own with the same password, since the first one
    // has already been used by the upload.
    TEncryption check("pass word", 3, 65536);
    TCompareThread compare(OnServer(name), source, &check, compress, false, 65536);
    compare.Start();
    EXPECT_EQ(compare.WaitForResult(), 0) << name.toStdString();
  }
  // Nothing of the packing stays behind.
  EXPECT_TRUE(QDir(GetProgramTempDir()).entryList({QStringLiteral("ftp-*")}, QDir::Dirs).isEmpty());
}

TEST_F(FtpThreads, MissingSourceSendsNothing)
{
  // SetUp has already sent commands, so the test compares the log's size before and after instead
  // of expecting an empty log.
  const qsizetype before = Server->Commands().size();
  // A result combines the operation, the class of the outcome and its cause in one number, so the
  // whole value can be compared at once.
  EXPECT_EQ(Upload(Local.File(QStringLiteral("gone")), QStringLiteral("gone"), nullptr, {}),
            TCopyResult::OpCopy | TCopyResult::ClassError | TCopyResult::FileNotFound);
  EXPECT_EQ(Server->Commands().size(), before);
}

TEST_F(FtpThreads, Downloads)
{
  const QByteArray data = RandomBytes(2 << 20, 9);
  const QString source = Local.Write(QStringLiteral("d.bin"), data);
  ASSERT_EQ(Upload(source, QStringLiteral("d.bin"), nullptr, {}), 0);
  ASSERT_EQ(Upload(source, QStringLiteral("d.bin.gz"), nullptr, {TCopyOption::coCompress}), 0);

  const QString plainBack = Local.File(QStringLiteral("plain.back"));
  TFtpDownload plainDownload = Download(QStringLiteral("d.bin"), plainBack);
  plainDownload.FileSize = data.size();
  TReadFtpThread plain(plainDownload);
  plain.Start();
  ASSERT_EQ(plain.WaitForResult(), 0) << Ftp->IndyError().toStdString();
  EXPECT_TRUE(ReadWholeFile(plainBack) == data);

  const QString gzBack = Local.File(QStringLiteral("gz.back"));
  TFtpDownload gzDownload = Download(QStringLiteral("d.bin.gz"), gzBack);
  gzDownload.Compress = true;
  TReadFtpThread gz(gzDownload);
  gz.Start();
  ASSERT_EQ(gz.WaitForResult(), 0) << Ftp->IndyError().toStdString();
  EXPECT_TRUE(ReadWholeFile(gzBack) == data);
  // The source's time has to survive both the upload and the download. Both values are in seconds,
  // and a difference of two is allowed.
  EXPECT_NEAR(double(gz.ModTime()), double(QFileInfo(source).lastModified().toSecsSinceEpoch()), 2);

  // A file the server does not have leaves no local file.
  const QString missing = Local.File(QStringLiteral("missing.back"));
  TReadFtpThread none(Download(QStringLiteral("nope.bin"), missing));
  none.Start();
  EXPECT_EQ(none.WaitForResult(), TCopyResult::OpCopy | FtpResult::ReadFailed);
  // A caller may take an existing file for a finished download, so a failed one must not leave an
  // empty or partial file behind.
  EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(FtpThreads, PackedDownloadsAndComparisons)
{
  const QByteArray data = RandomBytes(1 << 20, 4) + QByteArray(1 << 20, 'z');
  const QString source = Local.Write(QStringLiteral("p.bin"), data);
  // One byte at offset 100 is replaced and the length stays the same, so only a comparison of the
  // content can tell the two files apart.
  const QString other = Local.Write(QStringLiteral("other.bin"), QByteArray(data).replace(100, 1, "!"));
  struct TForm {
    const char* Name;
    bool Compress, Zip, Cipher;
  };
  for (const TForm& f : {TForm{"p.gze", true, false, true}, TForm{"p.enc", false, false, true},
                         TForm{"p.zip", true, true, false}, TForm{"p.gz", true, false, false}}) {
    SCOPED_TRACE(f.Name);
    // Upload, download and comparison each get a fresh cipher with the same password, so no object
    // carries its state from one run into the next.
    TEncryption up("key", 2, 65536), down("key", 2, 65536), cmp("key", 2, 65536);
    TCopyOptions options;
    if (f.Compress)
      options.Include(TCopyOption::coCompress);
    if (f.Zip)
      options.Include(TCopyOption::coZipCompress);
    const QString name = QString::fromLatin1(f.Name);
    ASSERT_EQ(Upload(source, name, f.Cipher ? &up : nullptr, options), 0);

    const QString back = Local.File(name + QStringLiteral(".back"));
    TFtpDownload packed = Download(name, back);
    // The flags differ from those of the upload: an archive was sent with both options, but is
    // read back with ZipCompress alone.
    packed.Compress = f.Compress && !f.Zip;
    packed.ZipCompress = f.Zip;
    packed.Encryption = f.Cipher ? &down : nullptr;
    TReadFtpThread read(packed);
    read.Start();
    ASSERT_EQ(read.WaitForResult(), 0) << Ftp->IndyError().toStdString();
    EXPECT_TRUE(ReadWholeFile(back) == data);

    // For a comparison, DestName is the local file to compare with. The rest of the description is
    // reused from the download.
    packed.DestName = source;
    packed.Encryption = f.Cipher ? &cmp : nullptr;
    TCompareFtpThread same(packed);
    same.Start();
    EXPECT_EQ(same.WaitForResult(), 0);
    TEncryption cmp2("key", 2, 65536);
    packed.DestName = other;
    packed.Encryption = f.Cipher ? &cmp2 : nullptr;
    TCompareFtpThread differs(packed);
    differs.Start();
    // The mask keeps the low twelve bits, which hold the class and the cause, so the operation
    // part of the result is left out of the check.
    EXPECT_EQ(differs.WaitForResult() & 0x0FFF, TCopyResult::ClassError | TCopyResult::DifferentContent);
  }
  // A wrong password is refused and leaves no file.
  TEncryption wrong("not the key", 2, 65536);
  // The file p.enc is still on the server from the loop above, where it was enciphered with
  // another password.
  const QString back = Local.File(QStringLiteral("wrong.back"));
  TFtpDownload enciphered = Download(QStringLiteral("p.enc"), back);
  enciphered.Encryption = &wrong;
  TReadFtpThread read(enciphered);
  read.Start();
  EXPECT_NE(read.WaitForResult(), 0);
  EXPECT_FALSE(QFileInfo::exists(back));
}

}  // namespace
