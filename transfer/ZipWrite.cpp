// TZipWrite: construction and the adding of entries.

#include "transfer/ZipWrite.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"
#include "transfer/CopyThreads.h"
#include "transfer/ExtFileTools.h"
#include "transfer/ZipPrepack.h"
#include "transfer/FileErrors.h"
#include "transfer/FileStreams.h"
#include "transfer/ZipSegments.h"
#include "transfer/ZipThreads.h"

#include <QDateTime>

namespace {

quint32 DosTimeOf(FILETIME ft)
{
  return ZipDosTime(FileTimeToDosTime(ft));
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
  bool LocalZip64 = false;
  bool Ae2 = false;
  TPKExtraEncField Aes;
  bool HasAes = false;
  int Segment = 0;
  qint64 Offset = 0;
  quint32 Crc = 0;
  qint64 CSize = 0;
  qint64 USize = 0;

  // The entry record of the entry as planned.
  TPkHeader Header(quint16 attr, quint32 crc) const
  {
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
                     .USize = USize};
  }
};

// Where an entry's data comes from: a file by name, or a stream the writer
// was given.
struct TZipWrite::TEntrySource {
  QString FileName;
  std::unique_ptr<TStream> Stream;
  qint64 Size = 0;
};

TZipWrite::TZipWrite(const QString& ZipName, const QString& BasicDirectory, qint64 AMaxSize,
                     const QByteArray& Password, int AKeyMode, int ABufSize) try
    : TZip(ZipName, Password, AKeyMode, ABufSize, TZipOpenMode::zmCreate) {
  FBaseDir = BasicDirectory.isEmpty() ? QString() : AddPathDelimiter(BasicDirectory);
  fMaxSize = AMaxSize > 0 ? AMaxSize : 0;
  if (fMaxSize > 0)
    FStream->Write(TByteWriter().U32(TZipSig::SplitMarker).Data());
} catch (const Exception& e) {
  throw EZipError(SafeFormat(_("Error creating \"%s\""), {ZipName}), Err(TCopyResult::CreateFile), e.Message());
}

TZipWrite::TZipWrite(const QString& ZipName, const QString& BasicDirectory, const QByteArray& Password,
                     int AKeyMode, int ABufSize)
    : TZipWrite(ZipName, BasicDirectory, 0, Password, AKeyMode, ABufSize)
{
}

TZipWrite::~TZipWrite()
{
  RemoveTemporarySegments();
}

void TZipWrite::RequireOpen() const
{
  if (!FStream || FComplete)
    throw EZipError(SafeFormat(_("Error adding file to \"%s\""), {ZName}), Err(TCopyResult::WriteFile),
                    _("The archive is closed"));
}

bool TZipWrite::CheckSegment(qint64 ASpace) const
{
  return fMaxSize > 0 && FStream && FStream->Position() + ASpace > fMaxSize;
}

