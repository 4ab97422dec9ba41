// TZipWrite: construction and the adding of entries.

#include "transfer/ZipWrite.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "transfer/CopyThreads.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/FileStreams.h"
#include "transfer/ZipPrepack.h"
#include "transfer/ZipSegments.h"
#include "transfer/ZipThreads.h"

#include <QDateTime>

#include <sys/stat.h>

namespace {

quint32 DosTimeOf(FILETIME ft)
{
  return ZipDosTime(FileTimeToDosTime(ft));
}

// The Unix fields of an entry of the given type from path's own status
// (links followed: the entry holds what they lead to).
TZipUnixFields UnixFieldsOf(const QString& path, mode_t type, FILETIME writeTime)
{
  // Mode and owner are taken over when the path can be read and still has the expected type;
  // otherwise the fields keep their defaults and just the write time is set.
  TZipUnixFields f;
  f.WriteTime = writeTime;
  TStatInfo st;
  if (StatPath(path, true, &st) == SysErr::Success && (st.Mode & S_IFMT) == type) {
    // 07777 keeps the permission bits with setuid, setgid and sticky: a regular file with 0644
    // gives 0100644.
    f.Mode = quint16(type | (st.Mode & 07777));
    f.Uid = st.Owner;
    f.Gid = st.Group;
  }
  return f;
}

using TCopyResult::Err;

}  // namespace

// What one entry's headers hold, decided before its data is written.
struct TZipWrite::TEntryPlan {
  QString ListName;
  QByteArray Name;   // as stored: the name or its placeholder
  QByteArray Block;  // the enciphered name, or empty
  quint16 Version = TZipVersion::Default;
  quint16 Flags = 0;
  quint16 Method = TZipMethod::Stored;
  quint32 DosTime = 0;
  bool Encrypted = false;
  bool Compress = false;
  // Fixed before the header is written, because the zip64 field changes the header's length and
  // the data follows directly behind.
  bool LocalZip64 = false;
  bool Ae2 = false;
  TPKExtraEncField Aes;
  bool HasAes = false;
  // Segment and Offset say where the local header went; PatchLocalHeader and CutBack find it again
  // by them.
  int Segment = 0;
  qint64 Offset = 0;
  // Provisional until the data has been moved; then the real figures from the packer or the copy
  // replace them.
  quint32 Crc = 0;
  qint64 CSize = 0;
  qint64 USize = 0;
  TZipUnixFields Unix;

  // The entry record of the entry as planned.
  TPkHeader Header(quint16 attr, quint32 crc) const
  {
    // The CRC comes as a parameter since the recorded value may be 0 where the plan holds the real
    // sum.
    return TPkHeader{.FName = Name,
                     .EBuffer = Block,
                     .TimeStamp = DosTime,
                     .CRC = crc,
                     .PkVersion = Version,
                     .GpFlag = Flags,
                     .Attr = attr,
                     .CompMethod = Method,
                     .Segment = quint16(Segment),
                     .EncMode = HasAes ? quint16(Aes.Mode) : quint16(0),
                     .EncVers = HasAes ? Aes.Version : quint16(0),
                     .EncMeth = HasAes ? Aes.Method : quint16(0),
                     .Offset = Offset,
                     .CSize = CSize,
                     .USize = USize,
                     .WriteTime = ZipStoredWriteTime(Unix.WriteTime),
                     .Host = TZipHost::Unix,
                     .UnixMode = Unix.Mode,
                     .Uid = Unix.Uid,
                     .Gid = Unix.Gid};
  }
};

// Where an entry's data comes from: a file by name, or a stream the writer
// was given.
struct TZipWrite::TEntrySource {
  QString FileName;
  // MakePacker moves it into the worker, so afterwards it is empty. When it is null, FileName is
  // opened instead.
  std::unique_ptr<TStream> Stream;
  qint64 Size = 0;
};

