/*
 * Turns a JSON record into devices that the MTP layer's interfaces can serve. LoadRecordedMtp
 * builds one TRecordedMtp, and the layer and the sessions it opens share it with the test. A
 * session keeps only the index of its device and looks the data up at each call, so a test may
 * change a device after loading and the session answers accordingly. The layer finds a device by
 * bus and device number, and the counters rise before a refusal, so refused requests count too.
 */
#pragma once
// A recorded set of MTP devices served through the MTP layer's calls, so
// the MTP device source runs in the tests as it does over libmtp. The
// record (data/mtp-devices.json) holds each device as detection sees it
// ("held": another program has it; "opens": false, it will not open), its
// answers once open and its storages' trees. A file's content is "text" or
// "pattern": [size, seed]; "listFails" and "readFails" make the device
// refuse to list a folder or deliver a file. The layer counts what it was
// asked, for the tests to check.

#include "programs/gantry/MtpLayer.h"
#include "tests/programs/gantry/GantryTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace gantrytest {

// Children holds item ids, not nodes: each is looked up in the device's Nodes.
struct TRecordedNode {
  gantry::TMtpFile File;
  QByteArray Content;
  bool ListFails = false;
  bool ReadFails = false;
  QList<quint32> Children;
};

struct TRecordedDevice {
  gantry::TMtpRawDevice Raw;
  QJsonObject Record;
  bool Held = false;
  bool Opens = true;
  bool Partial = true;
  QList<gantry::TMtpStorage> Storages;
  // Top-level item ids by storage id; deeper items are reached through their parent's Children.
  QHash<quint32, QList<quint32>> StorageRoots;
  // All items of the device in one flat table, whatever their storage or depth, so a lookup needs
  // the item id alone.
  QHash<quint32, TRecordedNode> Nodes;
};

// What the layer was asked; shared with the test.
struct TRecordedMtp {
  QList<TRecordedDevice> Devices;
  QHash<quint32, int> Opens;         // device number -> sessions opened
  QList<quint32> PartialSizes;       // the sizes of every partial read asked
  int WholeReads = 0;                // objects fetched whole
};

// "pattern" wins over "text". An object with neither, such as a folder, gets empty content and so
// a size of 0.
inline QByteArray RecordedContent(const QJsonObject& o)
{
  if (o.contains("pattern")) {
    const QJsonArray p = o["pattern"].toArray();
    return Pattern(p[0].toInt(), p[1].toInt());
  }
  return o["text"].toString().toUtf8();
}

// The presence of "children" makes a folder, even with an empty list or another "kind" beside it.
// An absent or unlisted kind becomes Other.
inline gantry::TMtpKind RecordedKind(const QJsonObject& o)
{
  const QString k = o["kind"].toString();
  if (o.contains("children"))
    return gantry::TMtpKind::Folder;
  if (k == "image")
    return gantry::TMtpKind::Image;
  if (k == "audio")
    return gantry::TMtpKind::Audio;
  if (k == "video")
    return gantry::TMtpKind::Video;
  return gantry::TMtpKind::Other;
}

// Numbers the items depth first: an item takes its id before its children do. From 100, a folder
// with two files gets 100, the files 101 and 102, and the folder's next sibling 103. The counter
// is passed by reference so that ids stay unique across branches and storages.
inline QList<quint32> AddRecordedNodes(TRecordedDevice& d, quint32 storage, const QJsonArray& list, quint32& next)
{
  QList<quint32> ids;
  for (const QJsonValue& v : list) {
    const QJsonObject o = v.toObject();
    TRecordedNode n;
    n.File.ItemId = next++;
    n.File.StorageId = storage;
    n.File.Name = o["name"].toString();
    n.File.Kind = RecordedKind(o);
    n.Content = RecordedContent(o);
    // The size comes from the content, so what a device announces and what it delivers agree.
    n.File.Size = quint64(n.Content.size());
    if (o.contains("modified"))
      n.File.Modified = QDateTime::fromString(o["modified"].toString(), Qt::ISODate).toSecsSinceEpoch();
    n.ListFails = o["listFails"].toBool();
    n.ReadFails = o["readFails"].toBool();
    // The call inserts the descendants into d.Nodes first. This node is still a local value then,
    // so a table that grows meanwhile cannot move it.
    if (n.File.Kind == gantry::TMtpKind::Folder)
      n.Children = AddRecordedNodes(d, storage, o["children"].toArray(), next);
    ids << n.File.ItemId;
    d.Nodes.insert(n.File.ItemId, n);
  }
  return ids;
}

// Each call builds a record of its own with counters at zero, so one test's changes and counts do
// not reach another.
inline std::shared_ptr<TRecordedMtp> LoadRecordedMtp(const QString& file = QStringLiteral(TN_TEST_DATA "/mtp-devices.json"))
{
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
  auto r = std::make_shared<TRecordedMtp>();
  for (const QJsonValue& v : root["devices"].toArray()) {
    const QJsonObject o = v.toObject();
    TRecordedDevice d;
    d.Record = o;
    d.Raw = {quint32(o["bus"].toInt()),         quint32(o["devnum"].toInt()), quint16(o["vendorId"].toInt()),
             quint16(o["productId"].toInt()),   o["vendor"].toString(),       o["product"].toString()};
    d.Held = o["held"].toBool();
    // Absent "opens" and "partial" mean true and absent "held" means false, so a record states
    // just the exceptions.
    d.Opens = o["opens"].toBool(true);
    d.Partial = o["partial"].toBool(true);
    // Starts anew for each device: item ids are unique within one device, not across the set.
    quint32 next = 100;
    for (const QJsonValue& sv : o["storages"].toArray()) {
      const QJsonObject s = sv.toObject();
      // Read as a 64-bit number, because toInt() gives 0 for an id above the range of int.
      const quint32 id = quint32(s["id"].toInteger());
      d.Storages.append({id, s["description"].toString(), s["volume"].toString()});
      d.StorageRoots.insert(id, AddRecordedNodes(d, id, s["tree"].toArray(), next));
    }
    r->Devices.append(d);
  }
  return r;
}

