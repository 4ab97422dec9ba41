// The device layer over a folder device: the list of devices, the object
// tree in walk order with types, levels and paths, properties and the
// content of file objects.
#include "programs/gantry/PortableDeviceUtils.h"
#include "tests/programs/gantry/GantryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>

using namespace gantry;
using namespace gantrytest;

namespace {

// The manager gives out the same pointer again from SelectedDevice, so callers do not delete it.
// ASSERT needs a void function, hence EXPECT here; a null result still reaches the caller.
TPortableDevice* OpenTestDevice(TPortableDeviceManager& m)
{
  TPortableDevice* d = m.GetDeviceByName(DeviceName.toUpper());  // case ignored
  EXPECT_NE(d, nullptr);
  return d;
}

TEST(DeviceLayerTest, NoDeviceAttachedListsNothingAndOpensNothing)
{
  TPortableDeviceManager m(std::make_unique<TFolderDeviceSource>(QList<TFolderDevice>{}));
  EXPECT_EQ(m.DeviceCount(), 0);
  EXPECT_EQ(m.GetDevice(0), nullptr);
  EXPECT_EQ(m.SelectedDevice(), nullptr);
  EXPECT_EQ(m.GetDeviceByName(DeviceName), nullptr);
}

TEST(DeviceLayerTest, FolderThatIsGoneIsNotListed)
{
  TTempDir dir;
  // The path is named but never made, so the source is given a device whose folder does not exist.
  TPortableDeviceManager m(FolderSource(dir.File("nothing-here")));
  EXPECT_EQ(m.DeviceCount(), 0);
}

TEST(DeviceLayerTest, TreeIsReadDepthFirstWithTypesLevelsAndPaths)
{
  TTempDir dir;
  TPortableDeviceManager m(FolderSource(MakeDevice(dir)));
  ASSERT_EQ(m.DeviceCount(), 1);
  EXPECT_EQ(m.DeviceNameAt(0), DeviceName);
  TPortableDevice* d = OpenTestDevice(m);
  ASSERT_TRUE(d);
  // Looking a device up by name also selects it.
  EXPECT_EQ(m.SelectedDevice(), d);
  TPortableDeviceContent* c = d->Content();
  QStringList seen;
  // Refresh builds the list that the calls below read, and the callback is called for every object
  // with its index.
  ASSERT_TRUE(c->Refresh([&](int index, const QString& id) { seen << QString::number(index) + u'=' + id; }));
  ASSERT_GT(c->ObjectCount(), 0);
  EXPECT_EQ(seen.first(), QStringLiteral("0=DEVICE"));
  EXPECT_EQ(seen.size(), c->ObjectCount());

  TPortableDeviceObject* dev = c->GetObject(0);
  EXPECT_EQ(dev->ObjectType(), TObjectType::otDevice);
  EXPECT_EQ(dev->Level(), 0);
  EXPECT_EQ(dev->ParentIndex(), -1);
  EXPECT_EQ(c->DeviceObject(), dev);
  // The roots are Internal storage and SD card; they are not counted as folders.
  EXPECT_EQ(c->RootCount(), 2);
  // Folders: DCIM, Camera, Music, Docs, Pictures.
  EXPECT_EQ(c->FolderCount(), 5);
  EXPECT_EQ(c->GetObject(c->ObjectCount()), nullptr);

  // Every object comes after its parent, one level below it.
  for (int i = 1; i < c->ObjectCount(); ++i) {
    TPortableDeviceObject* o = c->GetObject(i);
    // Index 0 is the device, whose parent is -1, so the loop starts behind it.
    ASSERT_LT(o->ParentIndex(), i);
    EXPECT_EQ(o->Level(), c->GetObject(o->ParentIndex())->Level() + 1);
  }

  TPortableDeviceObject* camera = c->GetObjectByPath(QStringLiteral("internal storage\\DCIM\\Camera"));
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->ObjectType(), TObjectType::otFolder);
  // A path starts at the root, but levels start at the device: device 0, Internal storage 1, DCIM
  // 2, Camera 3.
  EXPECT_EQ(camera->Level(), 3);
  // The object was asked for in other letter case; Path gives the spelling of the device.
  EXPECT_EQ(camera->Path(), QStringLiteral("Internal storage\\DCIM\\Camera"));
  EXPECT_EQ(camera->ChildCount(), 2);
  TPortableDeviceObject* img = camera->GetChildByName(QStringLiteral("img_2.JPG"));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->ObjectType(), TObjectType::otFile);
  EXPECT_EQ(img->ContentType(), TContentType::ctImage);
  EXPECT_EQ(img->ObjectFormat(), TObjectFormat::ofExif);
  EXPECT_EQ(img->Size(), 5000);
  EXPECT_EQ(img->Path(), QStringLiteral("Internal storage\\DCIM\\Camera\\IMG_2.jpg"));
  // The time may be absent, so it is tested before it is dereferenced; the comparison is in whole
  // seconds.
  ASSERT_TRUE(img->LastWriteTime());
  EXPECT_EQ(LocalQtFromDateTime(*img->LastWriteTime()).toSecsSinceEpoch(), DeviceTime().toSecsSinceEpoch());

  TPortableDeviceObject* storage = c->GetObjectByPath(QStringLiteral("SD card"));
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->ObjectType(), TObjectType::otRoot);
  EXPECT_EQ(c->GetObjectIndexByPath(QStringLiteral("SD card\\Pictures")),
            storage->GetChildByName(QStringLiteral("Pictures"))->Index());
  // A path that matches only in part gives null, not the last object that fitted: SD card\Nope
  // does not return SD card. A leading backslash or a drive is not skipped either.
  for (const char* bad : {"", "\\SD card", "C:\\SD card", "SD card\\Nope", "Nowhere"})
    EXPECT_EQ(c->GetObjectByPath(QString::fromUtf8(bad)), nullptr) << bad;

  // Names Linux allows come through as they are on the device.
  TPortableDeviceObject* docs = c->GetObjectByPath(QStringLiteral("Internal storage\\Docs"));
  ASSERT_TRUE(docs);
  QStringList names;
  for (int i = 0; i < docs->ChildCount(); ++i)
    names << docs->Children(i)->DisplayName();
  // The order in which a folder lists its entries is not fixed, so the names are sorted first. One
  // holds a backslash, the character that separates paths, so the objects are reached through
  // Children and not by path.
  names.sort();
  EXPECT_EQ(names, (QStringList{"back\\slash.txt", "tab\tname", "what:is?this*.txt"}));
}

