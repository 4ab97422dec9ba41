#pragma once
// The device program's object model of portable devices: the manager lists
// the attached devices and opens one at a time; the device answers its
// names and properties and owns its content; the content reads the whole
// object tree into one flat list (depth first, "DEVICE" at index 0) in
// which every object is known by its index; an object answers its
// properties (the often asked ones cached), its display name, type and path,
// and hands out its content as a stream for the copy workers.
//
// All calls are made on the window's thread; only a content stream handed
// out by GetFileData is read by a copy worker, while that thread waits.

#include "programs/gantry/DeviceSources.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "transfer/FileData.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gantry {

TN_DECLARE_EXCEPTION(EDeviceError, Exception);

enum class TObjectType { otUnknown, otDevice, otRoot, otFolder, otFile };
enum class TObjectProperty { opCreationTime, opLastWriteTime, opSize };

// Called once for every object found while the tree is read.
using TFindObjects = std::function<void(int index, const QString& objectID)>;

// The name under which a device whose name cannot be read is listed.
inline const QString UnknownDeviceName = QStringLiteral("<Unknown device>");

// Objects whose children could not be listed: ID and error code.
struct TErrorEntry {
  QString ObjectID;
  int ErrorCode = 0;
};
class TErrorList : public QList<TErrorEntry> {
public:
  void AddError(const QString& objectID, int errorCode) { append({objectID, errorCode}); }
  int GetErrorCode(int index) const { return at(index).ErrorCode; }
};

class TPortableDeviceContent;
class TPortableDeviceManager;

class TPortableDeviceObject {
public:
  TPortableDeviceObject(TPortableDeviceContent* content, const QString& objectID, int parentIndex, int level);

  const QString& ObjectID() const { return FObjectID; }
  QString ParentID();
  QString ObjectName();
  QString OriginalName();
  QString DisplayName();
  // The display names from the storage down, joined by "\", without the device.
  QString Path();
  QString ObjectExtension();
  TContentType ContentType();
  TObjectType ObjectType();
  TObjectFormat ObjectFormat();
  int Index() const { return FIndex; }
  void SetIndex(int index) { FIndex = index; }
  int Level() const { return FLevel; }
  int ParentIndex() const { return FParentIndex; }
  int ChildCount() const { return int(FChildObjects.size()); }
  TPortableDeviceObject* Children(int index) const;
  qint64 Size();
  // Local times; empty when the device does not tell (such a file counts as
  // changed: its copy can never be proven current).
  std::optional<TDateTime> CreationTime();
  std::optional<TDateTime> LastWriteTime();

  void AddChild(int index) { FChildObjects.push_back(index); }
  // The first child of that name, one of the same case before one that
  // differs only in case.
  TPortableDeviceObject* GetChildByName(const QString& name) const;
  TPortableDeviceObject* GetChildByOriginalName(const QString& name) const;
  bool CanWriteProperty(TObjectProperty) const { return false; }
  // name with "." and the format's extension when the format has one and
  // name has none.
  QString AddNameExtension(const QString& fileName);
  // The record for a copy: name, size, times (last write and access = the
  // modification time in UTC), attributes 0x80 for a file (with the open
  // stream when getStream), 0x10 for anything else. 0 or an error code.
  int GetFileData(TFileData& fileData, bool getStream);

private:
  const TObjectProps& Props();

  TPortableDeviceContent* FContent;
  QString FObjectID;
  std::optional<TObjectProps> FProps;
  std::vector<int> FChildObjects;
  int FIndex = -1;
  int FParentIndex;
  int FLevel;
};

class TPortableDevice;

class TPortableDeviceContent {
public:
  explicit TPortableDeviceContent(TPortableDevice* device);
  ~TPortableDeviceContent();