// The function try block also covers the base constructor, so a file that cannot be created is
// reported as an EZipError too.
TZipWrite::TZipWrite(const QString& zipName, const QString& basicDirectory, qint64 maxSize,
                     const QByteArray& password, int keyMode, int bufSize) try
    : TZip(zipName, password, keyMode, bufSize, TZipOpenMode::zmCreate) {
  FBaseDir = basicDirectory.isEmpty() ? QString() : AddPathDelimiter(basicDirectory);
  FMaxSize = maxSize > 0 ? maxSize : 0;
  // The marker takes the first four bytes, so the first entry of a split archive starts at offset
  // 4.
  if (FMaxSize > 0)
    FStream->Write(TByteWriter().U32(TZipSig::SplitMarker).Data());
} catch (const Exception& e) {
  throw EZipError(SafeFormat(_("Error creating \"%s\""), {zipName}), Err(TCopyResult::CreateFile), e.Message());
}

TZipWrite::TZipWrite(const QString& zipName, const QString& basicDirectory, const QByteArray& password,
                     int keyMode, int bufSize)
    : TZipWrite(zipName, basicDirectory, 0, password, keyMode, bufSize)
{
}

TZipWrite::~TZipWrite()
{
  RemoveTemporarySegments();
}

void TZipWrite::RequireOpen() const
{
  if (!FStream || FComplete)
    throw EZipError(SafeFormat(_("Error adding file to \"%s\""), {FZName}), Err(TCopyResult::WriteFile),
                    _("The archive is closed"));
}

bool TZipWrite::CheckSegment(qint64 space) const
{
  // An exact fit still counts as room: with FMaxSize 1000 and position 900, 100 bytes give false
  // and 101 give true. Without a split limit the answer is false.
  return FMaxSize > 0 && FStream && FStream->Position() + space > FMaxSize;
}

void TZipWrite::Cancel()
{
  // The flag stays behind for the steps that run without a worker: CopyInParts looks at it between
  // segments, AddEntry once the data is through.
  FCanceled = true;
  CancelWorker();
}

void TZipWrite::Suspend()
{
  SetWorkerPaused(true);
}

void TZipWrite::Resume()
{
  SetWorkerPaused(false);
}

// --- Names -----------------------------------------------------------------------

QString TZipWrite::EntryNameFor(const QString& fileName) const
{
  // Names from outside the base directory would come out with "..": they
  // are refused here, like absolute names and NUL (EUnsafeNameError).
  return SafeRelativePath(fileName);
}

TZipWrite::TEntryPlan TZipWrite::PlanEntry(const QString& fileName, qint64 uSize, const TZipUnixFields& unixFields,
                                           bool compress, bool dir)
{
  // Settles everything that determines the header's length before a byte is written. An unsafe
  // name throws from here, so the callers can refuse it with the archive unchanged.
  TEntryPlan p;
  p.Unix = unixFields;
  p.ListName = fileName;
  QString name = EntryNameFor(fileName);
  if (dir && !name.endsWith(u'/'))
    name += u'/';
  bool utf8 = false;
  p.Name = EncodeZipName(name, utf8);
  if (utf8)
    p.Flags |= TZipFlag::Utf8;
  if (FEncNames && EncryptName(p.Name, p.Block)) {
    // The placeholder is the entry's number, counted from 1, in hex: with 26 entries in the list
    // the next one is 27 and gets "0000001B".
    p.Name = QString::number(FFileList.size() + 1, 16).toUpper().rightJustified(8, u'0').toLatin1();
    p.Flags |= TZipFlag::EncryptedName;
  }
  p.DosTime = DosTimeOf(unixFields.WriteTime);
  p.USize = uSize;
  if (dir) {
    // A folder has no data to encipher, so Encrypted stays false. The AES field is added just for
    // an enciphered name, and its version 2 goes with the CRC of 0 that AddDir records.
    p.Version = FEncrypt ? TZipVersion::Aes : TZipVersion::Default;
    if (FEncNames && !p.Block.isEmpty()) {
      p.HasAes = true;
      p.Aes = FPkExtraCrypt;
      p.Aes.Version = 2;
      p.Aes.Method = TZipMethod::Stored;
    }
    return p;
  }
  // Judged by the size known now; RunPacker rejects an entry that turns out to need 64-bit sizes
  // without the field.
  p.LocalZip64 = uSize > ZipLocalZip64Limit;
  // The CRC of so short a content would nearly give it away, so encrypted entries under 20 bytes
  // store none: 19 bytes give AE-2, 20 give AE-1.
  p.Ae2 = uSize < 20;
  if (FEncrypt) {
    p.Encrypted = true;
    p.Version = TZipVersion::Aes;
    p.Flags |= TZipFlag::Encrypted;
    p.Method = TZipMethod::Aes;
    // The compress argument is not consulted here: encrypted data is deflated whenever there is
    // any. The header's method names AES, and the real method stands in the AES field.
    p.Compress = uSize > 0;
    p.HasAes = true;
    p.Aes = FPkExtraCrypt;
    p.Aes.Version = p.Ae2 ? 2 : 1;
    p.Aes.Method = uSize > 0 ? TZipMethod::Deflated : TZipMethod::Stored;
  } else {
    p.Version = p.LocalZip64 ? TZipVersion::Zip64 : TZipVersion::Default;
    p.Compress = compress && uSize > 0;
    if (p.Compress) {
      p.Method = TZipMethod::Deflated;
      p.Flags |= TZipFlag::Deflated;
    }
  }
  return p;
}

