// MTP devices through the MTP layer. The object tree is read folder by
// folder as the content walk asks for it. Object IDs: "s<storage>" for a
// storage, "o<storage>:<item>" for the rest; device IDs "<bus>:<devnum>".
// Content is read in large blocks with the partial-object request where the
// device offers it; otherwise the object is first fetched into a private
// staging file (mode 0600 in a folder of mode 0700), which is read and
// removed when the stream is closed.

#include "programs/gantry/DeviceSources.h"
#include "programs/gantry/MtpLayer.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>

namespace gantry {

namespace {

// Large blocks: every request is a round trip over USB.
constexpr quint32 BlockSize = 1 << 20;

TContentType ContentTypeOf(TMtpKind kind, const QString& name)
{
  switch (kind) {
  case TMtpKind::Folder:
    return TContentType::ctFolder;
  case TMtpKind::Image:
    return TContentType::ctImage;
  case TMtpKind::Audio:
    return TContentType::ctAudio;
  case TMtpKind::Video:
    return TContentType::ctVideo;
  case TMtpKind::Other:
    break;
  }
  return ContentTypeForName(name);
}

QString DeviceIdOf(const TMtpRawDevice& d)
{
  return QStringLiteral("%1:%2").arg(d.Bus).arg(d.DevNum);
}

// Bus place and USB identity: a device plugged into the same place again
// gets a new device number, so a cached name never goes to another device.
QString NameKeyOf(const TMtpRawDevice& d)
{
  return QStringLiteral("%1:%2:%3:%4").arg(d.Bus).arg(d.DevNum).arg(d.VendorId).arg(d.ProductId);
}

// The devices a source has open now, shared with its connections, which
// leave it when they close.
struct TOpenDevices {
  QMutex Lock;
  QSet<QString> Keys;
};

// Reads a file object in blocks.
class TMtpPartialStream : public QIODevice {
public:
  TMtpPartialStream(TMtpSession* session, quint32 id, qint64 size) : FSession(session), FId(id), FSize(size) {}
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* data, qint64 maxSize) override
  {
    if (FPos >= FSize || maxSize <= 0)
      return 0;
    const quint32 want = quint32(qMin<qint64>(maxSize, qMin<qint64>(FSize - FPos, BlockSize)));
    QByteArray block;
    if (!FSession->ReadPartial(FId, quint64(FPos), want, block)) {
      setErrorString(QStringLiteral("The device refused to deliver the data"));
      return -1;
    }
    if (block.isEmpty()) {
      // A device that answers nothing before the end would be asked forever.
      setErrorString(QStringLiteral("The device delivered less data than the file's size"));
      return -1;
    }
    const qint64 n = qMin<qint64>(block.size(), maxSize);
    memcpy(data, block.constData(), size_t(n));
    FPos += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  TMtpSession* FSession;
  quint32 FId;
  qint64 FSize;
  qint64 FPos = 0;
};

// A staging file that lives as long as its stream.
class TStagedStream : public QTemporaryFile {
public:
  explicit TStagedStream(std::shared_ptr<QTemporaryDir> dir)
      : QTemporaryFile(dir->filePath(QStringLiteral("obj-XXXXXX"))), FDir(std::move(dir))
  {
  }

private:
  std::shared_ptr<QTemporaryDir> FDir;
};

class TMtpConnection : public TDeviceConnection {
public:
  TMtpConnection(std::unique_ptr<TMtpSession> session, std::shared_ptr<TOpenDevices> open, QString key)
      : FSession(std::move(session)), FOpen(std::move(open)), FKey(std::move(key))
  {
  }
  ~TMtpConnection() override
  {
    FSession.reset();
    QMutexLocker lock(&FOpen->Lock);
    FOpen->Keys.remove(FKey);
  }

