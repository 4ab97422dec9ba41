/*
 * Stores what a scan finds as lines that pair a display string with a heap-allocated record. The
 * adders turn their arguments into a TFileTransferInfo by way of the item constructor and hand it
 * to Append, which returns its position as the index. Later calls refine, replace or drop lines by
 * that index, with Holds as the bounds test. An index stays good only until the list is sorted,
 * cleared or loses an earlier line, since nothing renumbers what callers kept.
 */
#include "restore/TnFileList.h"

#include "foundation/PathUtils.h"

#include <algorithm>
#include <cmath>

bool IsFileType(TFileType kind)
{
  return kind == TFileType::ftFile || kind == TFileType::ftLink;
}

bool IsDirType(TFileType kind, bool withEmpty)
{
  return kind == TFileType::ftDir || (withEmpty && kind == TFileType::ftEmpty);
}

// ------------------------------------------------------ TFileTransferInfo

TFileTransferInfo::TFileTransferInfo(const TFileTransferItem& item)
    : FType(item.Type == TFileType::ftZipFile ? TFileType::ftFile : item.Type),
      IsSelected(item.Selected),
      Compressed(item.Compressed),
      ZipCompressed(item.ZipCompressed),
      Encrypted(item.Encrypted),
      FromZip(item.Type == TFileType::ftZipFile),
      FName(item.Dest.isEmpty() ? QString() : ExtractFileName(item.Dest)),
      FSource(item.Source),
      FDest(item.Dest),
      FTimeStamp(item.TimeStamp),
      DirIndex(item.Index),
      FAttr(item.Attr),
      USize(item.USize),
      FSize(item.FSize)
{
}

// Delegates to the item constructor, so the change of ftZipFile to ftFile and the name taken from
// dest hold here too. Fields not listed keep the defaults of TFileTransferItem; the listed ones
// must follow its declaration order, as designated initialisers require.
TFileTransferInfo::TFileTransferInfo(TFileType type, const QString& source, const QString& dest, TDateTime timeStamp,
                                     qint64 fSize, int attr)
    : TFileTransferInfo(TFileTransferItem{.Type = type,
                                          .Source = source,
                                          .Dest = dest,
                                          .TimeStamp = timeStamp,
                                          .Attr = attr,
                                          .FSize = fSize})
{
}

TFileTransferInfo TFileTransferInfo::CreateAndSelect(TFileType type, const QString& source, const QString& dest,
                                                     TDateTime timeStamp, int attr, bool compressed)
{
  return TFileTransferInfo(TFileTransferItem{.Type = type,
                                             .Source = source,
                                             .Dest = dest,
                                             .TimeStamp = timeStamp,
                                             .Attr = attr,
                                             .Compressed = compressed,
                                             .Selected = true});
}

// ------------------------------------------------------ TFileTransferList

TFileTransferList::TFileTransferList()
    : FNoItem(TFileType::ftNone, QString(), QString(), NowDateTime(), 0, 0), FScratch(FNoItem)
{
}

// The static empty string gives the returned reference something to point at for an index outside
// the list. A reference to a real name points into the vector's element, so it must not be kept
// across adding or removing lines.
const QString& TFileTransferList::Strings(int index) const
{
  static const QString none;
  return Holds(index) ? FLines[size_t(index)].Name : none;
}

void TFileTransferList::SetString(int index, const QString& name)
{
  if (Holds(index))
    FLines[size_t(index)].Name = name;
}

// Each record has its own allocation, so a reference from GetFileTransferInfo survives the vector
// growing and ends with its own line.
int TFileTransferList::Append(const QString& name, TFileTransferInfo info)
{
  FLines.push_back({name, std::make_unique<TFileTransferInfo>(std::move(info))});
  return Count() - 1;
}

int TFileTransferList::AddItem(const QString& name, const TFileTransferItem& item)
{
  return Append(name, TFileTransferInfo(item));
}

int TFileTransferList::AddItem(const QString& name, TFileType type, const QString& source, const QString& dest,
                               TDateTime timeStamp, int attr)
{
  return Append(name, TFileTransferInfo(type, source, dest, timeStamp, 0, attr));
}

int TFileTransferList::AddItem(const QString& name, TFileType type, const QString& source, TDateTime timeStamp,
                               qint64 fSize, int attr)
{
  return Append(name, TFileTransferInfo(type, source, QString(), timeStamp, fSize, attr));
}

int TFileTransferList::AddError(const QString& message)
{
  return Append(message, TFileTransferInfo(TFileType::ftError, QString(), QString(), 0, 0, 0));
}