namespace {

// The zip64 field comes first: PatchLocalHeader writes the sizes into it.
QByteArray LocalExtra(bool zip64, bool hasAes, const TPKExtraEncField& aes, const QByteArray& block,
                      const TZipUnixFields& unixFields)
{
  QByteArray extra;
  if (zip64)
    extra += Zip64LocalField(0, 0);
  if (hasAes)
    extra += aes.Bytes();
  if (!block.isEmpty())
    extra += ZipExtraField(TZipTag::EncryptedName, block);
  extra += ZipUnixExtra(unixFields);
  return extra;
}

}  // namespace

int TZipWrite::WriteLocalHeader(TEntryPlan& plan, QString& sysText)
{
  TZipLocalHeader h;
  h.VersionNeeded = plan.Version;
  h.Flags = plan.Flags;
  h.Method = plan.Method;
  h.DosTime = plan.DosTime;
  h.Crc = plan.Crc;
  h.Name = plan.Name;
  h.Extra = LocalExtra(plan.LocalZip64, plan.HasAes, plan.Aes, plan.Block, plan.Unix);
  // With the zip64 field the 32-bit sizes hold the marker value and the real ones stand in the
  // field, uncompressed size first.
  h.CSize = plan.LocalZip64 ? ZipMax32 : quint32(plan.CSize);
  h.USize = plan.LocalZip64 ? ZipMax32 : quint32(plan.USize);
  if (plan.LocalZip64)
    h.Extra.replace(0, TZipSize::Zip64LocalField, Zip64LocalField(quint64(plan.USize), quint64(plan.CSize)));
  // A header is kept whole in one segment. This comes before Segment and Offset are taken, since a
  // new segment changes both.
  if (CheckSegment(h.Size())) {
    if (const int value = NewSegment()) {
      sysText = FSegmentError;
      return Err(value);
    }
  }
  plan.Segment = FCurSeg;
  try {
    plan.Offset = FStream->Position();
    FStream->Write(h.Bytes());
  } catch (const ECodedError& e) {
    sysText = e.Message();
    return TCopyResult::WriteFailure(e.ErrorCode(), Err(TCopyResult::WriteFile));
  }
  return 0;
}

// --- Folders -----------------------------------------------------------------------