  TDeviceProps DeviceProps() override
  {
    TDeviceProps p;
    p.Manufacturer = FSession->Manufacturer();
    p.Model = FSession->Model();
    p.Description = p.Model;
    p.Firmware = FSession->Version();
    p.SerialNumber = FSession->SerialNumber();
    p.Protocol = QStringLiteral("MTP");
    int maxLevel = 0, level = 0;
    if (FSession->Battery(maxLevel, level) && maxLevel > 0) {
      p.PowerSource = 0;
      p.PowerLevel = quint32(level) * 100 / quint32(maxLevel);
    } else {
      p.PowerSource = 1;
    }
    return p;
  }

  int EnumObjects(const QString& parentID, QStringList& children) override
  {
    children.clear();
    if (parentID == u"DEVICE") {
      for (const TMtpStorage& s : FSession->Storages()) {
        const QString id = QStringLiteral("s%1").arg(s.Id);
        TObjectProps p;
        p.Name = s.Description.isEmpty() ? s.VolumeId : s.Description;
        p.ParentID = QStringLiteral("DEVICE");
        p.ContentType = TContentType::ctFunctionalObject;
        FProps.insert(id, p);
        children << id;
      }
      return 0;
    }
    quint32 storage = 0, item = TMtpLayer::RootFolder;
    if (!Split(parentID, storage, item))
      return ENOENT;
    if (item != TMtpLayer::RootFolder) {
      const auto it = FProps.constFind(parentID);
      if (it != FProps.constEnd() && it->ContentType != TContentType::ctFolder)
        return 0;  // a file has no children
    }
    QList<TMtpFile> files;
    if (!FSession->ListFolder(storage, item, files))
      return EIO;
    for (const TMtpFile& f : files) {
      const QString id = QStringLiteral("o%1:%2").arg(f.StorageId).arg(f.ItemId);
      TObjectProps p;
      p.Name = f.Name;
      p.ParentID = parentID;
      p.ContentType = ContentTypeOf(f.Kind, p.Name);
      if (f.Kind != TMtpKind::Folder) {
        p.OriginalName = p.Name;
        p.Size = qint64(f.Size);
        p.FormatCode = FormatCodeForName(p.Name);
      } else {
        p.FormatCode = 0x3001;
      }
      if (f.Modified > 0)
        p.Modified = QDateTime::fromSecsSinceEpoch(f.Modified);
      FProps.insert(id, p);
      children << id;
    }
    return 0;
  }

  bool ReadProps(const QString& objectID, TObjectProps& props) override
  {
    if (objectID == u"DEVICE") {
      props = TObjectProps();
      props.Name = FSession->FriendlyName();
      props.ContentType = TContentType::ctFunctionalObject;
      return true;
    }
    const auto it = FProps.constFind(objectID);
    if (it == FProps.constEnd())
      return false;
    props = *it;
    return true;
  }

  int OpenContent(const QString& objectID, std::shared_ptr<QIODevice>& stream, quint32& bufferSize) override
  {
    quint32 storage = 0, item = 0;
    const auto it = FProps.constFind(objectID);
    if (!objectID.startsWith(u'o') || !Split(objectID, storage, item) || it == FProps.constEnd())
      return ENOENT;
    bufferSize = BlockSize;
    if (FSession->CanReadPartial()) {
      auto s = std::make_shared<TMtpPartialStream>(FSession.get(), item, it->Size);
      s->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
      stream = s;
      return 0;
    }
    if (!FStaging) {
      FStaging = std::make_shared<QTemporaryDir>();  // mode 0700
      if (!FStaging->isValid()) {
        FStaging.reset();
        return EACCES;
      }
    }
    auto file = std::make_shared<TStagedStream>(FStaging);
    if (!file->open())  // mode 0600
      return EACCES;
    if (!FSession->ReadToFile(item, int(file->handle())))
      return EIO;
    file->seek(0);
    stream = file;
    return 0;
  }

private:
  static bool Split(const QString& id, quint32& storage, quint32& item)
  {
    bool ok = false;
    if (id.startsWith(u's')) {
      storage = id.mid(1).toUInt(&ok);
      item = TMtpLayer::RootFolder;
      return ok;
    }
    const qsizetype colon = id.indexOf(u':');
    if (!id.startsWith(u'o') || colon < 0)
      return false;
    storage = id.mid(1, colon - 1).toUInt(&ok);
    if (!ok)
      return false;
    item = id.mid(colon + 1).toUInt(&ok);
    return ok;
  }

