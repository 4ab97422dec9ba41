// A file of a backup is the suite's own only when its name makes it a
// candidate and its content says so; everything else is the user's file.
#include "restore/OwnFiles.h"

#include "backup/LinkDescriptor.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "transfer/ExtFileTools.h"

#include <gtest/gtest.h>

namespace {

// Runs OwnFileAt over a table of small files and compares the kind it reports with the expected
// one. Copies packed by the suite's own helpers must be recognised, while output of gzip and
// Python under the same endings must come back as None. The packers feed the table, the loop
// writes each row to disk, and the answer is taken from the path, the AtRoot flag and what the
// file holds.
QByteArray ToolGzip()
{
  const TToolResult r = RunTool("sh", {"-c", "printf 'packed by gzip\\n' | gzip -c"});
  EXPECT_EQ(r.ExitCode, 0);
  return r.Out;
}

QByteArray PythonZip()
{
  // CPython closes the unnamed ZipFile when its statement ends, and closing writes the central
  // directory, so getvalue afterwards returns a complete archive.
  const TToolResult r = RunPython(R"(
import io, sys, zipfile
b = io.BytesIO()
zipfile.ZipFile(b, 'w').writestr('f.txt', 'zipped by python')
sys.stdout.buffer.write(b.getvalue())
)");
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return r.Out;
}

TEST(OwnFiles, TheContentDecidesWhatANameOnlyProposes)
{
  TN_REQUIRE_TOOL("gzip");
  TEncryption cipher("secret", 3, 65536);
  struct TCase {
    const char* Name;
    // Passed to OwnFileAt as it stands, not derived from the path: the same empty $TimeStamp.tnu
    // is TimeStamp with true and None with false.
    bool AtRoot;
    QByteArray Content;
    TOwnFile Expected;
  };
  const TCase cases[] = {
      {"docs.tnlink", false, LinkDescriptorBytes("../shared", TLinkKind::lkSymLink), TOwnFile::LinkDescriptor},
      {"DOCS.TNLINK", false, LinkDescriptorBytes("/srv/data", TLinkKind::lkJunction), TOwnFile::LinkDescriptor},
      {"notes.tnlink", false, "# my notes on links\nnothing else\n", TOwnFile::None},
      {"junction.tnlink", false, QByteArray("# Junction\r\n") + QByteArray(MaxLinkDescriptorSize, 'x') + "\r\n2\r\n",
       TOwnFile::None},
      {"f.txt.gz", false, PackGz("packed", "f.txt", 1700000000), TOwnFile::GzCopy},
      {"f.txt.GZ", false, PackGz("packed", "f.txt", 1700000000), TOwnFile::GzCopy},
      {"f.txt.gze", false, PackGz("packed", "f.txt", 1700000000, &cipher), TOwnFile::GzCopy},
      {"user.gz", false, ToolGzip(), TOwnFile::None},
      {"user.gz", false, "not packed at all", TOwnFile::None},
      {"f.txt.zip", false, PackZip("packed", "f.txt", 0x5A210000, true), TOwnFile::ZipCopy},
      {"user.zip", false, PythonZip(), TOwnFile::None},
      {"f.txt.enc", false, PackEnc("packed", cipher, 1700000000, 0x20), TOwnFile::EncCopy},
      {"z.enc", false, "a user's file, not encrypted", TOwnFile::None},
      {"$TimeStamp.tnu", true, "", TOwnFile::TimeStamp},
      {"$TimeStamp.tnu", false, "", TOwnFile::None},
      {"plain.txt", true, LinkDescriptorBytes("x", TLinkKind::lkSymLink), TOwnFile::None},
  };
  TTempDir dir;
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The running number gives each row a folder of its own, as in "0/docs.tnlink" and
    // "1/DOCS.TNLINK", so the two user.gz rows do not overwrite each other.
    const QString path = dir.Write(QString("%1/%2").arg(n++).arg(c.Name), c.Content);
    TGzFileInfo info;
    EXPECT_EQ(OwnFileAt(path, c.AtRoot, info), c.Expected);
  }
}

}  // namespace
