// MTP devices through libmtp. A device is opened uncached, so the object
// tree is read folder by folder as the content walk asks for it. Object
// IDs: "s<storage>" for a storage, "o<storage>:<item>" for the rest.
// Content is read in blocks with the partial-object request where the
// device offers it; otherwise the object is first fetched into a private
// staging file (mode 0600 in a folder of mode 0700), which is read and
// removed when the stream is closed.

#include "programs/gantry/DeviceSources.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <libmtp.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace gantry {

namespace {

QString TakeText(char* text)
{
  const QString s = text ? QString::fromUtf8(text) : QString();
  std::free(text);
  return s;
}

TContentType ContentTypeOf(LIBMTP_filetype_t t, const QString& name)
{
  if (t == LIBMTP_FILETYPE_FOLDER)
    return TContentType::ctFolder;
  if (LIBMTP_FILETYPE_IS_IMAGE(t))
    return TContentType::ctImage;
  if (LIBMTP_FILETYPE_IS_AUDIO(t))
    return TContentType::ctAudio;
  if (LIBMTP_FILETYPE_IS_VIDEO(t))
    return TContentType::ctVideo;
  return ContentTypeForName(name);
}

// Reads a file object in blocks; the device is reached only from the
// reading thread while the window's thread waits.
class TMtpPartialStream : public QIODevice {
public:
  TMtpPartialStream(LIBMTP_mtpdevice_t* device, quint32 id, qint64 size) : FDevice(device), FId(id), FSize(size) {}
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* data, qint64 maxSize) override
  {
    if (FPos >= FSize || maxSize <= 0)
      return 0;
    unsigned char* buffer = nullptr;
    unsigned int got = 0;
    const quint32 want = quint32(qMin<qint64>(maxSize, qMin<qint64>(FSize - FPos, 1 << 20)));
    if (LIBMTP_GetPartialObject(FDevice, FId, quint64(FPos), want, &buffer, &got) != 0) {
      std::free(buffer);
      LIBMTP_Clear_Errorstack(FDevice);
      setErrorString(QStringLiteral("The device refused to deliver the data"));
      return -1;
    }
    const qint64 n = qMin<qint64>(got, maxSize);
    if (n > 0)
      memcpy(data, buffer, size_t(n));
    std::free(buffer);
    FPos += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  LIBMTP_mtpdevice_t* FDevice;
  quint32 FId;
  qint64 FSize;
  qint64 FPos = 0;
};

// A staging file that lives as long as its stream.
class TStagedStream : public QTemporaryFile {
public:
  explicit TStagedStream(std::shared_ptr<QTemporaryDir> dir) : QTemporaryFile(dir->filePath(QStringLiteral("obj-XXXXXX"))), FDir(std::move(dir)) {}

private:
  std::shared_ptr<QTemporaryDir> FDir;
};

class TMtpConnection : public TDeviceConnection {
public:
  explicit TMtpConnection(LIBMTP_mtpdevice_t* device) : FDevice(device)
  {
    LIBMTP_Get_Storage(FDevice, LIBMTP_STORAGE_SORTBY_NOTSORTED);
  }
  ~TMtpConnection() override { LIBMTP_Release_Device(FDevice); }

  TDeviceProps DeviceProps() override
  {
    TDeviceProps p;
    p.Manufacturer = TakeText(LIBMTP_Get_Manufacturername(FDevice));
    p.Model = TakeText(LIBMTP_Get_Modelname(FDevice));
    p.Description = p.Model;
    p.Firmware = TakeText(LIBMTP_Get_Deviceversion(FDevice));
    p.SerialNumber = TakeText(LIBMTP_Get_Serialnumber(FDevice));
    p.Protocol = QStringLiteral("MTP");
    uint8_t maxLevel = 0, level = 0;
    if (LIBMTP_Get_Batterylevel(FDevice, &maxLevel, &level) == 0 && maxLevel > 0) {
      p.PowerSource = 0;
      p.PowerLevel = quint32(level) * 100 / maxLevel;
    } else {
      p.PowerSource = 1;
      LIBMTP_Clear_Errorstack(FDevice);
    }
    return p;
  }

