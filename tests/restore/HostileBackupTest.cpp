// Hostile backups and planted links: whatever a backup's names say and
// whatever links wait in the destination, a restore writes nothing outside
// its destination folder, tells what it refused, and restores the rest.
#include "foundation/MsgTypes.h"
#include "tests/restore/RestoreRunSupport.h"

#include "tests/support/TempDir.h"

#include <QCryptographicHash>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Every entry below root (links as links) with what it holds.
QStringList Snapshot(const QString& root)
{
  QStringList lines;
  // Hidden and System bring in dot files and broken links, so that these also show up as a change.
  // Links to folders are not followed.
  for (QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString path = it.next();
    const QFileInfo fi(path);
    // The link test comes first because isDir and isFile look through a link at its target.
    QString what = fi.isSymLink() ? "-> " + fi.symLinkTarget() : fi.isDir() ? "dir" : "";
    if (!fi.isSymLink() && fi.isFile())
      what = QCryptographicHash::hash(ReadWholeFile(path), QCryptographicHash::Sha1).toHex();
    // The line starts with the path relative to root, such as "/victim.txt" followed by its SHA-1,
    // so a changed content shows as well as a new or lost name.
    lines << path.mid(root.size()) + " " + what;
  }
  // The iterator promises no order, and two snapshots are compared line by line.
  lines.sort();
  return lines;
}

void MakeZip(const QString& archive, const QStringList& members)
{
  // A ZipInfo made from a name keeps ".." parts and a leading slash, while ZipFile.write would
  // strip the slash. Each member's text tells which name wrote it.
  const TToolResult r = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name in sys.argv[2:]:
        z.writestr(zipfile.ZipInfo(name), 'written by ' + name)
)",
                                  QStringList{archive} + members);
  // A failed ASSERT leaves only this helper, so the test that calls it has to look at
  // HasFatalFailure itself.
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
}

// A gzip file whose header names the file as given (Python's gzip module
// would keep only the last part of the name).
void MakeGz(const QString& path, const QString& headerName)
{
  // The flag byte 0x0c announces an extra field and a file name. The extra field is 2 bytes of id,
  // 2 of length and two 64-bit sizes, 2 + 2 + 16 = 20 bytes. The window size of -15 gives a raw
  // deflate stream, since the gzip header and trailer are written by hand. Without the size
  // subfield the file would be taken as gzipped by another tool and come back as it stands, and
  // the header name would never be tried.
  const TToolResult r = RunPython(R"(
import sys, struct, zlib
data = b'inside the gzip file'
c = zlib.compressobj(9, zlib.DEFLATED, -15)
body = c.compress(data) + c.flush()
# With the size subfield of the suite's own copies (XLEN 20), as a backup would hold it.
sizes = b'\x01\x00' + struct.pack('<HQQ', 16, len(body), len(data))
header = (b'\x1f\x8b\x08\x0c' + struct.pack('<I', 1700000000) + b'\x00\x03' + struct.pack('<H', 20) + sizes +
          sys.argv[2].encode() + b'\x00')
with open(sys.argv[1], 'wb') as f:
    f.write(header + body + struct.pack('<II', zlib.crc32(data), len(data)))
)",
                                  {path, headerName});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  // gzip itself must accept the file, so that a refusal later on is due to the name and not to a
  // damaged file.
  ASSERT_EQ(RunTool("gzip", {"-t", path}).ExitCode, 0);
}

struct THostileCase {
  const char* Name;
  int RestMode;
  // Makes the backup below dir/backup (and plants what it plants); the
  // restore reads the returned location.
  std::function<QString(const TTempDir& dir)> Make;
  bool Confirm;                         // the user says yes to every question
  // Paths are relative to the folder restored.
  std::vector<const char*> Restored;    // files that must be there afterwards
};

std::ostream& operator<<(std::ostream& os, const THostileCase& c)
{
  return os << c.Name;
}

class HostileBackup : public testing::TestWithParam<THostileCase> {};

