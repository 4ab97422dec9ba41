/*
 * Presents plain folders as portable devices and joins several device sources into one. A source
 * lists its devices and opens a connection by device ID; the connection then lists children, reads
 * properties and opens content by object ID, which here is the path below the device's folder. An
 * ID handed in goes through PathOf before the file system is asked. Content type and format code
 * come from the file name's extension alone, so no file is opened for them.
 */
#include "programs/gantry/DeviceSources.h"

#include "foundation/Translation.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>

namespace gantry {

const QList<TFormatRow>& ObjectFormatTable()
{
  // The order of rows matters where an extension occurs twice, since FormatCodeForName takes the
  // first match: vcf gives 0xBB82, not 0xBB83. Rows with code 0 are passed over there, so an ico
  // file ends up with 0x3000.
  static const QList<TFormatRow> table = {
    {TObjectFormat::ofUnknown, 0x3000, ""},
    {TObjectFormat::ofScript, 0x3002, "txt"},
    {TObjectFormat::ofExecutable, 0x3003, ""},
    {TObjectFormat::ofText, 0x3004, "txt"},
    {TObjectFormat::ofHtml, 0x3005, "html"},
    {TObjectFormat::ofDigPrintOrder, 0x3006, "dpof"},
    {TObjectFormat::ofAudioInterchange, 0x3007, "aiff"},
    {TObjectFormat::ofWave, 0x3008, "wav"},
    {TObjectFormat::ofMp3, 0x3009, "mp3"},
    {TObjectFormat::ofAvi, 0x300A, "avi"},
    {TObjectFormat::ofMpeg, 0x300B, "mpeg"},
    {TObjectFormat::ofAdvStream, 0x300C, "asf"},
    {TObjectFormat::ofExif, 0x3801, "jpg"},
    {TObjectFormat::ofTiffEp, 0x3802, "tiffep"},
    {TObjectFormat::ofFlashPix, 0x3803, "flashpix"},
    {TObjectFormat::ofBmp, 0x3804, "bmp"},
    {TObjectFormat::ofCamImg, 0x3805, "ciff"},
    {TObjectFormat::ofGif, 0x3807, "gif"},
    {TObjectFormat::ofJpgInterchange, 0x3808, "jfif"},
    {TObjectFormat::ofPtCloudData, 0x3809, "pcd"},
    {TObjectFormat::ofPict, 0x380A, "pict"},
    {TObjectFormat::ofPng, 0x380B, "png"},
    {TObjectFormat::ofTiff, 0x380D, "tiff"},
    {TObjectFormat::ofTiffIt, 0x380E, "tiffit"},
    {TObjectFormat::ofJp2, 0x380F, "jp2"},
    {TObjectFormat::ofJpX, 0x3810, "jpx"},
    {TObjectFormat::ofWinImg, 0xB881, "wim"},
    {TObjectFormat::ofWma, 0xB901, "wma"},
    {TObjectFormat::ofWmv, 0xB981, "wmv"},
    {TObjectFormat::ofWplPlaylist, 0xBA10, "wpl"},
    {TObjectFormat::ofM3uPlaylist, 0xBA11, "m3u"},
    {TObjectFormat::ofMplPlaylist, 0xBA12, "mpl"},
    {TObjectFormat::ofAsxPlaylist, 0xBA13, "asx"},
    {TObjectFormat::ofPlsPlaylist, 0xBA14, "pls"},
    {TObjectFormat::ofAbstractContactGroup, 0xBA06, ""},
    {TObjectFormat::ofAbstractMediaCast, 0xBA0B, ""},
    {TObjectFormat::ofVCalendar, 0xBE02, "vcs"},
    {TObjectFormat::ofICalendar, 0xBE03, "ics"},
    {TObjectFormat::ofAbstractContact, 0xBB81, ""},
    {TObjectFormat::ofVCard2, 0xBB82, "vcf"},
    {TObjectFormat::ofVCard3, 0xBB83, "vcf"},
    {TObjectFormat::ofIcon, 0, "ico"},
    {TObjectFormat::ofXml, 0xBA82, "xml"},
    {TObjectFormat::ofAdvAudioCoding, 0xB903, "aac"},
    {TObjectFormat::ofAudible, 0xB904, "aax"},
    {TObjectFormat::ofFlac, 0xB906, "flac"},
    {TObjectFormat::ofOgg, 0xB902, "ogg"},
    {TObjectFormat::ofMp4, 0xB982, "mp4"},
    {TObjectFormat::ofM4a, 0, "m4a"},
    {TObjectFormat::ofMp2, 0xB983, "mp2"},
    {TObjectFormat::ofMSWord, 0xBA83, "doc"},
    {TObjectFormat::ofCompiledHtml, 0xBA84, "chm"},
    {TObjectFormat::ofMSExel, 0xBA85, "xls"},
    {TObjectFormat::ofMSPowerpoint, 0xBA86, "pps"},
    {TObjectFormat::ofNetworkAssoc, 0xB102, ""},
    {TObjectFormat::ofX509Ceritficate, 0xB103, "x509"},
    {TObjectFormat::ofMSWfc, 0xB104, "wfc"},
    {TObjectFormat::of3Gp, 0xB984, "3gp"},
    {TObjectFormat::of3Gpa, 0, "gpa"},
    {TObjectFormat::ofPropsOnly, 0x3001, ""},
  };
  return table;
}

namespace {

const QString DeviceObjectID = QStringLiteral("DEVICE");

// The object ID of a folder device: the path below its folder, "/" between
// names. Only IDs made of plain names are accepted, so no ID leads outside.
bool SafeRelative(const QString& id)
{
  // A null character is refused because system calls would end the path there.
  if (id.isEmpty() || id.startsWith(u'/') || id.contains(QChar(0)))
    return false;
  // "DCIM/Camera" passes; "a//b", "a/" and "a/../b" do not, the first two because of an empty
  // part.
  for (const QString& part : id.split(u'/')) {
    if (part.isEmpty() || part == u"." || part == u"..")
      return false;
  }
  return true;
}

// Holds its own copy of the folder entry and keeps no state between calls: each call looks the
// object up again, so a file deleted meanwhile gives an error at that call.
class TFolderConnection : public TDeviceConnection {
public:
  TFolderConnection(TFolderDevice device, quint32 bufferSize, qint64 shortReads)
      : FDevice(std::move(device)), FBufferSize(bufferSize), FShortReads(shortReads)
  {
  }