  std::unique_ptr<TMtpSession> FSession;
  std::shared_ptr<TOpenDevices> FOpen;
  QString FKey;
  QHash<QString, TObjectProps> FProps;
  std::shared_ptr<QTemporaryDir> FStaging;
};

class TMtpDeviceSource : public TDeviceSource {
public:
  explicit TMtpDeviceSource(std::unique_ptr<TMtpLayer> layer) : FLayer(std::move(layer)) {}

  QList<TDeviceEntry> ListDevices() override
  {
    QList<TDeviceEntry> list;
    for (const TMtpRawDevice& d : FLayer->Detect()) {
      TDeviceEntry e;
      e.DeviceID = DeviceIdOf(d);
      const QString key = NameKeyOf(d);
      // A device open here or held by another program is not opened again
      // for its name: that would fail, or cut off whoever has it.
      bool busy = false;
      {
        QMutexLocker lock(&FOpen->Lock);
        busy = FOpen->Keys.contains(key);
      }
      auto known = FNames.constFind(key);
      if (known == FNames.constEnd() && !busy && !FLayer->HeldByOtherProgram(d)) {
        if (std::unique_ptr<TMtpSession> s = FLayer->Open(d)) {
          QString name = s->FriendlyName();
          if (name.isEmpty())
            name = s->Model();
          known = FNames.insert(key, name);
        }
      }
      e.FriendlyName = known != FNames.constEnd() ? *known : QString();
      if (e.FriendlyName.isEmpty())
        e.FriendlyName = QStringList({d.Vendor, d.Product}).join(u' ').trimmed();
      e.NameKnown = !e.FriendlyName.isEmpty();
      list.append(e);
    }
    return list;
  }

  std::unique_ptr<TDeviceConnection> Open(const QString& deviceID, QString& error) override
  {
    const QList<TMtpRawDevice> devices = FLayer->Detect();
    for (const TMtpRawDevice& d : devices) {
      if (DeviceIdOf(d) != deviceID)
        continue;
      const QString key = NameKeyOf(d);
      {
        QMutexLocker lock(&FOpen->Lock);
        if (FOpen->Keys.contains(key)) {
          error = QStringLiteral("The MTP device is already open in this program");
          return nullptr;
        }
      }
      if (FLayer->HeldByOtherProgram(d)) {
        error = QStringLiteral("The MTP device is in use by another program (close it there, or unmount it in "
                               "the file manager)");
        return nullptr;
      }
      std::unique_ptr<TMtpSession> s = FLayer->Open(d);
      if (!s) {
        error = QStringLiteral("The MTP device could not be opened");
        return nullptr;
      }
      QMutexLocker lock(&FOpen->Lock);
      FOpen->Keys.insert(key);
      return std::make_unique<TMtpConnection>(std::move(s), FOpen, key);
    }
    error = devices.isEmpty() ? QStringLiteral("No MTP device is attached")
                              : QStringLiteral("The MTP device is no longer attached");
    return nullptr;
  }

private:
  std::unique_ptr<TMtpLayer> FLayer;
  std::shared_ptr<TOpenDevices> FOpen = std::make_shared<TOpenDevices>();
  QHash<QString, QString> FNames;
};

}  // namespace

std::unique_ptr<TDeviceSource> CreateMtpDeviceSource(std::unique_ptr<TMtpLayer> layer)
{
  if (!layer)
    layer = CreateLibMtpLayer();
  return std::make_unique<TMtpDeviceSource>(std::move(layer));
}

}  // namespace gantry
