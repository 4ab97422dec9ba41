#include "foundation/ListUtils.h"

#include "foundation/BuConsts.h"
#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/StringUtils.h"

#include <cctype>

namespace {

QString PrefixOrDefault(const QString& prefix)
{
  return prefix.isEmpty() ? DefHistoryPrefix : prefix;
}

bool FourHexDigitsAt(const QString& s, qsizetype pos)
{
  if (pos + 4 > s.size())
    return false;
  for (qsizetype i = pos; i < pos + 4; ++i)
    if (s[i].unicode() > 0x7F || !std::isxdigit(s[i].unicode()))
      return false;
  return true;
}

}  // namespace

QString SwapQuotesForIni(const QString& Entry)
{
  QString stored;
  stored.reserve(Entry.size());
  for (qsizetype i = 0; i < Entry.size(); ++i) {
    const QChar c = Entry[i];
    if (c == u'"')
      stored += u'#';
    else if (c == u'#')
      stored += QStringLiteral("%0023");
    else if (c == u'%' && FourHexDigitsAt(Entry, i + 1))
      stored += QStringLiteral("%0025");
    else
      stored += c;
  }
  return stored;
}

QString SwapQuotesFromIni(const QString& Stored)
{
  return UnescapeChars(ReplaceEachChar(Stored, u'#', u'"'));
}

void DeleteListKeysFrom(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, int First)
{
  for (const QString& key : IniFile.ReadSection(Section)) {
    if (!key.startsWith(Prefix, Qt::CaseInsensitive))
      continue;
    const QString digits = key.mid(Prefix.size());
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (ok && n >= First && digits == QString::number(n))
      IniFile.DeleteKey(Section, key);
  }
}

void LoadHistoryList(const TMemIniFile& IniFile, const QString& Section, const QString& Prefix, TStringList& List,
                     int Count, bool SwapQuotes)
{
  if (!IniFile.SectionExists(Section))
    return;
  const QString prefix = PrefixOrDefault(Prefix);
  List.Clear();
  for (int i = 0; i < Count; ++i) {
    QString value = IniFile.ReadString(Section, prefix + QString::number(i), QString());
    if (value.isEmpty())
      continue;
    if (SwapQuotes)
      value = SwapQuotesFromIni(value);
    if (!List.Contains(value))
      List.Add(value);
  }
}

void LoadHistory(const TMemIniFile& IniFile, const QString& Section, const QString& Prefix, TStringList& List,
                 bool SwapQuotes)
{
  LoadHistoryList(IniFile, Section, Prefix, List, DefHistoryCount, SwapQuotes);
}

void LoadHistoryListFromFile(const QString& FileName, const QString& Section, const QString& Prefix,
                             TStringList& List, int Count, bool SwapQuotes)
{
  try {
    const TMemIniFile ini(FileName);
    LoadHistoryList(ini, Section, Prefix, List, Count, SwapQuotes);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << e.Message();
  }
}

void LoadHistoryFromFile(const QString& FileName, const QString& Section, const QString& Prefix, TStringList& List,
                         bool SwapQuotes)
{
  LoadHistoryListFromFile(FileName, Section, Prefix, List, DefHistoryCount, SwapQuotes);
}

void SaveHistoryList(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, bool Erase,
                     const TStringList& List, int Count, bool SwapQuotes)
{
  const QString prefix = PrefixOrDefault(Prefix);
  if (Erase)
    IniFile.EraseSection(Section);
  const int n = qMax(0, qMin(Count, List.Count()));
  for (int i = 0; i < n; ++i)
    IniFile.WriteString(Section, prefix + QString::number(i),
                        SwapQuotes ? SwapQuotesForIni(List.Strings(i)) : List.Strings(i));
  DeleteListKeysFrom(IniFile, Section, prefix, n);
}

void SaveHistory(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, bool Erase,
                 const TStringList& List, bool SwapQuotes)
{
  SaveHistoryList(IniFile, Section, Prefix, Erase, List, DefHistoryCount, SwapQuotes);
}

void SaveHistoryListToFile(const QString& FileName, const QString& Section, const QString& Prefix, bool Erase,
                           const TStringList& List, int Count, bool SwapQuotes)
{
  TMemIniFile ini(FileName);
  SaveHistoryList(ini, Section, Prefix, Erase, List, Count, SwapQuotes);
  ini.UpdateFile();
}

void SaveHistoryToFile(const QString& FileName, const QString& Section, const QString& Prefix, bool Erase,
                       const TStringList& List, bool SwapQuotes)
{
  SaveHistoryListToFile(FileName, Section, Prefix, Erase, List, DefHistoryCount, SwapQuotes);
}

void AddToMruList(TStringList& List, const QString& Text, int MaxCount)
{
  if (Text.isEmpty())
    return;
  const QString Entry = Text;  // Text may be an entry of List
  const int i = List.IndexOf(Entry);
  if (i < 0) {
    if (List.Count() >= MaxCount && List.Count() > 0)
      List.Delete(List.Count() - 1);
    List.Insert(0, Entry);
    return;
  }
  if (i > 0)
    List.Move(i, 0);
  List.SetString(0, Entry);
}

void AddToHistory(TStringList& List, const QString& Entry)
{
  AddToMruList(List, Entry, DefHistoryCount);
}

void RemoveFromList(TStringList& List, const QString& Entry)
{
  if (Entry.isEmpty())
    return;
  const int i = List.IndexOf(Entry);
  if (i >= 0)
    List.Delete(i);
}

void FreeListObjects(TStringList& List)
{
  for (int i = 0; i < List.Count(); ++i)
    List.SetObject(i, QVariant());
}

QString ExpandTaskFileName(const QString& Name, const QString& Ext)
{
  if (Name.isEmpty())
    return QString();
  QString name = MakeAbsolutePath(TaskFolder, ExpandPathPlaceholders(Name));
  const QString ext = Ext.isEmpty() || Ext.startsWith(u'.') ? Ext : u'.' + Ext;
  if (!ext.isEmpty() && !name.endsWith(ext, Qt::CaseInsensitive))
    name += ext;
  return name;
}

QString AddTaskToHistory(THistoryList& List, const QString& FileName)
{
  List.RemString(FileName);
  const QString name = MakeRelativePath(TaskFolder, FileName);
  List.AddString(name);
  return name;
}

void FillHistoryList(const TStringList& Strings, THistoryList& List)
{
  List.ClearAll();
  for (int i = Strings.Count() - 1; i >= 0; --i)
    if (!Strings.Objects(i).isValid())
      List.AddString(Strings.Strings(i));
}

void InsertRecentTask(TStringList& List, const QString& FileName, int Index, const QVariant& Tag)
{
  const QString name = MakeRelativePath(TaskFolder, FileName);
  const int i = List.IndexOf(name);
  if (i < 0) {
    List.Insert(Index < 0 ? 0 : qMin(Index, List.Count()), name, Tag);
  } else if (Index < 0 && i > 0) {
    List.Delete(i);
    List.Insert(0, name, Tag);
  }
}

QString GetDefaultZipName()
{
  return QStringLiteral("TN-Zip-%date%");
}