  int EnumObjects(const QString& parentID, QStringList& children) override
  {
    children.clear();
    if (parentID == u"DEVICE") {
      for (LIBMTP_devicestorage_t* s = FDevice->storage; s; s = s->next) {
        const QString id = QStringLiteral("s%1").arg(s->id);
        TObjectProps p;
        p.Name = QString::fromUtf8(s->StorageDescription ? s->StorageDescription : "");
        if (p.Name.isEmpty())
          p.Name = QString::fromUtf8(s->VolumeIdentifier ? s->VolumeIdentifier : "");
        p.ParentID = QStringLiteral("DEVICE");
        p.ContentType = TContentType::ctFunctionalObject;
        FProps.insert(id, p);
        children << id;
      }
      return 0;
    }
    quint32 storage = 0, item = LIBMTP_FILES_AND_FOLDERS_ROOT;
    if (!Split(parentID, storage, item))
      return ENOENT;
    if (item != LIBMTP_FILES_AND_FOLDERS_ROOT) {
      const auto it = FProps.constFind(parentID);
      if (it != FProps.constEnd() && it->ContentType != TContentType::ctFolder)
        return 0;  // a file has no children
    }
    LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(FDevice, storage, item);
    if (!files && LIBMTP_Get_Errorstack(FDevice)) {
      LIBMTP_Clear_Errorstack(FDevice);
      return EIO;
    }
    while (files) {
      LIBMTP_file_t* f = files;
      files = files->next;
      const QString id = QStringLiteral("o%1:%2").arg(f->storage_id).arg(f->item_id);
      TObjectProps p;
      p.Name = QString::fromUtf8(f->filename ? f->filename : "");
      p.ParentID = parentID;
      p.ContentType = ContentTypeOf(f->filetype, p.Name);
      if (f->filetype != LIBMTP_FILETYPE_FOLDER) {
        p.OriginalName = p.Name;
        p.Size = qint64(f->filesize);
        p.FormatCode = FormatCodeForName(p.Name);
      } else {
        p.FormatCode = 0x3001;
      }
      if (f->modificationdate > 0)
        p.Modified = QDateTime::fromSecsSinceEpoch(qint64(f->modificationdate));
      FProps.insert(id, p);
      children << id;
      LIBMTP_destroy_file_t(f);
    }
    return 0;
  }

  bool ReadProps(const QString& objectID, TObjectProps& props) override
  {
    if (objectID == u"DEVICE") {
      props = TObjectProps();
      props.Name = TakeText(LIBMTP_Get_Friendlyname(FDevice));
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
    bufferSize = 65536;
    if (LIBMTP_Check_Capability(FDevice, LIBMTP_DEVICECAP_GetPartialObject)) {
      auto s = std::make_shared<TMtpPartialStream>(FDevice, item, it->Size);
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
    if (LIBMTP_Get_File_To_File_Descriptor(FDevice, item, file->handle(), nullptr, nullptr) != 0) {
      LIBMTP_Clear_Errorstack(FDevice);
      return EIO;
    }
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
      item = LIBMTP_FILES_AND_FOLDERS_ROOT;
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

  LIBMTP_mtpdevice_t* FDevice;
  QHash<QString, TObjectProps> FProps;
  std::shared_ptr<QTemporaryDir> FStaging;
};

class TMtpDeviceSource : public TDeviceSource {
public:
  TMtpDeviceSource()
  {
    static std::once_flag once;
    std::call_once(once, [] { LIBMTP_Init(); });
  }

  QList<TDeviceEntry> ListDevices() override
  {
    QList<TDeviceEntry> list;
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE || !raw)
      return list;
    for (int i = 0; i < count; ++i) {
      TDeviceEntry e;
      e.DeviceID = QStringLiteral("%1:%2").arg(raw[i].bus_location).arg(raw[i].devnum);
      // The name needs the device opened; the vendor's names stand in when it will not say.
      if (LIBMTP_mtpdevice_t* d = LIBMTP_Open_Raw_Device_Uncached(&raw[i])) {
        e.FriendlyName = TakeText(LIBMTP_Get_Friendlyname(d));
        if (e.FriendlyName.isEmpty())
          e.FriendlyName = TakeText(LIBMTP_Get_Modelname(d));
        LIBMTP_Release_Device(d);
      }
      e.NameKnown = !e.FriendlyName.isEmpty();
      list.append(e);
    }
    std::free(raw);
    return list;
  }

  std::unique_ptr<TDeviceConnection> Open(const QString& deviceID, QString& error) override
  {
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE || !raw) {
      error = QStringLiteral("No MTP device is attached");
      return nullptr;
    }
    std::unique_ptr<TDeviceConnection> result;
    for (int i = 0; i < count && !result; ++i) {
      if (QStringLiteral("%1:%2").arg(raw[i].bus_location).arg(raw[i].devnum) != deviceID)
        continue;
      if (LIBMTP_mtpdevice_t* d = LIBMTP_Open_Raw_Device_Uncached(&raw[i]))
        result = std::make_unique<TMtpConnection>(d);
    }
    std::free(raw);
    if (!result)
      error = QStringLiteral("The MTP device could not be opened");
    return result;
  }
};

}  // namespace

std::unique_ptr<TDeviceSource> CreateMtpDeviceSource()
{
  return std::make_unique<TMtpDeviceSource>();
}

}  // namespace gantry