void TZipWrite::AddDir(const QString& dirName)
{
  RequireIdle(SafeFormat(_("Error adding directory to \"%s\""), {FZName}));
  RequireOpen();
  const QString dir = ExcludeTrailingPathDelimiter(dirName);
  if (!DirectoryExists(dir, true))
    return;
  // The base directory itself comes out empty or as "." and gets no entry.
  const QString rel = MakeRelativePath(FBaseDir, dir);
  if (rel.isEmpty() || rel == u".")
    return;
  const QString text = SafeFormat(_("Error adding directory to \"%s\""), {FZName});
  TEntryPlan plan;
  try {
    plan = PlanEntry(rel, 0, UnixFieldsOf(dir, S_IFDIR, DirTimestamps(dir, true).LastWriteTime), false, true);
  } catch (const EUnsafeNameError& e) {
    throw EZipError(text, Err(TCopyResult::IllegalHeader), e.Message());
  }
  QString sysText;
  if (const int value = WriteLocalHeader(plan, sysText)) {
    FErrorFlag = TCopyResult::Number(value) == TCopyResult::WriteFile ||
                 TCopyResult::Number(value) == TCopyResult::LowDiskSpace;
    throw EZipError(text, value, sysText);
  }
  qint64 attr = FileGetAttr(dir, true);
  attr = attr < 0 ? faDirectory : (attr | faDirectory);
  if (FResetChanged)
    attr &= ~qint64(faArchive);
  FFileList.push_back({rel, std::make_unique<TPkHeader>(plan.Header(quint16(attr), 0))});
}

QString TZipWrite::RemLastDir()
{
  RequireIdle(SafeFormat(_("Error adding directory to \"%s\""), {FZName}));
  if (FFileList.empty() || !FStream || FComplete)
    return {};
  const TEntry& last = FFileList.back();
  // FStream holds the current segment, so an offset from an earlier one would cut the wrong file.
  // A folder has no data, so cutting at its header removes the whole entry.
  if (!last.Header->IsDir() || last.Header->Segment != FCurSeg)
    return {};
  const QString name = last.Name;
  try {
    FStream->SetSize(last.Header->Offset);
    FStream->SetPosition(last.Header->Offset);
  } catch (const Exception&) {
    return {};
  }
  FFileList.pop_back();
  return name;
}

// --- Files ---------------------------------------------------------------------

void TZipWrite::AddFile(const QString& sourceName, const QString& fileName, const TFileData& fileData, int& ratio,
                        bool compress)
{
  RequireIdle(SafeFormat(_("Error adding file to \"%s\""), {FZName}));
  TEntrySource source;
  source.FileName = sourceName;
  source.Size = fileData.FileSize;
  ratio = -1;
  const QString text = SafeFormat(_("Error adding file to \"%s\""), {FZName});
  TEntryPlan plan;
  try {
    TZipUnixFields unixFields;
    // A mode that already says regular file is used as it is, which saves reading the status
    // again; otherwise the path is asked, with links followed.
    if (S_ISREG(fileData.UnixMode)) {
      unixFields.Mode = quint16(S_IFREG | (fileData.UnixMode & 07777));
      unixFields.Uid = fileData.Owner;
      unixFields.Gid = fileData.Group;
      unixFields.WriteTime = fileData.TimeStamps.LastWriteTime;
    } else {
      unixFields = UnixFieldsOf(sourceName, S_IFREG, fileData.TimeStamps.LastWriteTime);
    }
    plan = PlanEntry(fileName, fileData.FileSize, unixFields, compress, false);
  } catch (const EUnsafeNameError& e) {
    FErrorFlag = false;
    throw EZipError(text, Err(TCopyResult::IllegalHeader), e.Message());
  }
  AddEntry(plan, source, ratio);
}

void TZipWrite::AddFile(const QString& sourceName, const QString& fileName, int& ratio, bool compress)
{
  TFileData data;
  if (!FileExists(sourceName, true)) {
    FErrorFlag = false;
    throw EZipError(SafeFormat(_("Error adding file to \"%s\""), {FZName}), Err(TCopyResult::FileNotFound));
  }
  if (!FindFileData(sourceName, data)) {
    FErrorFlag = false;
    throw EZipError(SafeFormat(_("Error adding file to \"%s\""), {FZName}), Err(TCopyResult::ReadFile),
                    FormatLastError());
  }
  AddFile(sourceName, fileName, data, ratio, compress);
}

