/*
 * Lists a zip archive's entries, then extracts or compares them one at a time. ReadDirectory fills
 * FFileList and gives each faulty entry an ErrCode, which the later operations test before they
 * touch its data. Extraction, comparison and the password test all go through OpenEntryData, which
 * checks the local header and places a stream at the data; a worker then moves or compares the
 * bytes while the calling thread waits in RunWorker. Failures reach the caller as EZipError, and
 * FErrorFlag is set for some that concern the file outside the archive.
 */
#include "transfer/ZipRead.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "platform/XAttrs.h"
#include "transfer/FileErrors.h"
#include "transfer/FileStreams.h"
#include "transfer/ZipSegments.h"
#include "transfer/ZipThreads.h"

#include <algorithm>
#include <tuple>

#include <sys/stat.h>

namespace {

using TCopyResult::Err;
using TCopyResult::Secondary;

// A folder entry such as "./" stands for the folder extracted into itself.
bool NamesTheDestination(const QString& name)
{
  // "./" and "././" pass, since all their parts are dots; "./a", "..", an empty name and anything
  // that starts with a slash do not.
  if (name.isEmpty() || name.startsWith(u'/'))
    return false;
  for (const QString& part : name.split(u'/', Qt::SkipEmptyParts))
    if (part != u".")
      return false;
  return true;
}

}  // namespace

// The data of one entry, ready for a worker.
struct TZipRead::TEntryData {
  // The order of the members matters: Span is built over Files, so it must be destroyed first,
  // which the reverse order of destruction gives. Stream owns nothing and points either to Span or
  // to a segment, so it is valid only as long as this record.
  std::unique_ptr<TZipSegmentFiles> Files;
  std::unique_ptr<TZipSpanStream> Span;
  TStream* Stream = nullptr;
  TZipFileInfo Info;
};

// The handlers belong to the whole constructor, so they also see what the base class raises while
// it opens the archive. An EZipError passes unchanged; other exceptions are wrapped with the
// archive's name.
TZipRead::TZipRead(const QString& zipName, const QByteArray& password, int keyMode, int bufSize) try
    : TZip(zipName, password, keyMode, bufSize, TZipOpenMode::zmRead) {
} catch (const EZipError&) {
  throw;
} catch (const Exception& e) {
  throw EZipError(SafeFormat(_("Error opening \"%s\""), {zipName}), Err(TCopyResult::OpenFile), e.Message());
}

TZipRead::~TZipRead() = default;

void TZipRead::ClearFileList()
{
  // The extraction methods hold a reference to a header in this list while their worker runs, so
  // the list must not be emptied during that time.
  RequireIdle(SafeFormat(_("Error reading from \"%s\""), {FZName}));
  FFileList.clear();
}

void TZipRead::Cancel()
{
  // No RequireIdle here, unlike the other operations: this is meant to be called while a worker
  // runs.
  CancelWorker();
}

QString TZipRead::Filename(int index) const
{
  return index >= 0 && index < Count() ? Entry(index).Name : QString();
}

bool TZipRead::IsEncrypted(int index) const
{
  return index >= 0 && index < Count() && (Entry(index).Header->GpFlag & TZipFlag::Encrypted);
}

// --- The directory -------------------------------------------------------------------

