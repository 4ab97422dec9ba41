/*
 * Presents a portable device as a tree of objects that can be found by index, ID or path. The
 * manager lists the devices of its source and keeps at most one open; opening one creates its
 * connection and an empty content. Refresh() on the content must run before objects can be found:
 * it walks the device depth first and stores the objects in one flat list, linked by their indexes
 * in it. Properties are read through the connection only when first asked for, and types, names
 * and paths are derived from them.
 */
#include "programs/gantry/PortableDeviceUtils.h"

#include "foundation/FileUtils.h"
#include "foundation/Translation.h"

#include <QThread>

#include <iterator>

namespace gantry {

namespace {

// The ID the walk starts from; Path() stops when it reaches it, so the device's own name is not
// part of a path.
const QString DeviceObjectID = QStringLiteral("DEVICE");

// Indexed by the number the device reports, so the order matters: 0 is Battery, 1 is External. N_
// only marks the texts; _() translates them when they are asked for.
const char* const PowerSourceNames[] = {N_("Battery"), N_("External")};
const char* const DeviceTypeNames[] = {N_("Generic"), N_("Camera"), N_("Media Player"), N_("Phone"),
                                       N_("Video"),   N_("Personal Information Manager"), N_("Audio Recorder")};

// Content types not listed, folders and functional objects among them, are not files. ObjectType()
// tests those two before it calls this, so what remains becomes otUnknown.
bool IsFileContent(TContentType t)
{
  using C = TContentType;
  switch (t) {
  case C::ctImage: case C::ctDocument: case C::ctContact: case C::ctAudio: case C::ctVideo: case C::ctTelevision:
  case C::ctPlayList: case C::ctMemo: case C::ctEmail: case C::ctProgram: case C::ctGenericFile: case C::ctCalendar:
  case C::ctGenericMessage: case C::ctTypeCertificate: case C::ctMediaCast: case C::ctUnspecified:
    return true;
  default:
    return false;
  }
}

}  // namespace

// --- TPortableDeviceObject ----------------------------------------------------------

TPortableDeviceObject::TPortableDeviceObject(TPortableDeviceContent* content, const QString& objectID,
                                             int parentIndex, int level)
    : FContent(content), FObjectID(objectID), FParentIndex(parentIndex), FLevel(level)
{
}

// Reads once and keeps the result. A failed read is kept as well, as default properties, so the
// device is not asked again until a Refresh() of the content builds new objects.
const TObjectProps& TPortableDeviceObject::Props()
{
  if (!FProps) {
    TObjectProps p;
    if (!FContent->Connection().ReadProps(FObjectID, p))
      p = TObjectProps();
    FProps = p;
  }
  return *FProps;
}

QString TPortableDeviceObject::ParentID() { return Props().ParentID; }
QString TPortableDeviceObject::ObjectName() { return Props().Name; }
QString TPortableDeviceObject::OriginalName() { return Props().OriginalName; }

TContentType TPortableDeviceObject::ContentType()
{
  // A content type that cannot be read is unspecified: such an object is a file.
  return Props().ContentType.value_or(TContentType::ctUnspecified);
}

TObjectFormat TPortableDeviceObject::ObjectFormat()
{
  const quint16 code = Props().FormatCode;
  for (const TFormatRow& row : ObjectFormatTable()) {
    // Rows with code 0 have no code to match. Without this test an object whose format is unknown,
    // code 0, would take the first such row.
    if (row.Code != 0 && row.Code == code)
      return row.Format;
  }
  return TObjectFormat::ofUnknown;
}

QString TPortableDeviceObject::ObjectExtension()
{
  // The format's enum value is the row number, so the table must keep its rows in the order of
  // TObjectFormat.
  return QString::fromLatin1(ObjectFormatTable().at(int(ObjectFormat())).Extension);
}

// Both the device and its storages are functional objects; the one without a parent is the device,
// the others are the roots. An object whose properties cannot be read counts as a file, by way of
// ContentType().
TObjectType TPortableDeviceObject::ObjectType()
{
  const TContentType t = ContentType();
  if (t == TContentType::ctFunctionalObject)
    return ParentID().isEmpty() ? TObjectType::otDevice : TObjectType::otRoot;
  if (t == TContentType::ctFolder)
    return TObjectType::otFolder;
  return IsFileContent(t) ? TObjectType::otFile : TObjectType::otUnknown;
}

// Files prefer the original name, everything else the object name, each falling back to the other.
// With neither, an object with ID o12 is shown as "o12.data" if it is a file and as "o12"
// otherwise.
QString TPortableDeviceObject::DisplayName()
{
  const QString name = ObjectName(), original = OriginalName();
  if (ObjectType() == TObjectType::otFile) {
    if (!original.isEmpty())
      return original;
    return !name.isEmpty() ? name : FObjectID + QStringLiteral(".data");
  }
  if (!name.isEmpty())
    return name;
  return !original.isEmpty() ? original : FObjectID;
}

// Built from the object upwards, each parent's name put in front: "a.jpg", then "DCIM\a.jpg", then
// "Internal\DCIM\a.jpg". A parent that is not in the list ends the path early.
QString TPortableDeviceObject::Path()
{
  QString path = DisplayName();
  QString p = ParentID();
  // A loop in the device's parent links ends where it meets itself.
  int guard = FContent->ObjectCount();
  while (!p.isEmpty() && p.compare(DeviceObjectID, Qt::CaseInsensitive) != 0 && guard-- > 0) {
    TPortableDeviceObject* parent = FContent->GetObjectByID(p);
    if (!parent)
      break;
    const QString name = parent->DisplayName();
    // A name that already ends in a backslash gets no second one.
    path = name + (name.endsWith(u'\\') ? QString() : QStringLiteral("\\")) + path;
    p = parent->ParentID();
  }
  return path;
}

// The children are stored as indexes into the content's list, so the pointer returned belongs to
// the content and dies with its next Refresh().
TPortableDeviceObject* TPortableDeviceObject::Children(int index) const
{
  if (index < 0 || index >= int(FChildObjects.size()))
    return nullptr;
  return FContent->GetObject(FChildObjects[size_t(index)]);
}

qint64 TPortableDeviceObject::Size()
{
  return Props().Size;
}

// Uses the cached properties, unlike LastWriteTime(), and gives the time in local time.
std::optional<TDateTime> TPortableDeviceObject::CreationTime()
{
  const auto& t = Props().Created;
  if (!t || !t->isValid())
    return std::nullopt;
  return DateTimeFromQt(t->toLocalTime());
}

// A missing or invalid time is retried just like a failed read, so an object without one costs two
// reads and a 100 ms pause on the calling thread.
std::optional<TDateTime> TPortableDeviceObject::LastWriteTime()
{
  // Not cached: a second read after a pause, as a device may be busy.
  for (int attempt = 0; attempt < 2; ++attempt) {
    TObjectProps p;
    if (FContent->Connection().ReadProps(FObjectID, p) && p.Modified && p.Modified->isValid())
      return DateTimeFromQt(p.Modified->toLocalTime());
    if (attempt == 0)
      QThread::msleep(100);
  }
  return std::nullopt;
}

// An exact match anywhere among the children wins over one that differs in case: with "Photo"
// before "photo", asking for "photo" gives the second. The first call may read the properties of
// every child.
TPortableDeviceObject* TPortableDeviceObject::GetChildByName(const QString& name) const
{
  for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
    for (int i = 0; i < ChildCount(); ++i) {
      TPortableDeviceObject* c = Children(i);
      if (c && c->ObjectName().compare(name, cs) == 0)
        return c;
    }
  }
  return nullptr;
}

