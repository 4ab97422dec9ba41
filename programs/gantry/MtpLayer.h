#pragma once
// The calls into libmtp that the MTP device source makes, as an interface:
// the library's own layer (CreateLibMtpLayer) and, in the tests, a
// recorded device tree served through the same calls, so that the
// source's selection, naming and error paths run without a device.
//
// A session is used by one thread at a time, as a device connection is
// (DeviceSources.h).

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace gantry {

// A device on the bus as detection sees it, before it is opened.
struct TMtpRawDevice {
  quint32 Bus = 0;
  quint32 DevNum = 0;
  quint16 VendorId = 0;
  quint16 ProductId = 0;
  QString Vendor;   // the library's name of the maker, empty when unknown
  QString Product;  // ... and of the model
};

struct TMtpStorage {
  quint32 Id = 0;
  QString Description;
  QString VolumeId;
};

enum class TMtpKind { Folder, Image, Audio, Video, Other };

struct TMtpFile {
  quint32 ItemId = 0;
  quint32 StorageId = 0;
  QString Name;
  TMtpKind Kind = TMtpKind::Other;
  quint64 Size = 0;
  qint64 Modified = 0;  // seconds since 1970; 0 unknown
};

class TMtpSession {
public:
  virtual ~TMtpSession() = default;
  virtual QString FriendlyName() = 0;
  virtual QString Manufacturer() = 0;
  virtual QString Model() = 0;
  virtual QString Version() = 0;
  virtual QString SerialNumber() = 0;
  // False when the device tells no battery level.
  virtual bool Battery(int& max, int& level) = 0;
  virtual QList<TMtpStorage> Storages() = 0;
  // The files and folders in folder parent (RootFolder for the top) of a
  // storage; false when the device refused to list them.
  virtual bool ListFolder(quint32 storage, quint32 parent, QList<TMtpFile>& files) = 0;
  // Whether the device delivers parts of an object.
  virtual bool CanReadPartial() = 0;
  // Up to size bytes of item from offset; false when the device refused.
  virtual bool ReadPartial(quint32 item, quint64 offset, quint32 size, QByteArray& data) = 0;
  // The whole object into the open file fd; false when the device refused.
  virtual bool ReadToFile(quint32 item, int fd) = 0;
};

class TMtpLayer {
public:
  static constexpr quint32 RootFolder = 0xFFFFFFFF;

  virtual ~TMtpLayer() = default;
  // The MTP devices attached now (none when detection fails).
  virtual QList<TMtpRawDevice> Detect() = 0;
  // Whether another program holds the device (the desktop's own MTP
  // service): opening it would fail or take it away from that program.
  virtual bool HeldByOtherProgram(const TMtpRawDevice& device) = 0;
  // nullptr when the device does not open.
  virtual std::unique_ptr<TMtpSession> Open(const TMtpRawDevice& device) = 0;
};

std::unique_ptr<TMtpLayer> CreateLibMtpLayer();

}  // namespace gantry