void TZipRead::ReadDirectory(const TDirStat& callback)
{
  const QString text = SafeFormat(_("Error reading from \"%s\""), {FZName});
  RequireIdle(text);
  ClearFileList();
  // These counts tell a wrong password, where no name deciphers, from damage to single entries.
  // The decision needs all entries and so falls after the directory is read.
  int namesFailed = 0, namesDeciphered = 0, namesDamaged = 0;
  try {
    const TZipDirInfo info = LocateZipDirectory(*FStream);
    FNumSeg = int(info.ThisDisk);
    // FStream is the last segment, and OpenEntryData relies on this number to know which segment
    // can't continue into another.
    FCurSeg = int(info.ThisDisk);
    FDirDisk = int(info.DirDisk);
    FDirectoryOffset = qint64(info.DirOffset);
    TZipSegmentFiles files(FZName, info.ThisDisk, *FStream);
    // The count comes from the archive, so the reservation is capped at 1048576 entries; a longer
    // list still grows as entries arrive.
    FFileList.reserve(size_t(std::min<quint64>(info.Count, 1u << 20)));
    ReadZipDirectory(info, [&](quint32 index) -> TStream& { return files.Segment(index); },
                     [&](quint64 i, TZipDirEntry& e) {
                       quint32 errCode = 0;
                       // Without a password this step is skipped and the entry is listed under the
                       // name stored for it, with no error for that.
                       if (FEncrypt && (e.Flags & TZipFlag::EncryptedName)) {
                         QByteArray name = e.Name;
                         // Entries may differ in key strength, so the mode is set from this
                         // entry's AES field before its name is deciphered. Values outside 1 to 3
                         // leave the mode as it was.
                         if (e.AesMode >= 1 && e.AesMode <= 3)
                           FEncryption->SetKeyMode(e.AesMode);
                         if (e.NameBlock.isEmpty()) {
                           ++namesDamaged;
                           errCode = Err(TCopyResult::CorruptFile);
                         } else if (DecryptName(e.NameBlock, name)) {
                           ++namesDeciphered;
                           e.Name = name;
                         } else {
                           ++namesFailed;
                           errCode = Err(TCopyResult::DecryptionFailed);
                         }
                       }
                       QString display = ZipEntryDisplayName(e);
                       // The first fault found stays: a name that is both undecipherable and
                       // unsafe keeps the deciphering code. Only a folder entry may become "./"; a
                       // file called "." is refused.
                       try {
                         display = SafeRelativePath(display);
                       } catch (const EUnsafeNameError&) {
                         if (NamesTheDestination(display) && ZipEntryIsDir(e))
                           display = QStringLiteral("./");
                         else if (errCode == 0)
                           errCode = Err(TCopyResult::ExtractFile);  // listed as it is, never extracted
                       }
                       // Listed, and refused by name when it is to be extracted.
                       if (errCode == 0 && !IsSupportedZipMethod(e.Method))
                         errCode = Err(TCopyResult::UnsupportedFormat);
                       if (FOnReadDirStatus)
                         FOnReadDirStatus(int(i), display);
                       if (callback)
                         callback(int(i), display);
                       // Built after the name was deciphered, so the header carries the readable
                       // name along with the fault.
                       auto header = std::make_unique<TPkHeader>(PkHeaderOf(e, errCode));
                       FFileList.push_back({display, std::move(header)});
                     });
  } catch (const EZipFormatError& e) {
    throw EZipError(text, Err(e.ErrorCode()), e.Message());
  }
  // Runs on the full list and replaces an earlier ErrCode of the entries it marks.
  MarkOverlappingEntries();
  // With the right password every name deciphers: a name that does not,
  // beside others that do, or a missing name block is damage.
  if (namesFailed > 0 && namesDeciphered == 0 && namesDamaged == 0)
    throw EZipError(text, Err(TCopyResult::DecryptionFailed), _("An enciphered entry name does not decipher"));
  // Reaching this point with such entries means that the password isn't the sole suspect, so their
  // code changes to damage. With three enciphered names of which one fails, that one is marked and
  // the error below counts 1. The list is already complete when the error is raised, so a caller
  // that catches it can still use the other entries.
  for (TEntry& entry : FFileList)
    if (entry.Header->ErrCode == quint32(Err(TCopyResult::DecryptionFailed)))
      entry.Header->ErrCode = Err(TCopyResult::CorruptFile);
  if (namesFailed + namesDamaged > 0)
    throw EZipError(text, Err(TCopyResult::CorruptFile),
                    SafeFormat(_("The enciphered names of %d entries are damaged"), {namesFailed + namesDamaged}));
}

