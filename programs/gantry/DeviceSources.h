#pragma once
// Where portable devices come from: a source lists the devices attached now
// and opens one as a connection, which answers the device's object tree,
// each object's properties and the content of a file object as a read-only
// stream. Two sources exist: MTP devices through the MTP layer over libmtp
// (programs/gantry/MtpLayer.h), and folder devices
// (a mounted camera, a gio mount, a tree made by a test), each a folder whose
// subfolders are the device's storages.
//
// A connection is used by one thread at a time (the window reads a tree on
// a thread of its own while it waits); a content stream is read by one copy
// worker at a time while its caller waits.

#include "programs/gantry/MtpLayer.h"

#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace gantry {

// The ordinals are those of the device layer's content types.
enum class TContentType {
  ctUnknown, ctFunctionalObject, ctFolder, ctImage, ctDocument, ctContact, ctContactGroup, ctAudio, ctVideo,
  ctTelevision, ctPlayList, ctMixedContentAlbum, ctAudioAlbum, ctImageAlbum, ctVideoAlbum, ctMemo, ctEmail,
  ctAppointment, ctTask, ctProgram, ctGenericFile, ctCalendar, ctGenericMessage, ctNetworkAssociation,
  ctTypeCertificate, ctWirelessProfile, ctMediaCast, ctSection, ctUnspecified
};

// The ordinals are those of the device layer's object formats.
enum class TObjectFormat {
  ofUnknown, ofScript, ofExecutable, ofText, ofHtml, ofDigPrintOrder, ofAudioInterchange, ofWave, ofMp3, ofAvi, ofMpeg, ofAdvStream, ofExif, ofTiffEp, ofFlashPix, ofBmp, ofCamImg, ofGif, ofJpgInterchange, ofPtCloudData, ofPict, ofPng, ofTiff, ofTiffIt, ofJp2, ofJpX, ofWinImg, ofWma, ofWmv, ofWplPlaylist, ofM3uPlaylist, ofMplPlaylist, ofAsxPlaylist, ofPlsPlaylist, ofAbstractContactGroup, ofAbstractMediaCast, ofVCalendar, ofICalendar, ofAbstractContact, ofVCard2, ofVCard3, ofIcon, ofXml, ofAdvAudioCoding, ofAudible, ofFlac, ofOgg, ofMp4, ofM4a, ofMp2, ofMSWord, ofCompiledHtml, ofMSExel, ofMSPowerpoint, ofNetworkAssoc, ofX509Ceritficate, ofMSWfc, of3Gp, of3Gpa, ofPropsOnly
};
struct TFormatRow {
  TObjectFormat Format;
  quint16 Code;  // the MTP object format code; 0 for formats that have none
  const char* Extension;
};
// Every format in member order.
const QList<TFormatRow>& ObjectFormatTable();

// What a source says of one object. Empty texts and an absent time mean the
// device did not tell.
struct TObjectProps {
  QString Name;
  QString OriginalName;
  QString ParentID;
  std::optional<TContentType> ContentType;
  quint16 FormatCode = 0x3000;  // the MTP object format; 0x3000 undefined
  qint64 Size = 0;
  std::optional<QDateTime> Modified;
  std::optional<QDateTime> Created;
};

struct TDeviceProps {
  QString Manufacturer, Description, Firmware, Model, Protocol, SerialNumber;
  quint32 PowerSource = 0, PowerLevel = 0, DeviceType = 0;
};

struct TDeviceEntry {
  QString DeviceID;
  QString FriendlyName;  // empty with NameKnown false: the device would not say
  bool NameKnown = true;
};

class TDeviceConnection {
public:
  virtual ~TDeviceConnection() = default;
  virtual TDeviceProps DeviceProps() = 0;
  // The IDs of parent's children in the device's order; 0, or an error code
  // (errno style) when they cannot be listed. The device object is "DEVICE".
  virtual int EnumObjects(const QString& parentID, QStringList& children) = 0;
  // False when the object is unknown.
  virtual bool ReadProps(const QString& objectID, TObjectProps& props) = 0;
  // The content of a file object; 0 or an error code. bufferSize: the
  // device's preferred block size.
  virtual int OpenContent(const QString& objectID, std::shared_ptr<QIODevice>& stream, quint32& bufferSize) = 0;
};

struct TFolderDevice;

class TDeviceSource {
public:
  virtual ~TDeviceSource() = default;
  virtual QList<TDeviceEntry> ListDevices() = 0;
  // nullptr and an error text when it cannot be opened.
  virtual std::unique_ptr<TDeviceConnection> Open(const QString& deviceID, QString& error) = 0;
  // Offers one more folder device; false where this source has none.
  virtual bool AddFolderDevice(const TFolderDevice&) { return false; }
};

// A folder device: name and folder.
struct TFolderDevice {
  QString Name;
  QString Folder;
  bool operator==(const TFolderDevice&) const = default;
};

// Devices backed by folders. Object IDs are the paths below the folder
// ("Storage/DCIM/a.jpg"); a name that leads outside it is refused.
class TFolderDeviceSource : public TDeviceSource {
public:
  explicit TFolderDeviceSource(QList<TFolderDevice> devices);
  QList<TDeviceEntry> ListDevices() override;
  std::unique_ptr<TDeviceConnection> Open(const QString& deviceID, QString& error) override;
  bool AddFolderDevice(const TFolderDevice& device) override;
  // The block size the streams of its devices report; tests make it small.
  void SetBufferSize(quint32 size) { FBufferSize = size; }
  // Streams that deliver at most this many bytes per read (0: no limit), as
  // devices that answer in short blocks do.
  void SetShortReads(qint64 bytes) { FShortReads = bytes; }

private:
  QList<TFolderDevice> FDevices;
  quint32 FBufferSize = 262144;
  qint64 FShortReads = 0;
};

// MTP devices through the MTP layer given, libmtp's when none is.
std::unique_ptr<TDeviceSource> CreateMtpDeviceSource(std::unique_ptr<TMtpLayer> layer = nullptr);

// Several sources as one: device IDs carry their source's index.
class TDeviceSources : public TDeviceSource {
public:
  void Add(std::unique_ptr<TDeviceSource> source);
  QList<TDeviceEntry> ListDevices() override;
  std::unique_ptr<TDeviceConnection> Open(const QString& deviceID, QString& error) override;
  bool AddFolderDevice(const TFolderDevice& device) override;

private:
  std::vector<std::unique_ptr<TDeviceSource>> FSources;
};

// A QIODevice that gives at most limit bytes per read of the one below:
// what a device delivering short blocks looks like to a reader.
class TShortReadDevice : public QIODevice {
public:
  TShortReadDevice(std::unique_ptr<QIODevice> inner, qint64 limit);
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  std::unique_ptr<QIODevice> FInner;
  qint64 FLimit;
};

// The content type of a file by its name's extension (folder devices).
TContentType ContentTypeForName(const QString& name);
// The MTP object format of a file by its name's extension.
quint16 FormatCodeForName(const QString& name);

}  // namespace gantry