TPortableDeviceObject* TPortableDeviceObject::GetChildByOriginalName(const QString& name) const
{
  for (int i = 0; i < ChildCount(); ++i) {
    TPortableDeviceObject* c = Children(i);
    if (c && c->OriginalName().compare(name, Qt::CaseInsensitive) == 0)
      return c;
  }
  return nullptr;
}

// Only the part after the last slash is searched for a dot. With the extension "jpg", "a.b/c"
// becomes "a.b/c.jpg", while "a.b/c.png" stays as it is.
QString TPortableDeviceObject::AddNameExtension(const QString& fileName)
{
  const QString ext = ObjectExtension();
  const qsizetype slash = fileName.lastIndexOf(u'/');
  if (!ext.isEmpty() && !fileName.mid(slash + 1).contains(u'.'))
    return fileName + u'.' + ext;
  return fileName;
}

// Returns 0 or the error code of the connection. When the content does not open, the name, size,
// time and attribute are already filled in but no stream is set. Whatever is not a file, unknown
// objects included, is given as a directory and never opened.
int TPortableDeviceObject::GetFileData(TFileData& fileData, bool getStream)
{
  fileData.Reset();
  fileData.FileName = DisplayName();
  fileData.FileSize = Size();
  if (const auto t = LastWriteTime()) {
    fileData.TimeStamps.SetTimeStamps(0, *t);
    fileData.TimeStamps.CreationTime = 0;
  }
  if (ObjectType() == TObjectType::otFile) {
    fileData.FileAttr = faNormal;
    if (getStream) {
      std::shared_ptr<QIODevice> stream;
      quint32 bufferSize = 0;
      if (const int code = FContent->Connection().OpenContent(FObjectID, stream, bufferSize))
        return code;
      fileData.StreamData.FileStream = std::move(stream);
      fileData.StreamData.BufferSize = bufferSize;
    }
  } else {
    fileData.FileAttr = faDirectory;
  }
  return 0;
}