  TDeviceProps DeviceProps() override
  {
    TDeviceProps p;
    p.Manufacturer = _("Folder");
    p.Description = FDevice.Folder;
    p.Model = _("Folder device");
    p.Protocol = _("File system");
    p.PowerSource = 1;  // external
    p.PowerLevel = 100;
    return p;
  }

  int EnumObjects(const QString& parentID, QStringList& children) override
  {
    // Cleared first and filled only after the folder was read, so a failure leaves the list empty.
    children.clear();
    QString path;
    if (!PathOf(parentID, path))
      return ENOENT;
    TStatInfo st;
    // A link is followed only for the device's own folder, which may be one itself; below it the
    // object is looked at as it is.
    if (const int code = StatPath(path, parentID == DeviceObjectID, &st))
      return SysErrorToErrno(code);
    if (!st.IsDir())
      return 0;  // a file has no children
    // Names as the folder holds them, also those that are no UTF-8 (platform/NativeNames.h).
    QVector<TDirEntry> entries;
    if (const int code = ListDir(path, &entries))
      return SysErrorToErrno(code);
    // Directory order is up to the file system; sorting gives the same order on every read.
    std::sort(entries.begin(), entries.end(), [](const TDirEntry& a, const TDirEntry& b) { return a.Name < b.Name; });
    for (const TDirEntry& e : entries) {
      // Links are not followed: a device shows only what lies in its folder.
      if (e.Type == TEntryType::Link)
        continue;
      // Top-level objects get their bare name, without the device's ID in front: "DCIM", then
      // "DCIM/Camera".
      const QString id = parentID == DeviceObjectID ? e.Name : parentID + u'/' + e.Name;
      // Some file systems do not report the type while listing, so a stat tells whether the entry
      // is a link. If the stat fails, the entry stays in the list.
      if (e.Type == TEntryType::Unknown) {
        TStatInfo entry;
        if (StatPath(QDir(FDevice.Folder).filePath(id), false, &entry) == 0 && entry.IsLink())
          continue;
      }
      children << id;
    }
    return 0;
  }

  bool ReadProps(const QString& objectID, TObjectProps& props) override
  {
    props = TObjectProps();
    QString path;
    if (!PathOf(objectID, path))
      return false;
    TStatInfo st;
    if (StatPath(path, objectID == DeviceObjectID, &st) != 0)
      return false;
    if (objectID == DeviceObjectID) {
      props.Name = FDevice.Name;
      props.ContentType = TContentType::ctFunctionalObject;
      return true;
    }
    // For "DCIM/Camera" slash is 4, which gives the name Camera and the parent DCIM. For "DCIM" it
    // is -1: mid(0) takes the whole ID, and the parent is the device.
    const qsizetype slash = objectID.lastIndexOf(u'/');
    props.Name = objectID.mid(slash + 1);
    props.ParentID = slash < 0 ? DeviceObjectID : objectID.left(slash);
    if (st.IsDir()) {
      // The folder's direct subfolders are its storages.
      props.ContentType = slash < 0 ? TContentType::ctFunctionalObject : TContentType::ctFolder;
      props.FormatCode = 0x3001;
    } else if (st.IsRegular()) {
      props.OriginalName = props.Name;
      props.ContentType = ContentTypeForName(props.Name);
      props.FormatCode = FormatCodeForName(props.Name);
      props.Size = st.Size;
    } else {
      // A fifo, socket or device node: an object that is no file, never opened.
      props.ContentType = TContentType::ctUnknown;
    }
    // Cut to whole milliseconds in the same way as the copy's time in TDeviceCopyRun::CopyFile, so
    // that an unchanged file compares as equal.
    props.Modified = QDateTime::fromMSecsSinceEpoch(qint64(st.WriteTime.tv_sec) * 1000 + st.WriteTime.tv_nsec / 1000000);
    if (st.HasBirthTime)
      props.Created = QDateTime::fromMSecsSinceEpoch(qint64(st.BirthTime.tv_sec) * 1000 + st.BirthTime.tv_nsec / 1000000);
    return true;
  }