void TZipRead::MarkOverlappingEntries()
{
  // No two entries may share a local header or data: each entry's header
  // and data must end before the next entry of its segment begins.
  std::vector<TPkHeader*> order;
  order.reserve(FFileList.size());
  for (TEntry& entry : FFileList)
    order.push_back(entry.Header.get());
  // Sorted by place in the archive, since the directory may list entries in another order than
  // their data; the loop then compares neighbours.
  std::sort(order.begin(), order.end(), [](const TPkHeader* a, const TPkHeader* b) {
    return std::tie(a->Segment, a->Offset) < std::tie(b->Segment, b->Offset);
  });
  for (size_t i = 1; i < order.size(); ++i) {
    TPkHeader& before = *order[i - 1];
    TPkHeader& next = *order[i];
    if (before.Segment != next.Segment)
      continue;
    // The name as stored: a deciphered one is not the placeholder's length.
    const qint64 name = (before.GpFlag & TZipFlag::EncryptedName) ? 0 : before.FName.size();
    // An entry at offset 100 with a 30-byte header, a 5-byte name and 50 bytes of data ends at
    // 185: a next entry at 185 is fine, one at 180 overlaps. Extra fields and data descriptors are
    // not counted. Two directory entries for the same local header overlap as well.
    if (next.Offset < before.Offset + TZipSize::LocalHeader + name + before.CSize) {
      before.ErrCode = Err(TCopyResult::InvalidZipFormat);
      next.ErrCode = Err(TCopyResult::InvalidZipFormat);
    }
  }
}

QString TZipRead::EntryFault(const TPkHeader& entry) const
{
  // Number reduces the stored code to the plain copy result number, which the cases are written
  // for.
  switch (TCopyResult::Number(int(entry.ErrCode))) {
  case TCopyResult::ExtractFile:
    // ErrCode keeps no text, so the name is checked again just to obtain the message that says
    // what is wrong with it.
    try {
      (void)entry.SafeName();
    } catch (const EUnsafeNameError& e) {
      return e.Message();
    }
    return _("The entry's name is not safe");
  case TCopyResult::UnsupportedFormat:
    return SafeFormat(_("The entry \"%s\" uses the compression method %d, which is not supported"),
                      {entry.Name(), entry.CompMethod});
  case TCopyResult::InvalidZipFormat:
    return SafeFormat(_("The entry \"%s\" shares its place in the archive with another entry"), {entry.Name()});
  case TCopyResult::CorruptFile:
    return SafeFormat(_("The enciphered name of the entry \"%s\" is damaged"), {entry.Name()});
  default:
    return _("The entry is damaged");
  }
}

// --- One entry's data ---------------------------------------------------------------

void TZipRead::OpenEntryData(const TPkHeader& entry, const QString& text, TEntryData& data)
{
  try {
    data.Files = std::make_unique<TZipSegmentFiles>(FZName, quint32(std::max(FCurSeg, 0)), *FStream);
    TStream& segment = data.Files->Segment(entry.Segment);
    // The directory bounds the data only in the segment where it starts; for other segments -1
    // turns that check off.
    const qint64 dataEnd = entry.Segment == FDirDisk ? FDirectoryOffset : -1;
    ReadZipEntryHeader(segment, ZipDirEntryOf(entry), dataEnd, data.Info);
    // The key strength is the entry's (another one makes the AES stream
    // choose by the password's length).
    if (FEncryption && (data.Info.Flag & TZipFlag::Encrypted))
      FEncryption->SetKeyMode(data.Info.KeyMode);
    const qint64 dataPos = segment.Position();
    // In a segment of 1000 bytes with data at 900, 100 bytes end exactly at the border and are
    // read directly, while 300 need the spanning stream. The last segment never gets one, as
    // nothing follows it.
    if (entry.Segment != FCurSeg && dataPos + entry.CSize > segment.Size()) {
      data.Span = std::make_unique<TZipSpanStream>(*data.Files, entry.Segment, dataPos, entry.CSize);
      data.Stream = data.Span.get();
    } else {
      data.Stream = &segment;
    }
  } catch (const EZipFormatError& e) {
    // Format errors keep their own number; everything else that fails here counts as a read error.
    throw EZipError(text, Err(e.ErrorCode()), e.Message());
  } catch (const Exception& e) {
    throw EZipError(text, Err(TCopyResult::ReadFile), e.Message());
  }
}