void TZipWrite::AddFile(const QString& sourceName, const QString& fileName, bool compress)
{
  int ratio = -1;
  AddFile(sourceName, fileName, ratio, compress);
}

void TZipWrite::AddFile(const QString& sourceName, int& ratio, bool compress)
{
  AddFile(sourceName, MakeRelativePath(FBaseDir, sourceName), ratio, compress);
}

void TZipWrite::AddFile(const QString& sourceName, bool compress)
{
  int ratio = -1;
  AddFile(sourceName, ratio, compress);
}

void TZipWrite::AddFile(const QString& sourceName, const TFileData& fileData, bool compress)
{
  int ratio = -1;
  AddFile(sourceName, MakeRelativePath(FBaseDir, sourceName), fileData, ratio, compress);
}

void TZipWrite::AddFileFrom(const QString& sourceName, const QString& filePath, const TFileData& fileData,
                            int& ratio, bool compress)
{
  // The data is read from sourceName while filePath gives the entry its name, so the two may lie
  // in different places.
  AddFile(sourceName, MakeRelativePath(FBaseDir, filePath), fileData, ratio, compress);
}

void TZipWrite::AddFiles(const QString& directory, const QString& filter, const QString& subDir, int& count,
                         QStringList* errList)
{
  // An empty mask ends the loop: an empty filter adds nothing, and "*.a;" looks for "*.a" alone.
  for (const QString& mask : filter.split(u';')) {
    if (mask.isEmpty())
      break;
    TSearchRec rec;
    for (int found = FindFirst(JoinPath(directory, mask), faAnyFile, rec); found == 0; found = FindNext(rec)) {
      if (rec.Name == u"." || rec.Name == u".." || (rec.Attr & faDirectory))
        continue;
      try {
        AddFile(JoinPath(directory, rec.Name), JoinPath(subDir, rec.Name), true);
        // Reached for files that went in; one that fails is noted in errList, and the search goes
        // on with the next.
        ++count;
      } catch (const EZipError& e) {
        if (errList)
          errList->append(e.SysErrorMsg());
      }
    }
    FindClose(rec);
  }
}

// --- Streams --------------------------------------------------------------------

void TZipWrite::AddStream(std::unique_ptr<TStream> sourceStream, const QString& name, bool compress)
{
  const QString text = SafeFormat(_("Error adding stream to \"%s\""), {FZName});
  RequireIdle(text);
  if (!sourceStream)
    throw EZipError(text, Err(TCopyResult::UndefinedStream));
  TEntrySource source;
  try {
    source.Size = sourceStream->Size();
    sourceStream->SetPosition(0);
  } catch (const Exception& e) {
    throw EZipError(text, Err(TCopyResult::ReadFile), e.Message());
  }
  source.Stream = std::move(sourceStream);
  TEntryPlan plan;
  try {
    const TZipUnixFields unixFields{.Mode = S_IFREG | 0644, .WriteTime = LocalDateTimeToFileTime(NowDateTime())};
    plan = PlanEntry(name, source.Size, unixFields, compress, false);
  } catch (const EUnsafeNameError& e) {
    throw EZipError(text, Err(TCopyResult::IllegalHeader), e.Message());
  }
  int ratio = -1;
  try {
    AddEntry(plan, source, ratio);
  } catch (const EZipError& e) {
    throw EZipError(text, e.ErrorCode(), e.SysErrorMsg());
  }
}

// --- The core add -------------------------------------------------------------

