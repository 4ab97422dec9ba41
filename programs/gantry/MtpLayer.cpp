// The MTP layer over libmtp. Devices are opened uncached, so a folder is
// listed only when the content walk asks for it.

#include "programs/gantry/MtpLayer.h"

#include "platform/UsbDevices.h"

#include <libmtp.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace gantry {

namespace {

// For strings libmtp hands over to its caller: the text is copied first and the C buffer freed
// after. A null gives an empty string, and free() accepts it.
QString TakeText(char* text)
{
  const QString s = text ? QString::fromUtf8(text) : QString();
  std::free(text);
  return s;
}

// For strings that stay part of a libmtp struct: copied but not freed, since the struct's owner
// releases them.
QString Text(const char* text)
{
  return text ? QString::fromUtf8(text) : QString();
}

// A type that passes none of the tests, a text document for example, ends as Other.
TMtpKind KindOf(LIBMTP_filetype_t t)
{
  if (t == LIBMTP_FILETYPE_FOLDER)
    return TMtpKind::Folder;
  if (LIBMTP_FILETYPE_IS_IMAGE(t))
    return TMtpKind::Image;
  if (LIBMTP_FILETYPE_IS_AUDIO(t))
    return TMtpKind::Audio;
  if (LIBMTP_FILETYPE_IS_VIDEO(t))
    return TMtpKind::Video;
  return TMtpKind::Other;
}

// Owns the opened device: the handle given to the constructor is released in the destructor, so
// nobody else may release it.
class TLibMtpSession : public TMtpSession {
public:
  explicit TLibMtpSession(LIBMTP_mtpdevice_t* device) : FDevice(device)
  {
    // Fills the storage list inside the device struct, which Storages() walks later without asking
    // the device again.
    LIBMTP_Get_Storage(FDevice, LIBMTP_STORAGE_SORTBY_NOTSORTED);
  }
  ~TLibMtpSession() override { LIBMTP_Release_Device(FDevice); }

  QString FriendlyName() override { return TakeText(LIBMTP_Get_Friendlyname(FDevice)); }
  QString Manufacturer() override { return TakeText(LIBMTP_Get_Manufacturername(FDevice)); }
  QString Model() override { return TakeText(LIBMTP_Get_Modelname(FDevice)); }
  QString Version() override { return TakeText(LIBMTP_Get_Deviceversion(FDevice)); }
  QString SerialNumber() override { return TakeText(LIBMTP_Get_Serialnumber(FDevice)); }

  // max and level keep their old values when the call fails. A maximum of 0 also counts as no
  // battery, though both are written by then.
  bool Battery(int& max, int& level) override
  {
    uint8_t m = 0, l = 0;
    if (LIBMTP_Get_Batterylevel(FDevice, &m, &l) != 0) {
      // Errors stay on the device's stack until cleared, and ListFolder() takes a non-empty stack
      // as its sign of failure, so a failed call must not leave its own behind.
      LIBMTP_Clear_Errorstack(FDevice);
      return false;
    }
    max = m;
    level = l;
    return m > 0;
  }

  QList<TMtpStorage> Storages() override
  {
    QList<TMtpStorage> list;
    for (LIBMTP_devicestorage_t* s = FDevice->storage; s; s = s->next)
      list.append({s->id, Text(s->StorageDescription), Text(s->VolumeIdentifier)});
    return list;
  }

  bool ListFolder(quint32 storage, quint32 parent, QList<TMtpFile>& files) override
  {
    files.clear();
    LIBMTP_file_t* list = LIBMTP_Get_Files_And_Folders(FDevice, storage, parent);
    // A null list means either an empty folder or a failure; only the error stack tells them
    // apart. An empty folder returns true with no files.
    if (!list && LIBMTP_Get_Errorstack(FDevice)) {
      LIBMTP_Clear_Errorstack(FDevice);
      return false;
    }
    while (list) {
      LIBMTP_file_t* f = list;
      // The next link is read before the entry is destroyed, as it lives inside that entry.
      list = list->next;
      files.append({f->item_id, f->storage_id, Text(f->filename), KindOf(f->filetype), f->filesize,
                    qint64(f->modificationdate)});
      LIBMTP_destroy_file_t(f);
    }
    return true;
  }

  bool CanReadPartial() override { return LIBMTP_Check_Capability(FDevice, LIBMTP_DEVICECAP_GetPartialObject); }

  // The device may deliver fewer bytes than asked, so the size of data, not the size argument,
  // tells how far the read got. On failure data is left as it was.
  bool ReadPartial(quint32 item, quint64 offset, quint32 size, QByteArray& data) override
  {
    unsigned char* buffer = nullptr;
    unsigned int got = 0;
    if (LIBMTP_GetPartialObject(FDevice, item, offset, size, &buffer, &got) != 0) {
      std::free(buffer);
      LIBMTP_Clear_Errorstack(FDevice);
      return false;
    }
    // QByteArray makes its own copy here, which lets the library's buffer be freed right after.
    data = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(got));
    std::free(buffer);
    return true;
  }

  // Without a progress callback the transfer cannot be cancelled from here. A failure may leave
  // part of the object in fd, which the caller still owns.
  bool ReadToFile(quint32 item, int fd) override
  {
    if (LIBMTP_Get_File_To_File_Descriptor(FDevice, item, fd, nullptr, nullptr) == 0)
      return true;
    LIBMTP_Clear_Errorstack(FDevice);
    return false;
  }

private:
  LIBMTP_mtpdevice_t* FDevice;
};

class TLibMtpLayer : public TMtpLayer {
public:
  TLibMtpLayer()
  {
    // The library is initialised once per process, however many layers are created.
    static std::once_flag once;
    std::call_once(once, [] { LIBMTP_Init(); });
  }

  QList<TMtpRawDevice> Detect() override
  {
    QList<TMtpRawDevice> list;
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    // An empty bus is reported by libmtp as an error code too, so it gives the same empty list as
    // a failed detection.
    if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE || !raw)
      return list;
    for (int i = 0; i < count; ++i) {
      const LIBMTP_device_entry_t& e = raw[i].device_entry;
      list.append({raw[i].bus_location, raw[i].devnum, e.vendor_id, e.product_id, Text(e.vendor), Text(e.product)});
    }
    std::free(raw);
    return list;
  }

  bool HeldByOtherProgram(const TMtpRawDevice& device) override
  {
    return UsbDeviceHeldByProgram(device.Bus, device.DevNum);
  }

  // A device that was plugged in again usually has a new device number, so an entry from an older
  // Detect() matches nothing and gives nullptr.
  std::unique_ptr<TMtpSession> Open(const TMtpRawDevice& device) override
  {
    // The library opens what it detected: the device is found again by its place on the bus.
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE || !raw)
      return nullptr;
    std::unique_ptr<TMtpSession> session;
    for (int i = 0; i < count && !session; ++i) {
      if (raw[i].bus_location != device.Bus || raw[i].devnum != device.DevNum)
        continue;
      if (LIBMTP_mtpdevice_t* d = LIBMTP_Open_Raw_Device_Uncached(&raw[i]))
        session = std::make_unique<TLibMtpSession>(d);
    }
    std::free(raw);
    return session;
  }
};

}  // namespace

std::unique_ptr<TMtpLayer> CreateLibMtpLayer()
{
  return std::make_unique<TLibMtpLayer>();
}

}  // namespace gantry