// Entries with an ErrCode are refused too, even when only the name is at fault. The test consumes
// the encryption header, which does no harm to a later extraction because OpenEntryData positions
// the stream again.
bool TZipRead::PasswordFits(int index)
{
  if (index < 0 || index >= Count() || !FEncryption)
    return false;
  const TPkHeader& entry = *Entry(index).Header;
  if (entry.ErrCode != 0)
    return false;
  try {
    TEntryData data;
    OpenEntryData(entry, FZName, data);
    return (data.Info.Flag & TZipFlag::Encrypted) && FEncryption->ReadHeader(*data.Stream);
  } catch (const Exception&) {
    return false;
  }
}

// --- Extraction -----------------------------------------------------------------------

void TZipRead::ExtractToFile(const TPkHeader& pkHeader, const QString& destFilename, bool resetChangedMark,
                             TDurableBatch* batch)
{
  const QString text = SafeFormat(_("Error reading from \"%s\""), {FZName});
  RequireIdle(text);
  if (pkHeader.ErrCode != 0)
    throw EZipError(text, int(pkHeader.ErrCode), EntryFault(pkHeader));
  // Checked again although ErrCode is 0, because this overload accepts a header from the caller
  // that need not come from ReadDirectory.
  try {
    (void)pkHeader.SafeName();
  } catch (const EUnsafeNameError& e) {
    throw EZipError(text, Err(TCopyResult::ExtractFile), e.Message());
  }
  FReplacedWriteTime = 0;
  TEntryData data;
  // Opened before the destination is created, so an entry with a damaged local header leaves no
  // temporary file.
  OpenEntryData(pkHeader, text, data);
  std::unique_ptr<TWriteFileStream> dest;
  try {
    dest = std::make_unique<TWriteFileStream>(destFilename, true, wmSequentialScan);
  } catch (const Exception& e) {
    FErrorFlag = false;
    throw EZipError(text, Err(TCopyResult::CreateFile), e.Message());
  }
  int code = 0;
  QString sysText;
  {
    // The inner block ends the worker before the destination is closed; its code and message are
    // copied out first.
    TZipReadThread worker(*data.Stream, *dest, FEncryption.get(), data.Info, SpeedLimit(), FBufferSize, FPriority,
                          FOnProgress);
    worker.SetTempDir(FZipTmpDir);
    code = RunWorker(worker);
    sysText = worker.SysErrorMsg();
  }
  if (code == 0) {
    try {
      // Closing can still report a failed write. It becomes a code like the worker's, so that both
      // kinds of failure leave through the same raise and the file never takes its final name.
      dest->Close();
    } catch (const ECodedError& e) {
      code = TCopyResult::WriteFailure(e.ErrorCode(), Err(TCopyResult::WriteFile));
      sysText = e.Message();
    }
  }
  if (code != 0) {
    const int number = TCopyResult::Number(code);
    // True when the destination is to blame (write error or full disk), false when the archive or
    // the password is.
    FErrorFlag = number == TCopyResult::WriteFile || number == TCopyResult::LowDiskSpace;
    throw EZipError(text, code, sysText);  // the destination's temporary file goes with dest
  }
  FErrorFlag = false;
  // Time and attributes go on before the file takes its name; a failure
  // there still leaves the complete data in place. An exact time that
  // another tool kept beside the 2-second one is taken.
  const QString work = dest->CurrentName();
  // A time more than a day ahead becomes the time of the restore, as it
  // does for every restored file.
  const FILETIME stored = pkHeader.WriteTime > 0 ? pkHeader.WriteTime
                                                 : UnixTimeToFileTime(DosTimeToUnixTime(qint32(pkHeader.TimeStamp)));
  FReplacedWriteTime = FutureTimeReplaced(stored) ? stored : 0;
  const int timeError = FReplacedWriteTime != 0    ? SetFileWriteTimeChecked(work, stored, true)
                        : pkHeader.WriteTime > 0 ? SetFileWriteTimeChecked(work, pkHeader.WriteTime, false)
                                                 : SetFileDosTime(work, qint32(pkHeader.TimeStamp), false);
  quint32 attr = pkHeader.Attr;
  // Only the copy of the attributes changes; the header keeps the archive bit for later calls.
  if (resetChangedMark)
    attr &= ~quint32(faArchive);
  // A failure here is remembered and not raised yet, and it also prevents the mode from being
  // applied.
  int attrError = SetSettableAttr(work, attr, false);
  // The mode comes last: the attributes above need the owner's write bit.
  if (attrError == SysErr::Success && ZipHostIsUnix(pkHeader.Host) && S_ISREG(pkHeader.UnixMode))
    attrError = ApplyZipEntryMode(work, pkHeader.UnixFields(), FCopyPerms);
  // With a batch the rename is left to the batch, so success here means that the file was handed
  // over, not that it has its final name.
  try {
    if (batch)
      dest->CommitTo(*batch);
    else
      dest->Commit();
  } catch (const ECodedError& e) {
    FErrorFlag = e.ErrorCode() == SysErr::DiskFull;
    throw EZipError(text, Err(TCopyResult::RenameTemp), e.Message());
  }
  // Raised only after the commit, as secondary errors: the data is complete and the destination
  // already replaced or handed to the batch. When both steps failed, only the time is reported.
  if (timeError != SysErr::Success)
    throw EZipError(SafeFormat(_("Error setting timestamps of \"%s\""), {destFilename}),
                    Secondary(TCopyResult::SetTimestamp), FormatSystemError(timeError));
  if (attrError != SysErr::Success)
    throw EZipError(SafeFormat(_("Error setting attributes of \"%s\""), {destFilename}),
                    Secondary(TCopyResult::SetAttributes), FormatSystemError(attrError));
}