void TZipWrite::AddEntry(TEntryPlan& plan, TEntrySource& source, int& ratio)
{
  // Files and streams all end here. The header goes out first with provisional values, the data
  // follows, the header is patched, and the entry is recorded last, so a failed one does not reach
  // FFileList.
  RequireOpen();
  const QString text = SafeFormat(_("Error adding file to \"%s\""), {FZName});
  // The length of stored data is known in advance, so it can run straight across segments; a
  // deflated or encrypted length is not, and that data is staged first.
  const bool storedSplit = FMaxSize > 0 && !plan.Encrypted && !plan.Compress;
  if (storedSplit)
    plan.CSize = plan.USize;  // known before the copy; only the CRC is patched afterwards
  else
    plan.CSize = plan.USize = 0;
  int value = 0;
  QString sysText;
  try {
    value = WriteLocalHeader(plan, sysText);
    // With encryption even an empty entry goes to the packer, since the AES stream has its salt
    // and authentication code around no data.
    if (value == 0 && source.Stream && source.Size == 0 && !plan.Encrypted) {
      // An empty stream has no data to move: CRC and sizes stay 0.
    } else if (value == 0) {
      value = FMaxSize <= 0 ? PackUnsplit(plan, source, sysText)
              : storedSplit ? CopyStoredSplit(plan, source, sysText)
                            : PackSplit(plan, source, sysText);
    }
    // A cancel that arrives after the last byte still fails the entry.
    if (value == 0 && FCanceled)
      value = TCopyResult::Cancelled;
  } catch (const EZipError& e) {
    value = TCopyResult::Number(e.ErrorCode()) | (e.ErrorCode() & 0xF00);
    sysText = e.SysErrorMsg();
  }
  if (value != 0) {
    const int number = TCopyResult::Number(value);
    // Tells a failure to write the archive from one of the source, after which CutBack can restore
    // the archive.
    FErrorFlag = number == TCopyResult::WriteFile || number == TCopyResult::LowDiskSpace;
    if (number != TCopyResult::LowDiskSpace)
      CutBack(plan);
    throw EZipError(text, value, sysText);
  }
  FErrorFlag = false;
  if (plan.Compress && plan.USize >= 1) {
    // In thousandths: 250 bytes left of 1000 give 250. At 1000 or more nothing was gained, and -1
    // is reported.
    const int r = PerMille(plan.CSize, plan.USize);
    ratio = r >= 1000 ? -1 : r;
  } else {
    ratio = -1;
  }
  qint64 attr = 0;
  if (!source.FileName.isEmpty()) {
    attr = FileGetAttr(source.FileName, true);
    attr = attr < 0 ? faArchive : (attr & 0xFFFF);
    if (FResetChanged)
      attr &= ~qint64(faArchive);
  }
  // The same rule as in PatchLocalHeader, so that the local header and the record agree.
  const quint32 crc = plan.Encrypted && plan.Ae2 ? 0 : plan.Crc;
  FFileList.push_back({plan.ListName, std::make_unique<TPkHeader>(plan.Header(quint16(attr), crc))});
}

void TZipWrite::CutBack(const TEntryPlan& plan)
{
  // Data that ran into a later segment cannot be taken back; the failure
  // (a write error or a full device) makes the archive unusable anyway.
  if (!FStream || plan.Segment != FCurSeg)
    return;
  try {
    FStream->SetSize(plan.Offset);
    FStream->SetPosition(plan.Offset);
  } catch (const Exception&) {
    // The next add fails on the same stream and says why.
  }
}

std::unique_ptr<TZipWriteThread> TZipWrite::MakePacker(TEntrySource& source, TStream& dest, bool compress)
{
  auto worker = source.Stream
                    ? std::make_unique<TZipWriteThread>(std::move(source.Stream), FEncryption.get(), &dest, compress,
                                                        SpeedLimit(), FBufferSize, FPriority, FOnProgress)
                    : std::make_unique<TZipWriteThread>(source.FileName, FEncryption.get(), &dest, compress,
                                                        SpeedLimit(), FBufferSize, FPriority, FOnProgress);
  worker->SetTempDir(FZipTmpDir);
  return worker;
}

int TZipWrite::RunPacker(TZipWriteThread& worker, TEntryPlan& plan, QString& sysText)
{
  const int code = RunWorker(worker);
  sysText = worker.SysErrorMsg();
  if (code != 0)
    return code & 0xFFF;
  plan.Crc = worker.Crc();
  plan.USize = worker.UncompressedTotal();
  plan.CSize = worker.CompressedTotal();
  // The header is already out without the zip64 field, and 32 bits cannot hold these sizes, so the
  // entry fails instead of storing cut-off numbers.
  if (!plan.LocalZip64 && (ZipNeeds64(quint64(plan.USize)) || ZipNeeds64(quint64(plan.CSize)))) {
    sysText = _("The file grew beyond 4 GiB while it was packed");
    return Err(TCopyResult::ReadFile);
  }
  return 0;
}