TEST_P(HostileBackup, IsRefusedWithoutWritingOutsideTheDestination)
{
  const THostileCase& c = GetParam();
  TTempDir dir;
  // The victim and a harmless file are there before Make runs, so a case adds only what is hostile
  // about it.
  dir.Write("outside/victim.txt", "the user's own file");
  dir.Write("backup/a.txt", "a harmless file");
  const QString location = c.Make(dir);
  if (testing::Test::HasFatalFailure())
    return;
  // Taken after Make and before the restore, so any difference found later is the restore's doing.
  const QStringList before = Snapshot(dir.File("outside"));

  TRestoreHarness r;
  r.Task.Source = location;
  r.Task.RestMode = c.RestMode;
  r.Task.Dest = dir.File("restored");
  r.Task.Junctions = true;
  // Only a case with Confirm set runs attended, and there the observer answers yes to what it is
  // asked.
  r.Observer.FUnattended = !c.Confirm;
  r.Observer.Answer = TModalResult::mrYes;
  const TRestoreCounts counts = r.ScanAndRestore(true);

  EXPECT_EQ(Snapshot(dir.File("outside")), before);
  // The number of refused entries differs from case to case, so the check asks only for more than
  // none.
  EXPECT_GT(counts.Errors, 0) << "a refusal counts as an error";
  for (const char* name : c.Restored)
    EXPECT_TRUE(QFileInfo(dir.File(QString("restored/") + name)).isFile()) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileBackup,
    testing::Values(
        THostileCase{"link_descriptor_to_an_absolute_path", RestModes::SeparateFiles,
                     [](const TTempDir& d) {
                       d.Write("backup/evil.tnlink", ("# Junction\r\n" + d.File("outside") + "\r\n1\r\n").toUtf8());
                       return d.File("backup");
                     },
                     false,
                     {"a.txt"}},
        THostileCase{"link_descriptor_up_and_out", RestModes::SeparateFiles,
                     [](const TTempDir& d) {
                       // Seen from restored/sub, where the link would stand, ../../outside is the
                       // folder outside next to restored.
                       d.Write("backup/sub/evil.tnlink", "# Junction\r\n../../outside\r\n");
                       return d.File("backup");
                     },
                     false,
                     {"a.txt"}},
        // Even confirmed, a link never leads a file of the backup outside:
        // the files come first and take the name as a real folder.
        THostileCase{"confirmed_link_with_files_behind_it", RestModes::SeparateFiles,
                     [](const TTempDir& d) {
                       // The descriptor d.tnlink and the real folder d compete for the name d.
                       // Were the link made first, d/victim.txt would land on outside/victim.txt.
                       d.Write("backup/d.tnlink", ("# Junction\r\n" + d.File("outside") + "\r\n2\r\n").toUtf8());
                       d.Write("backup/d/victim.txt", "would overwrite the victim");
                       return d.File("backup");
                     },
                     true,
                     {"a.txt", "d/victim.txt"}},
        THostileCase{"zip_entry_with_parent_components", RestModes::SingleZip,
                     [](const TTempDir& d) {
                       // From the folder restored, the second name leads to the victim and the
                       // third to a place above the whole test folder. The a.txt expected
                       // afterwards is the archive's own member, not backup/a.txt.
                       MakeZip(d.File("backup/evil.zip"), {"a.txt", "../outside/victim.txt", "../../escape.txt"});
                       return d.File("backup/evil.zip");
                     },
                     false,
                     {"a.txt"}},
        THostileCase{"zip_entry_absolute", RestModes::SingleZip,
                     [](const TTempDir& d) {
                       MakeZip(d.File("backup/evil.zip"), {"a.txt", d.File("outside/victim.txt")});
                       return d.File("backup/evil.zip");
                     },
                     false,
                     {"a.txt"}},
        THostileCase{"gzip_header_name_with_a_folder", RestModes::SeparateFiles,
                     [](const TTempDir& d) {
                       // The first header name climbs out to the victim; the second would stay
                       // inside the destination but still carries a folder, where gzip's format
                       // has room for a bare file name only.
                       MakeGz(d.File("backup/x.txt.gz"), "../outside/victim.txt");
                       MakeGz(d.File("backup/y.txt.gz"), "sub/y.txt");
                       return d.File("backup");
                     },
                     false,
                     {"a.txt"}},
        THostileCase{"folder_link_planted_in_the_destination", RestModes::SeparateFiles,
                     [](const TTempDir& d) {
                       d.Write("backup/sub/victim.txt", "would overwrite the victim");
                       QDir().mkpath(d.File("restored"));
                       // The first argument is the target and the second the link, and the folder
                       // that holds the link has to exist already.
                       QFile::link(d.File("outside"), d.File("restored/sub"));
                       return d.File("backup");
                     },
                     false,
                     {"a.txt"}},
        THostileCase{"folder_link_planted_below_for_a_zip", RestModes::SingleZip,
                     [](const TTempDir& d) {
                       MakeZip(d.File("backup/t.zip"), {"a.txt", "deep/sub/victim.txt"});
                       QDir().mkpath(d.File("restored/deep"));
                       // A relative target counts from the link's own folder, so from
                       // restored/deep it reaches outside. The folder deep is real and only sub is
                       // a link, so looking at the first part of the path would not reveal it.
                       QFile::link("../../outside", d.File("restored/deep/sub"));
                       return d.File("backup/t.zip");
                     },
                     false,
                     {"a.txt"}}),
    [](const testing::TestParamInfo<THostileCase>& info) { return std::string(info.param.Name); });

// A link planted where a restored file goes is replaced as the link: the
// file it pointed to stays as it was.
TEST(PlantedFileLink, IsReplacedNotWrittenThrough)
{
  TTempDir dir;
  dir.Write("outside/victim.txt", "the user's own file");
  dir.Write("backup/a.txt", "restored");
  QDir().mkpath(dir.File("restored"));
  QFile::link(dir.File("outside/victim.txt"), dir.File("restored/a.txt"));
  TRestoreHarness r;
  r.Task.Source = dir.File("backup");
  r.Task.Dest = dir.File("restored");
  // Unlike the planted folder links above, a planted file link is no refusal and counts no error.
  EXPECT_EQ(r.ScanAndRestore().Errors, 0);
  // The content check below would also pass if the restore had written through the link; this line
  // and the look at the victim tell the two apart.
  EXPECT_FALSE(QFileInfo(dir.File("restored/a.txt")).isSymLink());
  EXPECT_EQ(dir.Read("restored/a.txt"), "restored");
  EXPECT_EQ(dir.Read("outside/victim.txt"), "the user's own file");
}

}  // namespace