int TFileTransferList::AddNote(const QString& message)
{
  return Append(message, TFileTransferInfo(TFileType::ftNote, QString(), QString(), 0, 0, 0));
}

int TFileTransferList::AddAndSelectItem(const QString& name, TFileType type, const QString& source,
                                        const QString& dest, TDateTime timeStamp, int attr, bool compressed)
{
  return Append(name, TFileTransferInfo::CreateAndSelect(type, source, dest, timeStamp, attr, compressed));
}

// The kind, destination, display string and selection stay. On equal times the entry already there
// wins: with 100.5 stored, an item of 100.5 is dropped and one of 100.75 is taken.
void TFileTransferList::UpdateItem(int index, const TFileTransferItem& item)
{
  if (!Holds(index))
    return;
  TFileTransferInfo& e = *FLines[size_t(index)].Info;
  if (item.TimeStamp <= e.FTimeStamp)
    return;
  e.FSource = item.Source;
  e.FTimeStamp = item.TimeStamp;
  e.FAttr = item.Attr;
  e.DirIndex = item.Index;
  e.USize = item.USize;
  e.FSize = item.FSize;
  e.Compressed = item.Compressed;
  e.ZipCompressed = item.ZipCompressed;
  e.Encrypted = item.Encrypted;
}

void TFileTransferList::SetError(int index, const QString& message)
{
  if (!Holds(index))
    return;
  FLines[size_t(index)].Info->FType = TFileType::ftError;
  FLines[size_t(index)].Name = message;
}

void TFileTransferList::UpdateIndex(int index, int dirIndex)
{
  if (Holds(index))
    FLines[size_t(index)].Info->DirIndex = dirIndex;
}

// An empty fileName matches the first entry without a destination, such as an error or note line.
int TFileTransferList::IndexOfDestFile(const QString& fileName) const
{
  for (int i = 0; i < Count(); ++i)
    if (FLines[size_t(i)].Info->FDest == fileName)
      return i;
  return -1;
}

int TFileTransferList::IndexOfSourceFile(const QString& fileName, int maxCount) const
{
  // With 4 entries, a maxCount of 10 is cut to 4, 0 looks at nothing and gives -1, and a negative
  // one covers all 4.
  const int end = maxCount < 0 ? Count() : std::min(maxCount, Count());
  for (int i = 0; i < end; ++i)
    if (FLines[size_t(i)].Info->FSource == fileName)
      return i;
  return -1;
}

void TFileTransferList::SortByDate()
{
  // Times are days with a fraction; rounding to whole milliseconds keeps floating-point noise from
  // deciding the order, so 1.5 becomes 129600000. Entries that round to the same value stay in
  // their former order, because the sort is stable.
  const auto msecs = [](const TLine& l) { return std::llround(l.Info->FTimeStamp * MSecsPerDay); };
  std::stable_sort(FLines.begin(), FLines.end(), [&](const TLine& a, const TLine& b) { return msecs(a) < msecs(b); });
}

void TFileTransferList::SortBySize()
{
  std::stable_sort(FLines.begin(), FLines.end(),
                   [](const TLine& a, const TLine& b) { return a.Info->FSize > b.Info->FSize; });
}

void TFileTransferList::RemoveEntry(int index)
{
  // Later lines move down by one, so a loop that removes while walking forward must not advance
  // after a removal.
  if (Holds(index))
    FLines.erase(FLines.begin() + index);
}

TFileTransferInfo& TFileTransferList::GetFileTransferInfo(int index)
{
  if (Holds(index))
    return *FLines[size_t(index)].Info;
  // Reset on each such call, so that values written through an earlier stray index do not show up
  // again. Such calls share this one object.
  FScratch = FNoItem;
  return FScratch;
}

const TFileTransferInfo& TFileTransferList::GetFileTransferInfo(int index) const
{
  return Holds(index) ? *FLines[size_t(index)].Info : FNoItem;
}

TFileType TFileTransferList::GetFileType(int index) const
{
  return Holds(index) ? FLines[size_t(index)].Info->FType : TFileType::ftNone;
}

void TFileTransferList::SetFileType(int index, TFileType type)
{
  if (Holds(index))
    FLines[size_t(index)].Info->FType = type;
}

bool TFileTransferList::GetSelected(int index) const
{
  return Holds(index) && FLines[size_t(index)].Info->IsSelected;
}

void TFileTransferList::SetSelected(int index, bool selected)
{
  if (Holds(index))
    FLines[size_t(index)].Info->IsSelected = selected;
}