void TZipRead::ExtractToFile(int index, const QString& destFilename, bool resetChangedMark, TDurableBatch* batch)
{
  const QString text = SafeFormat(_("Error reading from \"%s\""), {FZName});
  if (index < 0 || index >= Count())
    throw EZipError(text, Err(TCopyResult::ReadFile));
  // The overload that takes a header has no such test, so the missing password is caught here,
  // before any file is created.
  if (IsEncrypted(index) && !FEncrypt)
    throw EZipError(text, Err(TCopyResult::DecryptionFailed), _("The entry is encrypted and no password was given"));
  ExtractToFile(*Entry(index).Header, destFilename, resetChangedMark, batch);
}

bool TZipRead::ExtractToStream(int index, TStream& sDest)
{
  if (index < 0 || index >= Count())
    return false;
  const QString text = SafeFormat(_("Error extracting from \"%s\""), {FZName});
  RequireIdle(text);
  const TPkHeader& h = *Entry(index).Header;
  // A name matters only to a file; damage and methods to every use.
  if (h.ErrCode != 0 && TCopyResult::Number(int(h.ErrCode)) != TCopyResult::ExtractFile)
    throw EZipError(text, int(h.ErrCode), EntryFault(h));
  // Refused even when a password was given, which is why the worker below gets no encryption
  // object.
  if (h.GpFlag & TZipFlag::Encrypted)
    throw EZipError(text, Err(TCopyResult::DecryptionFailed), _("An encrypted entry cannot be extracted to a stream"));
  TEntryData data;
  OpenEntryData(h, text, data);
  int code = 0;
  QString sysText;
  {
    TZipReadThread worker(*data.Stream, sDest, nullptr, data.Info, SpeedLimit(), FBufferSize, FPriority,
                          FOnProgress);
    code = RunWorker(worker);
    sysText = worker.SysErrorMsg();
  }
  if (code != 0)
    throw EZipError(text, code, sysText);
  try {
    // Rewound so that the caller can read the result at once; a stream that can't be positioned
    // counts as a write error although the data went in.
    sDest.SetPosition(0);
  } catch (const Exception& e) {
    throw EZipError(text, Err(TCopyResult::WriteFile), e.Message());
  }
  return true;
}