// --- TPortableDeviceContent -------------------------------------------------------------

TPortableDeviceContent::TPortableDeviceContent(TPortableDevice* device) : FDevice(device) {}

TPortableDeviceContent::~TPortableDeviceContent() = default;

TDeviceConnection& TPortableDeviceContent::Connection() const
{
  return FDevice->Connection();
}

// Discards the old objects first, so pointers from an earlier walk become invalid. False means the
// walk was stopped or some object could not be listed; what was found until then stays usable, and
// FErrorObjects names the objects that failed.
bool TPortableDeviceContent::Refresh(const TFindObjects& callBack, const std::atomic<bool>* stop)
{
  FObjectList.clear();
  FIndexOfID.clear();
  FErrorObjects.clear();
  FFindCallback = callBack;
  FStop = stop;
  FStopped = false;
  const bool result = ReadObjects(DeviceObjectID, nullptr);
  // The callback and the stop flag belong to the caller and are dropped once the walk is over.
  FFindCallback = {};
  FStop = nullptr;
  return result && !FStopped;
}

// Adds the object before its children, so a parent's index is lower than those of its descendants.
// The device is at index 0 with level 0 and parent index -1.
bool TPortableDeviceContent::ReadObjects(const QString& objectID, TPortableDeviceObject* parent)
{
  const int parentIndex = parent ? parent->Index() : -1;
  const int level = parent ? parent->Level() + 1 : 0;
  FObjectList.push_back(std::make_unique<TPortableDeviceObject>(this, objectID, parentIndex, level));
  // The pointer stays good while the recursion makes the list grow, because the list holds the
  // objects by pointer and only those pointers move.
  TPortableDeviceObject* obj = FObjectList.back().get();
  const int index = int(FObjectList.size()) - 1;
  FIndexOfID.insert(objectID, index);
  if (FFindCallback)
    FFindCallback(index, objectID);
  obj->SetIndex(index);
  if (parent)
    parent->AddChild(index);
  QStringList children;
  if (const int code = Connection().EnumObjects(objectID, children)) {
    // The object itself stays in the list, without children; only its listing is reported as
    // failed.
    FErrorObjects.AddError(objectID, code);
    return false;
  }
  bool result = true;
  for (const QString& id : children) {
    // Looked at before each child. FStopped then remembers the request, so every level of the
    // recursion returns without reading further.
    if (FStop && FStop->load(std::memory_order_relaxed))
      FStopped = true;
    if (FStopped)
      return false;
    // A device that names an object twice would make the walk endless.
    if (FIndexOfID.contains(id))
      continue;
    // The call stands before "&& result" on purpose: the other way round, one failed child would
    // keep its later siblings from being read.
    result = ReadObjects(id, obj) && result;
  }
  return result;
}