  // Reads the whole tree anew; true when every object's children could be
  // listed. A walk told to stop (stop set, from any thread) ends at the
  // next object with what it read so far, and Stopped() tells so. In time
  // linear in the objects; the thread that calls it is the only one using
  // the device meanwhile.
  bool Refresh(const TFindObjects& callBack = {}, const std::atomic<bool>* stop = nullptr);
  bool Stopped() const { return FStopped; }
  TPortableDeviceObject* GetObject(int index) const;
  TPortableDeviceObject* Objects(int index) const { return GetObject(index); }
  // Identities compare exactly: two objects are one only when the device
  // gives both the same ID.
  TPortableDeviceObject* GetObjectByID(const QString& objectID) const;
  TPortableDeviceObject* FindNextObject(TObjectType type, int& index) const;
  TPortableDeviceObject* GetRootObject(int index) const;
  // The object of a path as Path() gives it: the storage's display name,
  // then object names, "\" between them; a name may hold "\" itself. Names
  // of the same case go before those that differ only in case. nullptr for
  // an empty path, one beginning with "\" or holding ":".
  TPortableDeviceObject* GetObjectByPath(const QString& path) const;
  int GetObjectIndexByPath(const QString& path) const;
  int ObjectCount() const { return int(FObjectList.size()); }
  int RootCount() const { return CountOf(TObjectType::otRoot); }
  int FolderCount() const { return CountOf(TObjectType::otFolder); }
  TPortableDeviceObject* DeviceObject() const;
  const TErrorList& ErrorObjects() const { return FErrorObjects; }
  TDeviceConnection& Connection() const;

private:
  bool ReadObjects(const QString& objectID, TPortableDeviceObject* parent);
  int CountOf(TObjectType type) const;
  TPortableDeviceObject* FindBelow(const QList<TPortableDeviceObject*>& candidates, const QStringList& parts, int from,
                                   bool roots) const;

  TPortableDevice* FDevice;
  std::vector<std::unique_ptr<TPortableDeviceObject>> FObjectList;
  QHash<QString, int> FIndexOfID;
  TFindObjects FFindCallback;
  const std::atomic<bool>* FStop = nullptr;
  bool FStopped = false;
  TErrorList FErrorObjects;
};

class TPortableDevice {
public:
  // Raises EDeviceError when the device cannot be opened.
  TPortableDevice(TPortableDeviceManager* manager, const QString& deviceID, const QString& friendlyName);
  ~TPortableDevice();

  TPortableDeviceContent* Content() const { return FContent.get(); }
  const QString& DeviceID() const { return FDeviceID; }
  QString DeviceName() const { return FDeviceName; }
  QString Manufacturer() const { return FProps.Manufacturer; }
  QString Description() const { return FProps.Description; }
  QString Firmware() const { return FProps.Firmware; }
  QString Model() const { return FProps.Model; }
  QString Protocol() const { return FProps.Protocol; }
  QString SerialNumber() const { return FProps.SerialNumber; }
  quint32 PowerSource() const { return FProps.PowerSource; }
  quint32 PowerLevel() const { return FProps.PowerLevel; }
  quint32 DeviceType() const { return FProps.DeviceType; }
  QString PowerSourceAsString() const;
  QString DeviceTypeAsString() const;
  TDeviceConnection& Connection() const { return *FConnection; }

private:
  TPortableDeviceManager* FDeviceManager;
  QString FDeviceID, FDeviceName;
  std::unique_ptr<TDeviceConnection> FConnection;
  TDeviceProps FProps;
  std::unique_ptr<TPortableDeviceContent> FContent;
};

class TPortableDeviceManager {
public:
  // Takes the sources the devices come from, then lists them.
  explicit TPortableDeviceManager(std::unique_ptr<TDeviceSource> source);
  ~TPortableDeviceManager();

  // Lists the attached devices anew; the current device stays open.
  void Refresh();
  // The selectors close the current device first, then open the chosen one
  // (raises EDeviceError) and make it current; nullptr when none matches.
  TPortableDevice* GetDevice(int index);
  TPortableDevice* Devices(int index) { return GetDevice(index); }
  TPortableDevice* GetDeviceByName(const QString& deviceName);
  TPortableDevice* GetDeviceByID(const QString& deviceID);
  int DeviceCount() const { return int(FDeviceList.size()); }
  // The listed name of entry index (no device is opened for it).
  QString DeviceNameAt(int index) const;
  TPortableDevice* SelectedDevice() const { return FCurrentDevice.get(); }
  // Closes the current device.
  void CloseDevice() { FCurrentDevice.reset(); }
  TDeviceSource& Source() const { return *FSource; }

private:
  TPortableDevice* OpenEntry(int index);

  std::unique_ptr<TDeviceSource> FSource;
  QList<TDeviceEntry> FDeviceList;
  std::unique_ptr<TPortableDevice> FCurrentDevice;
};

// A device object name as a file name: "/", "\", NUL and control
// characters become "_"; empty, "." and ".." give an empty text (refused).
QString SafeObjectFileName(const QString& name);

}  // namespace gantry