bool TZipRead::ExtractToStream(const QString& filename, TStream& sDest)
{
  // The first match in directory order wins: with "A.txt" and "a.txt" in the archive, either
  // spelling gives the one listed first. Names are compared as displayed, with "/" between
  // folders.
  for (int i = 0; i < Count(); ++i)
    if (Entry(i).Name.compare(filename, Qt::CaseInsensitive) == 0)
      return ExtractToStream(i, sDest);
  return false;
}

// --- Comparison -----------------------------------------------------------------------

void TZipRead::CompareToFile(const TPkHeader& pkHeader, const QString& refFilename)
{
  const QString text =
      SafeFormat(_("Error comparing file from \"%s\" to \"%s\""), {FZName, ExtractFileName(refFilename)});
  RequireIdle(text);
  // An unsafe name is no obstacle, because nothing is written and the file to compare with is
  // named by the caller.
  if (pkHeader.ErrCode != 0 && TCopyResult::Number(int(pkHeader.ErrCode)) != TCopyResult::ExtractFile)
    throw EZipError(text, int(pkHeader.ErrCode), EntryFault(pkHeader));
  if (!FileExists(refFilename, true))
    throw EZipError(text, Err(TCopyResult::FileNotFound));
  std::unique_ptr<TFileStream> ref;
  try {
    ref = std::make_unique<TFileStream>(refFilename, fmOpenRead | fmShareDenyNone, true);
  } catch (const Exception& e) {
    throw EZipError(text, Err(TCopyResult::CreateFile), e.Message());
  }
  TEntryData data;
  OpenEntryData(pkHeader, text, data);
  int code = 0;
  QString sysText;
  {
    TZipCompareThread worker(*data.Stream, *ref, FEncryption.get(), data.Info, SpeedLimit(), FBufferSize,
                             FPriority, FOnProgress);
    worker.SetTempDir(FZipTmpDir);
    code = RunWorker(worker);
    sysText = worker.SysErrorMsg();
  }
  if (code != 0) {
    // Distinguishes contents that differ from an entry or file that could not be read or checked.
    FErrorFlag = TCopyResult::Number(code) == TCopyResult::VerificationFailed;
    throw EZipError(text, code, sysText);
  }
  FErrorFlag = false;
}

void TZipRead::CompareToFile(int index, const QString& destFilename)
{
  // Returns without an error, unlike ExtractToFile, so a caller that needs a real comparison must
  // check the index itself.
  if (index < 0 || index >= Count())
    return;
  if (IsEncrypted(index) && !FEncrypt)
    throw EZipError(SafeFormat(_("Error reading from \"%s\""), {FZName}), Err(TCopyResult::DecryptionFailed),
                    _("The entry is encrypted and no password was given"));
  CompareToFile(*Entry(index).Header, destFilename);
}

int ApplyZipEntryMode(const QString& path, const TZipUnixFields& fields, bool withOwner)
{
  // A mode of 0 means that the entry brought none; applying it would take away all access.
  if (fields.Mode == 0)
    return SysErr::Success;
  constexpr qint64 kMaxId = 0xFFFFFFFE;  // (uid_t) -1 means "unchanged"
  // Both ids must be present and within 0 to 4294967294; the -1 of an entry without ids fails the
  // first test. Then only the mode is set.
  if (withOwner && fields.Uid >= 0 && fields.Gid >= 0 && fields.Uid <= kMaxId && fields.Gid <= kMaxId)
    return SetPathSecurity(path, uid_t(fields.Uid), gid_t(fields.Gid), fields.Mode & 07777);
  // A mode of 0104755 becomes 04755 with the owner option and 0755 without it; the file type bits
  // are masked off in either case. The set-id bits are thus kept even when the option is on but
  // the entry has no usable ids.
  return SetPathMode(path, fields.Mode & (withOwner ? 07777 : 0777));
}
