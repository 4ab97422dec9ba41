// The MTP device source over a recorded device set: how devices are named
// and which are opened to learn a name, how a held or open device is
// refused, the tree with a folder the device will not list, and copies
// through the partial reads and the staging file, judged by rsync.
#include "programs/gantry/DeviceRun.h"
#include "tests/programs/gantry/RecordedMtpLayer.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace gantry;
using namespace gantrytest;

namespace {

constexpr quint32 Phone = 5, Tablet = 9, Nameless = 2;

std::unique_ptr<TDeviceSource> Source(const std::shared_ptr<TRecordedMtp>& record)
{
  return CreateMtpDeviceSource(std::make_unique<TRecordedMtpLayer>(record));
}

class TLines : public TDeviceRunObserver {
public:
  void LogLine(const QString& line, int) override { Lines << line; }
  QString Text() const { return Lines.join(u'\n'); }
  QStringList Lines;
};

}  // namespace

TEST(MtpSourceTest, DevicesAreNamedWithoutOpeningOneHeldElsewhereOrOpenHere)
{
  auto record = LoadRecordedMtp();
  TPortableDeviceManager m(Source(record));
  ASSERT_EQ(m.DeviceCount(), 3);
  // The held tablet goes by the names detection knows; the nameless
  // device, opened in vain, by the stand-in.
  EXPECT_EQ(m.DeviceNameAt(0), QStringLiteral("Anna's phone"));
  EXPECT_EQ(m.DeviceNameAt(1), QStringLiteral("Acme Tablet T2"));
  EXPECT_EQ(m.DeviceNameAt(2), UnknownDeviceName);
  EXPECT_EQ(record->Opens.value(Phone), 1);
  EXPECT_EQ(record->Opens.value(Tablet), 0);
  EXPECT_EQ(record->Opens.value(Nameless), 1);

  // Listing again asks no device for its name a second time.
  m.Refresh();
  EXPECT_EQ(record->Opens.value(Phone), 1);

  // A device open here is not opened for its name either.
  auto fresh = LoadRecordedMtp();
  auto source = Source(fresh);
  QString error;
  auto connection = source->Open(QStringLiteral("1:5"), error);
  ASSERT_TRUE(connection) << error.toStdString();
  const QList<TDeviceEntry> list = source->ListDevices();
  EXPECT_EQ(fresh->Opens.value(Phone), 1);
  EXPECT_EQ(list[0].FriendlyName, QStringLiteral("Acme Phone X1"));
}

TEST(MtpSourceTest, OpeningADeviceInUseSaysWhoHasIt)
{
  auto record = LoadRecordedMtp();
  auto source = Source(record);
  const struct {
    const char* Id;
    const char* Error;
  } cases[] = {{"1:9", "in use by another program"},
               {"3:2", "could not be opened"},
               {"4:4", "no longer attached"}};
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(source->Open(QString::fromLatin1(c.Id), error)) << c.Id;
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.Error))) << c.Id << ": " << error.toStdString();
  }
  EXPECT_EQ(record->Opens.value(Tablet), 0);

  QString error;
  auto first = source->Open(QStringLiteral("1:5"), error);
  ASSERT_TRUE(first);
  EXPECT_FALSE(source->Open(QStringLiteral("1:5"), error));
  EXPECT_TRUE(error.contains("already open")) << error.toStdString();
  first.reset();  // closed, it opens again
  EXPECT_TRUE(source->Open(QStringLiteral("1:5"), error)) << error.toStdString();
}

TEST(MtpSourceTest, TheTreeKeepsNamesThatDifferInCaseAndNamesTheFolderItCouldNotList)
{
  TPortableDeviceManager m(Source(LoadRecordedMtp()));
  TPortableDevice* d = m.GetDeviceByName(QStringLiteral("Anna's phone"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Manufacturer(), QStringLiteral("Acme"));
  EXPECT_EQ(d->PowerLevel(), 80u);
  EXPECT_FALSE(d->Content()->Refresh());
  ASSERT_EQ(d->Content()->ErrorObjects().size(), 1);
  EXPECT_EQ(d->Content()->GetObjectByID(d->Content()->ErrorObjects()[0].ObjectID)->ObjectName(),
            QStringLiteral("Private"));
  // The second storage has no description: its volume names it.
  EXPECT_TRUE(d->Content()->GetObjectByPath(QStringLiteral("SD 0042\\song.mp3")));
  TPortableDeviceObject* camera = d->Content()->GetObjectByPath(QStringLiteral("Internal shared storage\\DCIM\\Camera"));
  ASSERT_TRUE(camera);
  ASSERT_EQ(camera->ChildCount(), 3);
  EXPECT_EQ(camera->GetChildByName(QStringLiteral("P001.JPG"))->Size(), 3000);
  EXPECT_EQ(camera->GetChildByName(QStringLiteral("p001.jpg"))->Size(), 2000);
  EXPECT_EQ(camera->GetChildByName(QStringLiteral("P001.JPG"))->ContentType(), TContentType::ctImage);
}

// Both ways of reading: partial reads in large blocks, and the whole object
// into a staging file that is gone after the run.
TEST(MtpSourceTest, FilesCopyByPartialReadsOrThroughAStagingFileAndARefusedFileFails)
{
  for (const bool partial : {true, false}) {
    SCOPED_TRACE(partial ? "partial reads" : "staging file");
    TTempDir dir;
    const QString staging = dir.File("tmp");
    QDir().mkpath(staging);
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(staging));
    auto record = LoadRecordedMtp();
    record->Devices[0].Partial = partial;
    {
      TPortableDeviceManager m(Source(record));
      TPortableDevice* d = m.GetDevice(0);
      ASSERT_TRUE(d);
      d->Content()->Refresh();
      TLines log;
      TDeviceCopyRun run(*d, TGantryConfig(), log);
      const TDeviceRunResult r = run.RunBackup(
          FindTaskFolders(*d->Content(), {"Internal shared storage\\DCIM", "Internal shared storage\\Notes"}),
          dir.File("out"));
      EXPECT_EQ(r.FilesCopied, 4) << log.Text().toStdString();
      EXPECT_EQ(r.Errors, 1);
      EXPECT_TRUE(log.Text().contains("broken.bin")) << log.Text().toStdString();
    }
    qputenv("TMPDIR", oldTmp);
    TTempDir want;
    const TRecordedDevice& phone = record->Devices[0];
    for (const TRecordedNode& n : phone.Nodes) {
      if (n.File.Kind == TMtpKind::Folder || n.ReadFails || n.File.StorageId != 65537)
        continue;
      const QString folder = n.File.Name.endsWith(".txt") ? "Notes" : "DCIM/Camera";
      want.Write("Internal shared storage/" + folder + u'/' + n.File.Name, n.Content);
    }
    const TToolResult rsync = RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", want.Path() + "/",
                                                dir.File("out") + "/"});
    EXPECT_EQ(rsync.ExitCode, 0);
    EXPECT_EQ(QString::fromUtf8(rsync.Out).trimmed(), QString());
    if (partial) {
      EXPECT_EQ(record->WholeReads, 0);
      // The 2.5 MiB video went in three requests, none over 1 MiB.
      EXPECT_EQ(std::count(record->PartialSizes.begin(), record->PartialSizes.end(), 1u << 20), 2);
      EXPECT_LE(*std::max_element(record->PartialSizes.begin(), record->PartialSizes.end()), 1u << 20);
    } else {
      EXPECT_TRUE(record->PartialSizes.isEmpty());
      EXPECT_EQ(record->WholeReads, 5);
      EXPECT_EQ(QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
  }
}