// True means the entry was dealt with here, also when writing failed; value then holds the result.
// False means nothing was written and the entry has to be packed the usual way.
bool TZipWrite::WritePrepacked(TEntryPlan& plan, const TEntrySource& source, int& value, QString& sysText)
{
  TPrepackedEntry entry;
  // Take comes last, so it is asked just for entries that could use its data: a file, deflated,
  // not encrypted, as entry.Data is written unchanged.
  if (!FPrepacker || plan.Encrypted || !plan.Compress || source.FileName.isEmpty() ||
      !FPrepacker->Take(source.FileName, source.Size, entry))
    return false;
  try {
    FStream->Write(entry.Data);
  } catch (const ECodedError& e) {
    sysText = e.Message();
    value = TCopyResult::WriteFailure(e.ErrorCode(), Err(TCopyResult::WriteFile));
    return true;
  }
  plan.Crc = entry.Crc;
  plan.USize = entry.USize;
  plan.CSize = entry.Data.size();
  value = PatchLocalHeader(plan, sysText);
  return true;
}

int TZipWrite::PackUnsplit(TEntryPlan& plan, TEntrySource& source, QString& sysText)
{
  if (int value = 0; WritePrepacked(plan, source, value, sysText))
    return value;
  auto worker = MakePacker(source, *FStream, plan.Compress);
  if (const int value = RunPacker(*worker, plan, sysText))
    return value;
  return PatchLocalHeader(plan, sysText);
}

int TZipWrite::PackSplit(TEntryPlan& plan, TEntrySource& source, QString& sysText)
{
  // Packed first into a stream of its own, as the packed length decides how the data is divided
  // and belongs in the header.
  std::unique_ptr<TStream> staging;
  try {
    staging = CreateStagingStream(source.Size);
  } catch (const Exception& e) {
    sysText = e.Message();
    return Err(TCopyResult::CreateFile);
  }
  {
    auto worker = MakePacker(source, *staging, plan.Compress);
    if (const int value = RunPacker(*worker, plan, sysText))
      return value;
  }
  // The header is still in the current segment: patch it before the data follows.
  if (const int value = PatchLocalHeader(plan, sysText))
    return value;
  try {
    staging->SetPosition(0);
  } catch (const Exception& e) {
    sysText = e.Message();
    return Err(TCopyResult::ReadFile);
  }
  return CopyInParts(*staging, plan.CSize, sysText);
}

int TZipWrite::CopyStoredSplit(TEntryPlan& plan, TEntrySource& source, QString& sysText)
{
  std::unique_ptr<TStream> file;
  if (!source.Stream) {
    try {
      file = std::make_unique<TFileStream>(source.FileName, fmOpenRead | fmShareDenyNone, true);
    } catch (const Exception& e) {
      sysText = e.Message();
      return Err(TCopyResult::OpenFile);
    }
  }
  TStream& data = source.Stream ? *source.Stream : *file;
  // The CRC is summed over the very bytes that are copied, in the one pass.
  TCrcReadStream crc(data);
  if (const int value = CopyInParts(crc, plan.USize, sysText))
    return value;
  char extra = 0;
  try {
    // Asks the source itself for one more byte, not the CRC stream, so the byte stays out of the
    // sum. At the expected end the read gives 0.
    if (data.Read(&extra, 1) != 0) {
      sysText = SafeFormat(_("The source grew beyond its %d bytes while it was copied"), {plan.USize});
      return Err(TCopyResult::ReadFile);
    }
  } catch (const Exception& e) {
    sysText = e.Message();
    return Err(TCopyResult::ReadFile);
  }
  plan.Crc = crc.Crc();
  return PatchLocalHeader(plan, sysText);
}