  int OpenContent(const QString& objectID, std::shared_ptr<QIODevice>& stream, quint32& bufferSize) override
  {
    QString path;
    if (!PathOf(objectID, path) || objectID == DeviceObjectID)
      return ENOENT;
    TStatInfo st;
    // Looking before opening gives the caller a clear reason: EISDIR for a folder, EINVAL for a
    // fifo, socket or device node.
    if (const int code = StatPath(path, false, &st))
      return SysErrorToErrno(code);
    if (st.IsDir())
      return EISDIR;
    if (!st.IsRegular())
      return EINVAL;
    // Refuses what came to the name meanwhile if it is no regular file, without waiting on it.
    int code = 0;
    const int fd = OpenPath(path, TOpenMode::ReadRegularNoFollow, 0, &code);
    if (fd < 0)
      return code == SysErr::InvalidFunction ? EINVAL : SysErrorToErrno(code);
    auto file = std::make_unique<QFile>();
    // After a successful open the QFile closes fd itself; after a failed one nobody else would,
    // hence the CloseHandle.
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
      CloseHandle(fd);
      return EIO;
    }
    // The wrapper takes over the file and hands out at most FShortReads bytes per read, so the
    // reader has to cope with partial reads.
    if (FShortReads > 0) {
      auto shortReads = std::make_shared<TShortReadDevice>(std::move(file), FShortReads);
      shortReads->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
      stream = shortReads;
    } else {
      stream = std::shared_ptr<QIODevice>(file.release());
    }
    bufferSize = FBufferSize;
    return 0;
  }

private:
  bool PathOf(const QString& id, QString& path) const
  {
    // The step from an object ID to a path for every call of the connection; a new method needs it
    // as well, since the check against leaving the folder is made here.
    if (id == DeviceObjectID) {
      path = FDevice.Folder;
      return true;
    }
    if (!SafeRelative(id))
      return false;
    path = QDir(FDevice.Folder).filePath(id);
    return true;
  }

  TFolderDevice FDevice;
  quint32 FBufferSize;
  qint64 FShortReads;
};

}  // namespace

TFolderDeviceSource::TFolderDeviceSource(QList<TFolderDevice> devices) : FDevices(std::move(devices)) {}

QList<TDeviceEntry> TFolderDeviceSource::ListDevices()
{
  QList<TDeviceEntry> list;
  for (const TFolderDevice& d : FDevices) {
    // A folder that does not exist at the moment is left out, like a device that is not plugged
    // in.
    if (QFileInfo(d.Folder).isDir())
      list.append({QStringLiteral("folder:") + d.Folder, d.Name, !d.Name.isEmpty()});
  }
  return list;
}

std::unique_ptr<TDeviceConnection> TFolderDeviceSource::Open(const QString& deviceID, QString& error)
{
  for (const TFolderDevice& d : FDevices) {
    if (QStringLiteral("folder:") + d.Folder == deviceID) {
      // Checked again, as the folder may have gone since it was listed; it then gets the same
      // error as an unknown ID.
      if (!QFileInfo(d.Folder).isDir())
        break;
      return std::make_unique<TFolderConnection>(d, FBufferSize, FShortReads);
    }
  }
  error = QStringLiteral("The device \"%1\" is not attached").arg(deviceID);
  return nullptr;
}

bool TFolderDeviceSource::AddFolderDevice(const TFolderDevice& device)
{
  FDevices.append(device);
  return true;
}

// --- several sources ---------------------------------------------------------------

bool TDeviceSources::AddFolderDevice(const TFolderDevice& device)
{
  for (const auto& source : FSources) {
    // The first source that accepts the folder ends the search, so it is added once at most.
    if (source->AddFolderDevice(device))
      return true;
  }
  return false;
}