// Holds the shared record itself, so a session stays usable after the layer that opened it is
// gone.
class TRecordedSession : public gantry::TMtpSession {
public:
  TRecordedSession(std::shared_ptr<TRecordedMtp> record, int index) : FRecord(std::move(record)), FIndex(index) {}

  QString FriendlyName() override { return Rec()["friendlyName"].toString(); }
  QString Manufacturer() override { return Rec()["manufacturer"].toString(); }
  QString Model() override { return Rec()["model"].toString(); }
  QString Version() override { return Rec()["version"].toString(); }
  QString SerialNumber() override { return Rec()["serial"].toString(); }
  // Needs exactly two numbers, maximum first. Otherwise it returns false and leaves both arguments
  // as they were.
  bool Battery(int& max, int& level) override
  {
    const QJsonArray b = Rec()["battery"].toArray();
    if (b.size() != 2)
      return false;
    max = b[0].toInt();
    level = b[1].toInt();
    return true;
  }
  QList<gantry::TMtpStorage> Storages() override { return Dev().Storages; }
  // RootFolder selects the storage's top level; for any other parent the storage number is not
  // looked at. An unknown storage gives an empty list and true, an unknown parent false.
  bool ListFolder(quint32 storage, quint32 parent, QList<gantry::TMtpFile>& files) override
  {
    files.clear();
    QList<quint32> ids;
    if (parent == gantry::TMtpLayer::RootFolder) {
      ids = Dev().StorageRoots.value(storage);
    } else {
      const auto it = Dev().Nodes.constFind(parent);
      if (it == Dev().Nodes.constEnd() || it->ListFails)
        return false;
      ids = it->Children;
    }
    for (quint32 id : ids)
      files << Dev().Nodes[id].File;
    return true;
  }
  bool CanReadPartial() override { return Dev().Partial; }
  bool ReadPartial(quint32 item, quint64 offset, quint32 size, QByteArray& data) override
  {
    FRecord->PartialSizes << size;
    const auto it = Dev().Nodes.constFind(item);
    if (it == Dev().Nodes.constEnd() || it->ReadFails)
      return false;
    // A read across the end gives what is left and still succeeds: 10 bytes read at offset 8 with
    // size 4 give 2.
    data = it->Content.mid(qsizetype(offset), qsizetype(size));
    return true;
  }
  bool ReadToFile(quint32 item, int fd) override
  {
    ++FRecord->WholeReads;
    const auto it = Dev().Nodes.constFind(item);
    if (it == Dev().Nodes.constEnd() || it->ReadFails)
      return false;
    // Succeeds only if a single write takes the whole content.
    return ::write(fd, it->Content.constData(), size_t(it->Content.size())) == it->Content.size();
  }

private:
  TRecordedDevice& Dev() { return FRecord->Devices[FIndex]; }
  const QJsonObject& Rec() { return Dev().Record; }
  std::shared_ptr<TRecordedMtp> FRecord;
  int FIndex;
};

class TRecordedMtpLayer : public gantry::TMtpLayer {
public:
  explicit TRecordedMtpLayer(std::shared_ptr<TRecordedMtp> record) : FRecord(std::move(record)) {}

  QList<gantry::TMtpRawDevice> Detect() override
  {
    QList<gantry::TMtpRawDevice> list;
    for (const TRecordedDevice& d : FRecord->Devices)
      list << d.Raw;
    return list;
  }
  bool HeldByOtherProgram(const gantry::TMtpRawDevice& device) override { return At(device) >= 0 && FRecord->Devices[At(device)].Held; }
  std::unique_ptr<gantry::TMtpSession> Open(const gantry::TMtpRawDevice& device) override
  {
    const int i = At(device);
    if (i < 0)
      return nullptr;
    // Counted before the refusal below, so a vain attempt at a known device shows up in Opens as
    // well.
    ++FRecord->Opens[device.DevNum];
    // A held device does not open: the other program has claimed it.
    if (!FRecord->Devices[i].Opens || FRecord->Devices[i].Held)
      return nullptr;
    return std::make_unique<TRecordedSession>(FRecord, i);
  }

private:
  // Compares both numbers, because a device number is unique only within its bus. Returns -1 for a
  // device outside the record.
  int At(const gantry::TMtpRawDevice& device) const
  {
    for (int i = 0; i < FRecord->Devices.size(); ++i) {
      if (FRecord->Devices[i].Raw.Bus == device.Bus && FRecord->Devices[i].Raw.DevNum == device.DevNum)
        return i;
    }
    return -1;
  }
  std::shared_ptr<TRecordedMtp> FRecord;
};

}  // namespace gantrytest