TEST(DeviceLayerTest, FileDataCarriesNameSizeTimeAndAStreamOfTheContent)
{
  TTempDir dir;
  TPortableDeviceManager m(FolderSource(MakeDevice(dir)));
  TPortableDevice* d = OpenTestDevice(m);
  ASSERT_TRUE(d);
  d->Content()->Refresh();
  TPortableDeviceObject* big = d->Content()->GetObjectByPath(QStringLiteral("Internal storage\\Music\\big.bin"));
  ASSERT_TRUE(big);
  TFileData data;
  ASSERT_EQ(big->GetFileData(data, true), 0);
  EXPECT_EQ(data.FileName, QStringLiteral("big.bin"));
  EXPECT_EQ(data.FileAttr, faNormal);
  // Entry 3 of DeviceFiles has to stay big.bin; it gives both the expected size and the expected
  // bytes.
  EXPECT_EQ(data.FileSize, DeviceFiles()[3].second.size());
  EXPECT_TRUE(data.TimeStamps.Valid);
  ASSERT_TRUE(data.StreamData.FileStream);
  EXPECT_GT(data.StreamData.BufferSize, 0u);
  EXPECT_EQ(data.StreamData.FileStream->readAll(), DeviceFiles()[3].second);

  TPortableDeviceObject* folder = d->Content()->GetObjectByPath(QStringLiteral("Internal storage\\Music"));
  // data still holds the stream of big.bin, so this also shows that the call for a folder clears
  // what an earlier one left.
  ASSERT_EQ(folder->GetFileData(data, true), 0);
  EXPECT_EQ(data.FileAttr, faDirectory);
  EXPECT_FALSE(data.StreamData.FileStream);
}