void TZipWrite::Cancel()
{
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

QString TZipWrite::EntryNameFor(const QString& FileName) const
{
  // Names from outside the base directory would come out with "..": they
  // are refused here, like absolute names and NUL (EUnsafeNameError).
  return SafeRelativePath(FileName);
}

TZipWrite::TEntryPlan TZipWrite::PlanEntry(const QString& FileName, qint64 USize, quint32 DosTime, bool ACompress,
                                           bool Dir)
{
  TEntryPlan p;
  p.ListName = FileName;
  QString name = EntryNameFor(FileName);
  if (Dir && !name.endsWith(u'/'))
    name += u'/';
  bool utf8 = false;
  p.Name = EncodeZipName(name, utf8);
  if (utf8)
    p.Flags |= TZipFlag::Utf8;
  if (FEncNames && EncryptName(p.Name, p.Block)) {
    p.Name = QString::number(FileList.size() + 1, 16).toUpper().rightJustified(8, u'0').toLatin1();
    p.Flags |= TZipFlag::EncryptedName;
  }
  p.DosTime = DosTime;
  p.USize = USize;
  if (Dir) {
    p.Version = FEncrypt ? TZipVersion::Aes : TZipVersion::Default;
    if (FEncNames && !p.Block.isEmpty()) {
      p.HasAes = true;
      p.Aes = PkExtraCrypt;
      p.Aes.Version = 2;
      p.Aes.Method = TZipMethod::Stored;
    }
    return p;
  }
  p.LocalZip64 = USize > ZipLocalZip64Limit;
  p.Ae2 = USize < 20;
  if (FEncrypt) {
    p.Encrypted = true;
    p.Version = TZipVersion::Aes;
    p.Flags |= TZipFlag::Encrypted;
    p.Method = TZipMethod::Aes;
    p.Compress = USize > 0;
    p.HasAes = true;
    p.Aes = PkExtraCrypt;
    p.Aes.Version = p.Ae2 ? 2 : 1;
    p.Aes.Method = USize > 0 ? TZipMethod::Deflated : TZipMethod::Stored;
  } else {
    p.Version = p.LocalZip64 ? TZipVersion::Zip64 : TZipVersion::Default;
    p.Compress = ACompress && USize > 0;
    if (p.Compress) {
      p.Method = TZipMethod::Deflated;
      p.Flags |= TZipFlag::Deflated;
    }
  }
  return p;
}

namespace {

QByteArray LocalExtra(bool zip64, bool hasAes, const TPKExtraEncField& aes, const QByteArray& block)
{
  QByteArray extra;
  if (zip64)
    extra += Zip64LocalField(0, 0);
  if (hasAes)
    extra += aes.Bytes();
  if (!block.isEmpty())
    extra += ZipExtraField(TZipTag::EncryptedName, block);
  return extra;
}

}  // namespace

int TZipWrite::WriteLocalHeader(TEntryPlan& Plan, QString& SysText)
{
  TZipLocalHeader h;
  h.VersionNeeded = Plan.Version;
  h.Flags = Plan.Flags;
  h.Method = Plan.Method;
  h.DosTime = Plan.DosTime;
  h.Crc = Plan.Crc;
  h.Name = Plan.Name;
  h.Extra = LocalExtra(Plan.LocalZip64, Plan.HasAes, Plan.Aes, Plan.Block);
  h.CSize = Plan.LocalZip64 ? ZipMax32 : quint32(Plan.CSize);
  h.USize = Plan.LocalZip64 ? ZipMax32 : quint32(Plan.USize);
  if (Plan.LocalZip64)
    h.Extra.replace(0, TZipSize::Zip64LocalField, Zip64LocalField(quint64(Plan.USize), quint64(Plan.CSize)));
  if (CheckSegment(h.Size())) {
    if (const int value = NewSegment()) {
      SysText = FSegmentError;
      return Err(value);
    }
  }
  Plan.Segment = FCurSeg;
  try {
    Plan.Offset = FStream->Position();
    FStream->Write(h.Bytes());
  } catch (const ECodedError& e) {
    SysText = e.Message();
    return TCopyResult::WriteFailure(e.ErrorCode(), Err(TCopyResult::WriteFile));
  }
  return 0;
}

// --- Folders -----------------------------------------------------------------------

void TZipWrite::AddDir(const QString& DirName)
{
  RequireIdle(SafeFormat(_("Error adding directory to \"%s\""), {ZName}));
  RequireOpen();
  const QString dir = ExcludeTrailingPathDelimiter(DirName);
  if (!XlDirectoryExists(dir, true))
    return;
  const QString rel = MakeRelativePath(FBaseDir, dir);
  if (rel.isEmpty() || rel == u".")
    return;
  const QString text = SafeFormat(_("Error adding directory to \"%s\""), {ZName});
  TEntryPlan plan;
  try {
    plan = PlanEntry(rel, 0, DosTimeOf(XlGetDirTimes(dir, true).LastWriteTime), false, true);
  } catch (const EUnsafeNameError& e) {
    throw EZipError(text, Err(TCopyResult::IllegalHeader), e.Message());
  }
  QString sysText;
  if (const int value = WriteLocalHeader(plan, sysText)) {
    FErrorFlag = TCopyResult::Number(value) == TCopyResult::WriteFile ||
                 TCopyResult::Number(value) == TCopyResult::LowDiskSpace;
    throw EZipError(text, value, sysText);
  }
  qint64 attr = XlFileGetAttr(dir, true);
  attr = attr < 0 ? faDirectory : (attr | faDirectory);
  if (FResetArchive)
    attr &= ~qint64(faArchive);
  FileList.push_back({rel, std::make_unique<TPkHeader>(plan.Header(quint16(attr), 0))});
}

QString TZipWrite::RemLastDir()
{
  RequireIdle(SafeFormat(_("Error adding directory to \"%s\""), {ZName}));
  if (FileList.empty() || !FStream || FComplete)
    return {};
  const TEntry& last = FileList.back();
  if (!last.Header->IsDir() || last.Header->Segment != FCurSeg)
    return {};
  const QString name = last.Name;
  try {
    FStream->SetSize(last.Header->Offset);
    FStream->SetPosition(last.Header->Offset);
  } catch (const Exception&) {
    return {};
  }
  FileList.pop_back();
  return name;
}

// --- Files ---------------------------------------------------------------------

void TZipWrite::AddFile(const QString& SourceName, const QString& FileName, const TFileData& FileData, int& ARatio,
                        bool ACompress)
{
  RequireIdle(SafeFormat(_("Error adding file to \"%s\""), {ZName}));
  TEntrySource source;
  source.FileName = SourceName;
  source.Size = FileData.FileSize;
  ARatio = -1;
  const QString text = SafeFormat(_("Error adding file to \"%s\""), {ZName});
  TEntryPlan plan;
  try {
    plan = PlanEntry(FileName, FileData.FileSize, DosTimeOf(FileData.TimeStamps.LastWriteTime), ACompress, false);
  } catch (const EUnsafeNameError& e) {
    FErrorFlag = false;
    throw EZipError(text, Err(TCopyResult::IllegalHeader), e.Message());
  }
  AddEntry(plan, source, ARatio);
}

void TZipWrite::AddFile(const QString& SourceName, const QString& FileName, int& ARatio, bool ACompress)
{
  TFileData data;
  if (!XlFileExists(SourceName, true)) {
    FErrorFlag = false;
    throw EZipError(SafeFormat(_("Error adding file to \"%s\""), {ZName}), Err(TCopyResult::FileNotFound));
  }
  if (!FindFileData(LongPathName(SourceName), data)) {
    FErrorFlag = false;
    throw EZipError(SafeFormat(_("Error adding file to \"%s\""), {ZName}), Err(TCopyResult::ReadFile),
                    FormatLastError());
  }
  AddFile(SourceName, FileName, data, ARatio, ACompress);
}

void TZipWrite::AddFile(const QString& SourceName, const QString& FileName, bool ACompress)
{
  int ratio = -1;
  AddFile(SourceName, FileName, ratio, ACompress);
}

void TZipWrite::AddFile(const QString& SourceName, int& ARatio, bool ACompress)
{
  AddFile(SourceName, MakeRelativePath(FBaseDir, SourceName), ARatio, ACompress);
}

void TZipWrite::AddFile(const QString& SourceName, bool ACompress)
{
  int ratio = -1;
  AddFile(SourceName, ratio, ACompress);
}

void TZipWrite::AddFile(const QString& SourceName, const TFileData& FileData, bool ACompress)
{
  int ratio = -1;
  AddFile(SourceName, MakeRelativePath(FBaseDir, SourceName), FileData, ratio, ACompress);
}

void TZipWrite::AddFileFrom(const QString& SourceName, const QString& FilePath, const TFileData& FileData,
                            int& ARatio, bool ACompress)
{
  AddFile(SourceName, MakeRelativePath(FBaseDir, FilePath), FileData, ARatio, ACompress);
}

void TZipWrite::AddFiles(const QString& Directory, const QString& Filter, const QString& SubDir, int& Count,
                         QStringList* ErrList)
{
  for (const QString& mask : Filter.split(u';')) {
    if (mask.isEmpty())
      break;
    TSearchRec rec;
    for (int found = XlFindFirst(JoinPath(Directory, mask), faAnyFile, rec); found == 0; found = FindNext(rec)) {
      if (rec.Name == u"." || rec.Name == u".." || (rec.Attr & faDirectory))
        continue;
      try {
        AddFile(JoinPath(Directory, rec.Name), JoinPath(SubDir, rec.Name), true);
        ++Count;
      } catch (const EZipError& e) {
        if (ErrList)
          ErrList->append(e.SysErrorMsg());
      }
    }
    FindClose(rec);
  }
}

// --- Streams --------------------------------------------------------------------

void TZipWrite::AddStream(std::unique_ptr<TStream> ASource, const QString& AName, bool ACompress)
{
  const QString text = SafeFormat(_("Error adding stream to \"%s\""), {ZName});
  RequireIdle(text);
  if (!ASource)
    throw EZipError(text, Err(TCopyResult::UndefinedStream));
  TEntrySource source;
  try {
    source.Size = ASource->Size();
    ASource->SetPosition(0);
  } catch (const Exception& e) {
    throw EZipError(text, Err(TCopyResult::ReadFile), e.Message());
  }
  source.Stream = std::move(ASource);
  TEntryPlan plan;
  try {
    plan = PlanEntry(AName, source.Size, DosTimeOf(LocalDateTimeToFileTime(NowDateTime())), ACompress, false);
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

void TZipWrite::AddEntry(TEntryPlan& Plan, TEntrySource& Source, int& ARatio)
{
  RequireOpen();
  const QString text = SafeFormat(_("Error adding file to \"%s\""), {ZName});
  const bool storedSplit = fMaxSize > 0 && !Plan.Encrypted && !Plan.Compress;
  if (storedSplit)
    Plan.CSize = Plan.USize;  // known before the copy; only the CRC is patched afterwards
  else
    Plan.CSize = Plan.USize = 0;
  int value = 0;
  QString sysText;
  try {
    value = WriteLocalHeader(Plan, sysText);
    if (value == 0 && Source.Stream && Source.Size == 0 && !Plan.Encrypted) {
      // An empty stream has no data to move: CRC and sizes stay 0.
    } else if (value == 0) {
      value = fMaxSize <= 0 ? PackUnsplit(Plan, Source, sysText)
              : storedSplit ? CopyStoredSplit(Plan, Source, sysText)
                            : PackSplit(Plan, Source, sysText);
    }
    if (value == 0 && FCanceled)
      value = TCopyResult::Cancelled;
  } catch (const EZipError& e) {
    value = TCopyResult::Number(e.ErrorCode()) | (e.ErrorCode() & 0xF00);
    sysText = e.SysErrorMsg();
  }
  if (value != 0) {
    const int number = TCopyResult::Number(value);
    FErrorFlag = number == TCopyResult::WriteFile || number == TCopyResult::LowDiskSpace;
    if (number != TCopyResult::LowDiskSpace)
      CutBack(Plan);
    throw EZipError(text, value, sysText);
  }
  FErrorFlag = false;
  if (Plan.Compress && Plan.USize >= 1) {
    const int r = PerMille(Plan.CSize, Plan.USize);
    ARatio = r >= 1000 ? -1 : r;
  } else {
    ARatio = -1;
  }
  qint64 attr = 0;
  if (!Source.FileName.isEmpty()) {
    attr = XlFileGetAttr(Source.FileName, true);
    attr = attr < 0 ? faArchive : (attr & 0xFFFF);
    if (FResetArchive)
      attr &= ~qint64(faArchive);
  }
  const quint32 crc = Plan.Encrypted && Plan.Ae2 ? 0 : Plan.Crc;
  FileList.push_back({Plan.ListName, std::make_unique<TPkHeader>(Plan.Header(quint16(attr), crc))});
}

void TZipWrite::CutBack(const TEntryPlan& Plan)
{
  // Data that ran into a later segment cannot be taken back; the failure
  // (a write error or a full device) makes the archive unusable anyway.
  if (!FStream || Plan.Segment != FCurSeg)
    return;
  try {
    FStream->SetSize(Plan.Offset);
    FStream->SetPosition(Plan.Offset);
  } catch (const Exception&) {
    // The next add fails on the same stream and says why.
  }
}

std::unique_ptr<TZipWriteThread> TZipWrite::MakePacker(TEntrySource& Source, TStream& Dest, bool Compress)
{
  auto worker = Source.Stream
                    ? std::make_unique<TZipWriteThread>(std::move(Source.Stream), FEncryption.get(), &Dest, Compress,
                                                        SpeedLimit(), FBufferSize, FPriority, FOnProgress)
                    : std::make_unique<TZipWriteThread>(Source.FileName, FEncryption.get(), &Dest, Compress,
                                                        SpeedLimit(), FBufferSize, FPriority, FOnProgress);
  worker->SetTempDir(fZipTmpDir);
  return worker;
}

int TZipWrite::RunPacker(TZipWriteThread& Worker, TEntryPlan& Plan, QString& SysText)
{
  const int code = RunWorker(Worker);
  SysText = Worker.SysErrorMsg();
  if (code != 0)
    return code & 0xFFF;
  Plan.Crc = Worker.Crc();
  Plan.USize = Worker.UncompressedTotal();
  Plan.CSize = Worker.CompressedTotal();
  if (!Plan.LocalZip64 && (ZipNeeds64(quint64(Plan.USize)) || ZipNeeds64(quint64(Plan.CSize)))) {
    SysText = _("The file grew beyond 4 GiB while it was packed");
    return Err(TCopyResult::ReadFile);
  }
  return 0;
}

bool TZipWrite::WritePrepacked(TEntryPlan& Plan, const TEntrySource& Source, int& value, QString& SysText)
{
  TPrepackedEntry entry;
  if (!FPrepacker || Plan.Encrypted || !Plan.Compress || Source.FileName.isEmpty() ||
      !FPrepacker->Take(Source.FileName, Source.Size, entry))
    return false;
  try {
    FStream->Write(entry.Data);
  } catch (const ECodedError& e) {
    SysText = e.Message();
    value = TCopyResult::WriteFailure(e.ErrorCode(), Err(TCopyResult::WriteFile));
    return true;
  }
  Plan.Crc = entry.Crc;
  Plan.USize = entry.USize;
  Plan.CSize = entry.Data.size();
  value = PatchLocalHeader(Plan, SysText);
  return true;
}

int TZipWrite::PackUnsplit(TEntryPlan& Plan, TEntrySource& Source, QString& SysText)
{
  if (int value = 0; WritePrepacked(Plan, Source, value, SysText))
    return value;
  auto worker = MakePacker(Source, *FStream, Plan.Compress);
  if (const int value = RunPacker(*worker, Plan, SysText))
    return value;
  return PatchLocalHeader(Plan, SysText);
}

int TZipWrite::PackSplit(TEntryPlan& Plan, TEntrySource& Source, QString& SysText)
{
  std::unique_ptr<TStream> staging;
  try {
    staging = CreateStagingStream(Source.Size);
  } catch (const Exception& e) {
    SysText = e.Message();
    return Err(TCopyResult::CreateFile);
  }
  {
    auto worker = MakePacker(Source, *staging, Plan.Compress);
    if (const int value = RunPacker(*worker, Plan, SysText))
      return value;
  }
  // The header is still in the current segment: patch it before the data follows.
  if (const int value = PatchLocalHeader(Plan, SysText))
    return value;
  try {
    staging->SetPosition(0);
  } catch (const Exception& e) {
    SysText = e.Message();
    return Err(TCopyResult::ReadFile);
  }
  return CopyInParts(*staging, Plan.CSize, SysText);
}

int TZipWrite::CopyStoredSplit(TEntryPlan& Plan, TEntrySource& Source, QString& SysText)
{
  std::unique_ptr<TStream> file;
  if (!Source.Stream) {
    try {
      file = std::make_unique<TFileStream>(LongPathName(Source.FileName), fmOpenRead | fmShareDenyNone, true);
    } catch (const Exception& e) {
      SysText = e.Message();
      return Err(TCopyResult::OpenFile);
    }
  }
  TStream& data = Source.Stream ? *Source.Stream : *file;
  // The CRC is summed over the very bytes that are copied, in the one pass.
  TCrcReadStream crc(data);
  if (const int value = CopyInParts(crc, Plan.USize, SysText))
    return value;
  char extra = 0;
  try {
    if (data.Read(&extra, 1) != 0) {
      SysText = SafeFormat(_("The source grew beyond its %d bytes while it was copied"), {Plan.USize});
      return Err(TCopyResult::ReadFile);
    }
  } catch (const Exception& e) {
    SysText = e.Message();
    return Err(TCopyResult::ReadFile);
  }
  Plan.Crc = crc.Crc();
  return PatchLocalHeader(Plan, SysText);
}

int TZipWrite::CopyInParts(TStream& Data, qint64 Length, QString& SysText)
{
  auto copy = [&](qint64 count, bool speedLimit) {
    if (count <= 0)
      return 0;
    const int value = CopyStreamPart(Data, *FStream, count, speedLimit, SysText);
    return value ? Err(value) : 0;
  };
  const qint64 space = fMaxSize - FStream->Position();
  if (Length <= space) {
    DoProgress(TFileAction::acZipCopy, -Length, false);
    return copy(Length, false);
  }
  DoProgress(TFileAction::acZipCopy, -space, SpeedLimit());
  int value = copy(space, SpeedLimit());
  qint64 rest = Length - std::max<qint64>(space, 0);
  if (value == 0 && !FCanceled && (value = NewSegment()) != 0)
    value = Err(value);
  while (value == 0 && !FCanceled && rest > fMaxSize) {
    DoProgress(TFileAction::acSegmentCopy, -fMaxSize, SpeedLimit());
    value = copy(fMaxSize, SpeedLimit());
    rest -= fMaxSize;
    if (value == 0 && (value = NewSegment()) != 0)
      value = Err(value);
  }
  if (value == 0 && !FCanceled) {
    DoProgress(TFileAction::acSegmentCopy, -rest, SpeedLimit());
    value = copy(rest, SpeedLimit());
  }
  if (value == 0 && FCanceled)
    value = TCopyResult::Cancelled;
  if (value != 0 && SysText.isEmpty())
    SysText = FSegmentError;
  return value;
}

int TZipWrite::PatchLocalHeader(const TEntryPlan& Plan, QString& SysText)
{
  TByteWriter crc;
  crc.U32(Plan.Encrypted && Plan.Ae2 ? 0 : Plan.Crc);
  TByteWriter sizes;
  qint64 sizesAt = 0;
  if (Plan.LocalZip64) {
    sizes.U64(quint64(Plan.USize)).U64(quint64(Plan.CSize));
    sizesAt = Plan.Offset + TZipSize::LocalHeader + Plan.Name.size() + 4;
  } else {
    sizes.U32(quint32(Plan.CSize)).U32(quint32(Plan.USize));
    sizesAt = Plan.Offset + 18;
  }
  try {
    std::unique_ptr<TFileStream> earlier;
    TStream* target = FStream.get();
    if (Plan.Segment != FCurSeg) {
      earlier = std::make_unique<TFileStream>(SegmentPath(Plan.Segment), fmOpenReadWrite);
      target = earlier.get();
    }
    const qint64 back = target->Position();
    target->SetPosition(Plan.Offset + 14);
    target->Write(crc.Data());
    target->SetPosition(sizesAt);
    target->Write(sizes.Data());
    target->SetPosition(back);
  } catch (const ECodedError& e) {
    SysText = e.Message();
    return TCopyResult::WriteFailure(e.ErrorCode(), Err(TCopyResult::WriteFile));
  }
  return 0;
}