int TZipWrite::CopyInParts(TStream& data, qint64 length, QString& sysText)
{
  // A count of 0 or less copies nothing, which covers a header that just filled its segment.
  auto copy = [&](qint64 count, bool speedLimit) {
    if (count <= 0)
      return 0;
    const int value = CopyStreamPart(data, *FStream, count, speedLimit, sysText);
    return value ? Err(value) : 0;
  };
  // With FMaxSize 1000, position 900 and length 2500, 100 bytes go here and 2400 remain. Two full
  // segments of 1000 follow, and the last 400 go into a third new one.
  const qint64 space = FMaxSize - FStream->Position();
  if (length <= space) {
    DoProgress(TFileAction::acZipCopy, -length, false);
    return copy(length, false);
  }
  DoProgress(TFileAction::acZipCopy, -space, SpeedLimit());
  int value = copy(space, SpeedLimit());
  // space is negative if the position is already past the limit; rest must not grow beyond length
  // then.
  qint64 rest = length - std::max<qint64>(space, 0);
  if (value == 0 && !FCanceled && (value = NewSegment()) != 0)
    value = Err(value);
  // A rest of exactly FMaxSize is left to the copy after the loop; with >= a further, empty
  // segment would be started.
  while (value == 0 && !FCanceled && rest > FMaxSize) {
    DoProgress(TFileAction::acSegmentCopy, -FMaxSize, SpeedLimit());
    value = copy(FMaxSize, SpeedLimit());
    rest -= FMaxSize;
    if (value == 0 && (value = NewSegment()) != 0)
      value = Err(value);
  }
  if (value == 0 && !FCanceled) {
    DoProgress(TFileAction::acSegmentCopy, -rest, SpeedLimit());
    value = copy(rest, SpeedLimit());
  }
  if (value == 0 && FCanceled)
    value = TCopyResult::Cancelled;
  if (value != 0 && sysText.isEmpty())
    sysText = FSegmentError;
  return value;
}

int TZipWrite::PatchLocalHeader(const TEntryPlan& plan, QString& sysText)
{
  TByteWriter crc;
  crc.U32(plan.Encrypted && plan.Ae2 ? 0 : plan.Crc);
  TByteWriter sizes;
  qint64 sizesAt = 0;
  if (plan.LocalZip64) {
    // The zip64 field holds the uncompressed size first, the fixed header below the compressed one
    // first.
    sizes.U64(quint64(plan.USize)).U64(quint64(plan.CSize));
    // Skips the fixed header, the name and the field's tag and length (4 bytes): for an 8-byte
    // name, 30 + 8 + 4 = 42 past the header's start. This holds while the zip64 field is first in
    // the extra data.
    sizesAt = plan.Offset + TZipSize::LocalHeader + plan.Name.size() + 4;
  } else {
    sizes.U32(quint32(plan.CSize)).U32(quint32(plan.USize));
    // In the fixed header the CRC stands at 14 and the two sizes follow at 18 and 22.
    sizesAt = plan.Offset + 18;
  }
  try {
    std::unique_ptr<TFileStream> earlier;
    TStream* target = FStream.get();
    // Data copied straight across segments can leave its header in an earlier file than the one
    // FStream holds, so that file is opened again. PackSplit patches before the data moves and
    // finds its header in FStream.
    if (plan.Segment != FCurSeg) {
      earlier = std::make_unique<TFileStream>(SegmentPath(plan.Segment), fmOpenReadWrite);
      target = earlier.get();
    }
    // Writing goes on from this position after the patch; without the way back the next data would
    // overwrite the entry.
    const qint64 back = target->Position();
    target->SetPosition(plan.Offset + 14);
    target->Write(crc.Data());
    target->SetPosition(sizesAt);
    target->Write(sizes.Data());
    target->SetPosition(back);
  } catch (const ECodedError& e) {
    sysText = e.Message();
    return TCopyResult::WriteFailure(e.ErrorCode(), Err(TCopyResult::WriteFile));
  }
  return 0;
}