TPortableDeviceObject* TPortableDeviceContent::GetObject(int index) const
{
  if (index < 0 || index >= int(FObjectList.size()))
    return nullptr;
  return FObjectList[size_t(index)].get();
}

TPortableDeviceObject* TPortableDeviceContent::GetObjectByID(const QString& objectID) const
{
  const auto it = FIndexOfID.constFind(objectID);
  return it == FIndexOfID.constEnd() ? nullptr : FObjectList[size_t(*it)].get();
}

// Starts at index itself and leaves index on the object found, so a caller that wants the next one
// must add 1 first. A negative index starts at 0.
TPortableDeviceObject* TPortableDeviceContent::FindNextObject(TObjectType type, int& index) const
{
  if (index < 0)
    index = 0;
  for (; index < int(FObjectList.size()); ++index) {
    if (FObjectList[size_t(index)]->ObjectType() == type)
      return FObjectList[size_t(index)].get();
  }
  return nullptr;
}

int TPortableDeviceContent::CountOf(TObjectType type) const
{
  int n = 0;
  for (const auto& o : FObjectList) {
    if (o->ObjectType() == type)
      ++n;
  }
  return n;
}

// Counts only the storages: index 0 is the first otRoot object in the list, wherever it stands
// there. A negative or too large index gives nullptr.
TPortableDeviceObject* TPortableDeviceContent::GetRootObject(int index) const
{
  int i = 0;
  TPortableDeviceObject* found = nullptr;
  for (int n = 0; n <= index; ++n) {
    found = FindNextObject(TObjectType::otRoot, i);
    if (!found)
      return nullptr;
    // Steps past the storage just found, or the next search would return it again.
    ++i;
  }
  return found;
}

TPortableDeviceObject* TPortableDeviceContent::DeviceObject() const
{
  int i = 0;
  return FindNextObject(TObjectType::otDevice, i);
}

// Tries the name from one part, then from two, and so on. For "A\B\C" a candidate "A" is tried
// first and "B\C" is looked for below it; if that leads nowhere, a candidate "A\B" is tried with
// "C" below. A candidate matching all remaining parts is the result. Each level tries exact case
// before any case.
TPortableDeviceObject* TPortableDeviceContent::FindBelow(const QList<TPortableDeviceObject*>& candidates,
                                                         const QStringList& parts, int from, bool roots) const
{
  // A name may take several parts: one that holds "\" itself.
  for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
    for (int end = from + 1; end <= parts.size(); ++end) {
      const QString name = parts.mid(from, end - from).join(u'\\');
      for (TPortableDeviceObject* o : candidates) {
        // Storages by their display name, the rest by object name.
        if ((roots ? o->DisplayName() : o->ObjectName()).compare(name, cs) != 0)
          continue;
        if (end == parts.size())
          return o;
        QList<TPortableDeviceObject*> children;
        for (int i = 0; i < o->ChildCount(); ++i)
          children << o->Children(i);
        // Only success ends the search. A dead end goes on to the next candidate, as two folders
        // may have the same name.
        if (TPortableDeviceObject* found = FindBelow(children, parts, end, false))
          return found;
      }
    }
  }
  return nullptr;
}

// The path starts with the display name of a storage, not with the device, and is split at
// backslashes. An empty path, a leading backslash or a colon anywhere gives nullptr without a
// search.
TPortableDeviceObject* TPortableDeviceContent::GetObjectByPath(const QString& path) const
{
  if (path.isEmpty() || path.startsWith(u'\\') || path.contains(u':'))
    return nullptr;
  QList<TPortableDeviceObject*> roots;
  for (int i = 0; i < int(FObjectList.size()); ++i) {
    if (FObjectList[size_t(i)]->ObjectType() == TObjectType::otRoot)
      roots << FObjectList[size_t(i)].get();
  }
  return FindBelow(roots, path.split(u'\\'), 0, true);
}

int TPortableDeviceContent::GetObjectIndexByPath(const QString& path) const
{
  const TPortableDeviceObject* o = GetObjectByPath(path);
  return o ? o->Index() : -1;
}

// --- TPortableDevice ---------------------------------------------------------------------