// A device that refuses to list the children of one folder.
class TRefusingSource : public TDeviceSource {
public:
  // Takes over the wrapped source; refused is an object id, not a path as used in lookups.
  TRefusingSource(std::unique_ptr<TDeviceSource> inner, QString refused) : FInner(std::move(inner)), FRefused(refused) {}
  QList<TDeviceEntry> ListDevices() override { return FInner->ListDevices(); }
  // Wraps the connection of the inner source in one that differs in EnumObjects alone.
  std::unique_ptr<TDeviceConnection> Open(const QString& id, QString& error) override
  {
    struct TConn : TDeviceConnection {
      std::unique_ptr<TDeviceConnection> In;
      QString Refused;
      TDeviceProps DeviceProps() override { return In->DeviceProps(); }
      // The id is compared exactly. For the refused one the error code is returned and the list c
      // is not touched.
      int EnumObjects(const QString& p, QStringList& c) override { return p == Refused ? EIO : In->EnumObjects(p, c); }
      bool ReadProps(const QString& id, TObjectProps& props) override { return In->ReadProps(id, props); }
      int OpenContent(const QString& id, std::shared_ptr<QIODevice>& s, quint32& b) override
      {
        return In->OpenContent(id, s, b);
      }
    };
    auto c = std::make_unique<TConn>();
    c->In = FInner->Open(id, error);
    c->Refused = FRefused;
    // Without an inner connection the wrapper would call through a null pointer, so a failed Open
    // is handed on as null.
    return c->In ? std::move(c) : nullptr;
  }

private:
  std::unique_ptr<TDeviceSource> FInner;
  QString FRefused;
};

TEST(DeviceLayerTest, FolderWhoseChildrenCannotBeListedStaysWithoutChildren)
{
  TTempDir dir;
  TPortableDeviceManager m(
      std::make_unique<TRefusingSource>(FolderSource(MakeDevice(dir)), QStringLiteral("Internal storage/Docs")));
  TPortableDevice* d = OpenTestDevice(m);
  ASSERT_TRUE(d);
  // One folder that cannot be listed makes the whole result false, yet the tree stays usable and
  // Docs itself is in it.
  EXPECT_FALSE(d->Content()->Refresh());
  // ASSERT, since the next lines read entry 0.
  ASSERT_EQ(d->Content()->ErrorObjects().size(), 1);
  EXPECT_EQ(d->Content()->ErrorObjects()[0].ObjectID, QStringLiteral("Internal storage/Docs"));
  EXPECT_EQ(d->Content()->ErrorObjects().GetErrorCode(0), EIO);
  EXPECT_EQ(d->Content()->GetObjectByPath(QStringLiteral("Internal storage\\Docs"))->ChildCount(), 0);
  // The rest of the tree is complete.
  EXPECT_TRUE(d->Content()->GetObjectByPath(QStringLiteral("SD card\\Pictures")));
  EXPECT_TRUE(d->Content()->GetObjectByPath(QStringLiteral("Internal storage\\Music")));
}

TEST(DeviceLayerTest, NamesAreCleanedBeforeTheyBecomeFileNames)
{
  // A slash, a backslash and a tab each become _, while : and ? are kept. The names . and .. stand
  // for folders and come out empty, so a caller has to be ready for an empty name.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"plain.txt", "plain.txt"}, {"a/b", "a_b"},     {"a\\b", "a_b"}, {"tab\tx", "tab_x"},
               {"what:is?.txt", "what:is?.txt"}, {".", ""}, {"..", ""},       {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(SafeObjectFileName(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
  // A null character would end the const char* of the table, so it is tested on its own.
  EXPECT_EQ(SafeObjectFileName(QString(QChar(0)) + u'x'), QStringLiteral("_x"));
}

TEST(DeviceLayerTest, AddNameExtensionFollowsTheFormat)
{
  TTempDir dir;
  // The first folder below dev acts as a storage, so object paths start with Store.
  dir.Write("dev/Store/photo.jpg", "x");
  dir.Write("dev/Store/run.exe", "x");
  TPortableDeviceManager m(FolderSource(dir.File("dev")));
  TPortableDevice* d = OpenTestDevice(m);
  d->Content()->Refresh();
  TPortableDeviceObject* photo = d->Content()->GetObjectByPath(QStringLiteral("Store\\photo.jpg"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->AddNameExtension(QStringLiteral("IMG")), QStringLiteral("IMG.jpg"));
  // An extension already there is kept, even png on a JPEG object.
  EXPECT_EQ(photo->AddNameExtension(QStringLiteral("IMG.png")), QStringLiteral("IMG.png"));
  TPortableDeviceObject* exe = d->Content()->GetObjectByPath(QStringLiteral("Store\\run.exe"));
  // Nothing is added although the object is named run.exe: the extension does not come from the
  // object's own name.
  EXPECT_EQ(exe->AddNameExtension(QStringLiteral("run")), QStringLiteral("run"));
}

}  // namespace