void TDeviceSources::Add(std::unique_ptr<TDeviceSource> source)
{
  // A source's position becomes part of its device IDs, so sources may only be appended: taking
  // one out or reordering them would make IDs already given out lead to another source.
  if (source)
    FSources.push_back(std::move(source));
}

QList<TDeviceEntry> TDeviceSources::ListDevices()
{
  QList<TDeviceEntry> all;
  for (size_t i = 0; i < FSources.size(); ++i) {
    for (TDeviceEntry e : FSources[i]->ListDevices()) {
      // Keeps equal IDs of two sources apart: "folder:/x" of the second source becomes
      // "1|folder:/x".
      e.DeviceID = QString::number(i) + u'|' + e.DeviceID;
      all.append(e);
    }
  }
  return all;
}

std::unique_ptr<TDeviceConnection> TDeviceSources::Open(const QString& deviceID, QString& error)
{
  // Splits at the first bar, so that bars in the source's own ID survive: "1|folder:/a|b" opens
  // "folder:/a|b" in the second source.
  const qsizetype bar = deviceID.indexOf(u'|');
  bool ok = false;
  const qsizetype i = deviceID.left(bar).toLongLong(&ok);
  // bar needs its own test: without a bar, left(-1) returns the whole text, and a plain "0" would
  // pass as a source number.
  if (bar < 0 || !ok || i < 0 || size_t(i) >= FSources.size()) {
    error = QStringLiteral("Unknown device \"%1\"").arg(deviceID);
    return nullptr;
  }
  return FSources[size_t(i)]->Open(deviceID.mid(bar + 1), error);
}

// --- short reads --------------------------------------------------------------------

TShortReadDevice::TShortReadDevice(std::unique_ptr<QIODevice> inner, qint64 limit)
    : FInner(std::move(inner)), FLimit(limit > 0 ? limit : 1)
{
}

qint64 TShortReadDevice::readData(char* data, qint64 maxSize)
{
  // With a limit of 100, a request for 4096 bytes yields 100 at most. The constructor raises a
  // limit below 1 to 1, because a read of 0 bytes would look like the end of the file.
  const qint64 got = FInner->read(data, qMin(maxSize, FLimit));
  if (got < 0)
    setErrorString(FInner->errorString());
  return got;
}

// --- kinds by name ----------------------------------------------------------------------

TContentType ContentTypeForName(const QString& name)
{
  static const QHash<QString, TContentType> kinds = [] {
    QHash<QString, TContentType> h;
    for (const char* e : {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "heic", "webp", "dng", "raw"})
      h.insert(QString::fromLatin1(e), TContentType::ctImage);
    for (const char* e : {"mp3", "wav", "flac", "ogg", "aac", "m4a", "wma", "opus", "amr"})
      h.insert(QString::fromLatin1(e), TContentType::ctAudio);
    for (const char* e : {"mp4", "avi", "mov", "mkv", "3gp", "wmv", "webm", "mpg", "mpeg"})
      h.insert(QString::fromLatin1(e), TContentType::ctVideo);
    for (const char* e : {"txt", "pdf", "doc", "docx", "odt", "xls", "xlsx", "ods", "ppt", "pptx", "html"})
      h.insert(QString::fromLatin1(e), TContentType::ctDocument);
    for (const char* e : {"m3u", "pls", "wpl"})
      h.insert(QString::fromLatin1(e), TContentType::ctPlayList);
    h.insert(QStringLiteral("vcf"), TContentType::ctContact);
    h.insert(QStringLiteral("ics"), TContentType::ctCalendar);
    h.insert(QStringLiteral("vcs"), TContentType::ctCalendar);
    return h;
  }();
  const qsizetype dot = name.lastIndexOf(u'.');
  // No dot gives -1 and a leading dot 0, so ".nomedia" counts as a name without an extension.
  if (dot <= 0)
    return TContentType::ctGenericFile;
  // Lower case makes "IMG_1.JPG" an image; unlisted extensions, and the empty one of "name.", are
  // generic files.
  return kinds.value(name.mid(dot + 1).toLower(), TContentType::ctGenericFile);
}

quint16 FormatCodeForName(const QString& name)
{
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0)
    return 0x3000;
  QString ext = name.mid(dot + 1).toLower();
  // The table knows only jpg; without this, photo.jpeg would get 0x3000 instead of 0x3801.
  if (ext == u"jpeg")
    ext = QStringLiteral("jpg");
  // The first format with that extension (jpg gives the camera format).
  for (const TFormatRow& row : ObjectFormatTable()) {
    // The empty extension of "name." matches the table's first row, which gives 0x3000 as well;
    // this holds only while ofUnknown stays ahead of the other rows without an extension.
    if (row.Code != 0 && ext == QLatin1String(row.Extension))
      return row.Code;
  }
  return 0x3000;
}

}  // namespace gantry