TPortableDevice::TPortableDevice(TPortableDeviceManager* manager, const QString& deviceID,
                                 const QString& friendlyName)
    : FDeviceManager(manager), FDeviceID(deviceID), FDeviceName(friendlyName)
{
  // The connection comes first, as the properties and the content depend on it. A failure throws,
  // so a constructed device always has a connection.
  QString error;
  FConnection = manager->Source().Open(deviceID, error);
  if (!FConnection)
    throw EDeviceError(QStringLiteral("Error opening the device \"%1\": %2").arg(friendlyName, error));
  FProps = FConnection->DeviceProps();
  FContent = std::make_unique<TPortableDeviceContent>(this);
}

TPortableDevice::~TPortableDevice()
{
  // The objects go before the connection they read from.
  FContent.reset();
  FConnection.reset();
}

QString TPortableDevice::PowerSourceAsString() const
{
  // A number beyond the table, 2 or more here, gives an empty text.
  return FProps.PowerSource < std::size(PowerSourceNames) ? _(PowerSourceNames[FProps.PowerSource]) : QString();
}

QString TPortableDevice::DeviceTypeAsString() const
{
  return FProps.DeviceType < std::size(DeviceTypeNames) ? _(DeviceTypeNames[FProps.DeviceType]) : QString();
}

// --- TPortableDeviceManager ------------------------------------------------------------------

TPortableDeviceManager::TPortableDeviceManager(std::unique_ptr<TDeviceSource> source) : FSource(std::move(source))
{
  Refresh();
}

TPortableDeviceManager::~TPortableDeviceManager()
{
  // The open device goes first, while the source that opened its connection still exists.
  FCurrentDevice.reset();
}

// Replaces the list, so an index from before may now mean another device. A device already open
// stays open.
void TPortableDeviceManager::Refresh()
{
  FDeviceList = FSource->ListDevices();
}

QString TPortableDeviceManager::DeviceNameAt(int index) const
{
  if (index < 0 || index >= FDeviceList.size())
    return QString();
  const TDeviceEntry& e = FDeviceList[index];
  return e.NameKnown ? e.FriendlyName : UnknownDeviceName;
}

// The old device is closed before the index is checked or the new one opened, so pointers to it
// become invalid even when nothing opens. That also lets the same device be opened again. If
// opening throws, no device is current.
TPortableDevice* TPortableDeviceManager::OpenEntry(int index)
{
  FCurrentDevice.reset();
  if (index < 0 || index >= FDeviceList.size())
    return nullptr;
  FCurrentDevice = std::make_unique<TPortableDevice>(this, FDeviceList[index].DeviceID, DeviceNameAt(index));
  return FCurrentDevice.get();
}

TPortableDevice* TPortableDeviceManager::GetDevice(int index)
{
  return OpenEntry(index);
}

// The first match wins. Devices whose name is not known share one name, so only the first of them
// can be reached this way; GetDeviceByID() tells them apart.
TPortableDevice* TPortableDeviceManager::GetDeviceByName(const QString& deviceName)
{
  for (int i = 0; i < FDeviceList.size(); ++i) {
    if (DeviceNameAt(i).compare(deviceName, Qt::CaseInsensitive) == 0)
      return OpenEntry(i);
  }
  // A search that finds nothing closes the current device too, as OpenEntry() does for a bad
  // index.
  FCurrentDevice.reset();
  return nullptr;
}

TPortableDevice* TPortableDeviceManager::GetDeviceByID(const QString& deviceID)
{
  for (int i = 0; i < FDeviceList.size(); ++i) {
    if (FDeviceList[i].DeviceID.compare(deviceID, Qt::CaseInsensitive) == 0)
      return OpenEntry(i);
  }
  FCurrentDevice.reset();
  return nullptr;
}

// Makes a device's object name usable as a single file name. Separators and control characters
// each become "_", so "a/b" gives "a_b", and so does "a\b": different objects can end up with one
// name. An empty result means the name cannot be used, which callers must check.
QString SafeObjectFileName(const QString& name)
{
  if (name.isEmpty() || name == u"." || name == u"..")
    return QString();
  QString s = name;
  for (QChar& c : s) {
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
      c = u'_';
  }
  return s;
}

}  // namespace gantry
