/*
 * Keeps short history lists in numbered keys of an ini section and manages their order in memory.
 * The forms without a count pass DefHistoryCount, the file forms open a TMemIniFile around the
 * section forms, and an empty prefix is replaced only in LoadHistoryList and SaveHistoryList.
 * Failures to read a file are logged here, failures to write one go to the caller. The task
 * functions work with names relative to the program-wide TaskFolder, so it must be set before they
 * are called.
 */
#include "foundation/ListUtils.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramState.h"
#include "foundation/SettingRows.h"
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
  // The ASCII test comes first because isxdigit is undefined for values beyond unsigned char.
  for (qsizetype i = pos; i < pos + 4; ++i)
    if (s[i].unicode() > 0x7F || !std::isxdigit(s[i].unicode()))
      return false;
  return true;
}

}  // namespace

QString SwapQuotesForIni(const QString& entry)
{
  QString stored;
  stored.reserve(entry.size());
  // With the quotes as part of the entry, "a#b" becomes #a%0023b#, and %0041 becomes %00250041; a
  // "%" without four hexadecimal digits after it stays.
  for (qsizetype i = 0; i < entry.size(); ++i) {
    const QChar c = entry[i];
    if (c == u'"')
      stored += u'#';
    else if (c == u'#')
      stored += QStringLiteral("%0023");
    else if (c == u'%' && FourHexDigitsAt(entry, i + 1))
      stored += QStringLiteral("%0025");
    else
      stored += c;
  }
  return stored;
}

QString SwapQuotesFromIni(const QString& stored)
{
  // The order matters: unescaping first would turn "%0023" into "#", which would then become a
  // quote.
  return UnescapeChars(ReplaceEachChar(stored, u'#', u'"'));
}

void DeleteListKeysFrom(TMemIniFile& iniFile, const QString& section, const QString& prefix, int first)
{
  for (const QString& key : iniFile.ReadSection(section)) {
    if (!key.startsWith(prefix, Qt::CaseInsensitive))
      continue;
    const QString digits = key.mid(prefix.size());
    bool ok = false;
    const int n = digits.toInt(&ok);
    // Comparing with the number's plain form spares keys such as History01 or History+1, which
    // toInt would accept as 1.
    if (ok && n >= first && digits == QString::number(n))
      iniFile.DeleteKey(section, key);
  }
}

void LoadHistoryList(const TMemIniFile& iniFile, const QString& section, const QString& givenPrefix, TStringList& list,
                     int count, bool swapQuotes)
{
  if (!iniFile.SectionExists(section))
    return;
  const QString prefix = PrefixOrDefault(givenPrefix);
  list.Clear();
  for (QString value : ReadListTexts(TIniSettingSource(iniFile), section, prefix, count)) {
    if (value.isEmpty())
      continue;
    if (swapQuotes)
      value = SwapQuotesFromIni(value);
    // Checked after the quotes are restored; of equal entries the first, and so the newest, keeps
    // its place.
    if (!list.Contains(value))
      list.Add(value);
  }
}

void LoadHistory(const TMemIniFile& iniFile, const QString& section, const QString& prefix, TStringList& list,
                 bool swapQuotes)
{
  LoadHistoryList(iniFile, section, prefix, list, DefHistoryCount, swapQuotes);
}

void LoadHistoryListFromFile(const QString& fileName, const QString& section, const QString& prefix,
                             TStringList& list, int count, bool swapQuotes)
{
  try {
    const TMemIniFile ini(fileName);
    LoadHistoryList(ini, section, prefix, list, count, swapQuotes);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << e.Message();
  }
}

void LoadHistoryFromFile(const QString& fileName, const QString& section, const QString& prefix, TStringList& list,
                         bool swapQuotes)
{
  LoadHistoryListFromFile(fileName, section, prefix, list, DefHistoryCount, swapQuotes);
}

void SaveHistoryList(TMemIniFile& iniFile, const QString& section, const QString& givenPrefix, bool erase,
                     const TStringList& list, int count, bool swapQuotes)
{
  const QString prefix = PrefixOrDefault(givenPrefix);
  if (erase)
    iniFile.EraseSection(section);
  // The limits also cover a negative count: no entry is written then, and the last call below
  // removes every numbered key of the prefix.
  const int n = qMax(0, qMin(count, list.Count()));
  QStringList stored;
  for (int i = 0; i < n; ++i)
    stored << (swapQuotes ? SwapQuotesForIni(list.Strings(i)) : list.Strings(i));
  WriteListTexts(TSettingSink(iniFile), section, prefix, stored);
  // With three entries written, History0 to History2 stay, and History3 onwards from a longer
  // earlier list go.
  DeleteListKeysFrom(iniFile, section, prefix, n);
}

void SaveHistory(TMemIniFile& iniFile, const QString& section, const QString& prefix, bool erase,
                 const TStringList& list, bool swapQuotes)
{
  SaveHistoryList(iniFile, section, prefix, erase, list, DefHistoryCount, swapQuotes);
}

void SaveHistoryListToFile(const QString& fileName, const QString& section, const QString& prefix, bool erase,
                           const TStringList& list, int count, bool swapQuotes)
{
  TMemIniFile ini(fileName);
  SaveHistoryList(ini, section, prefix, erase, list, count, swapQuotes);
  ini.UpdateFile();
}

void SaveHistoryToFile(const QString& fileName, const QString& section, const QString& prefix, bool erase,
                       const TStringList& list, bool swapQuotes)
{
  SaveHistoryListToFile(fileName, section, prefix, erase, list, DefHistoryCount, swapQuotes);
}

void AddToMruList(TStringList& list, const QString& text, int maxCount)
{
  if (text.isEmpty())
    return;
  const QString Entry = text;  // text may be an entry of list
  const int i = list.IndexOf(Entry);
  if (i < 0) {
    // One entry goes for the one that comes, so a list of 60 with maxCount 50 stays at 60 and is
    // not cut down.
    if (list.Count() >= maxCount && list.Count() > 0)
      list.Delete(list.Count() - 1);
    list.Insert(0, Entry);
    return;
  }
  if (i > 0)
    list.Move(i, 0);
  // Needed even when the entry is already at the top, since the one found may differ in letter
  // case.
  list.SetString(0, Entry);
}

void AddToHistory(TStringList& list, const QString& entry)
{
  AddToMruList(list, entry, DefHistoryCount);
}

void RemoveFromList(TStringList& list, const QString& entry)
{
  if (entry.isEmpty())
    return;
  const int i = list.IndexOf(entry);
  if (i >= 0)
    list.Delete(i);
}

void FreeListObjects(TStringList& list)
{
  // An invalid QVariant means no object, which is what FillHistoryList tests for.
  for (int i = 0; i < list.Count(); ++i)
    list.SetObject(i, QVariant());
}

QString ExpandTaskFileName(const QString& givenName, const QString& givenExt)
{
  if (givenName.isEmpty())
    return QString();
  // Placeholders are expanded first, since their values may already make the name absolute. "zip"
  // and ".zip" both work as the extension, and "A.ZIP" gets no second one.
  QString name = MakeAbsolutePath(TaskFolder, ExpandPathPlaceholders(givenName));
  const QString ext = givenExt.isEmpty() || givenExt.startsWith(u'.') ? givenExt : u'.' + givenExt;
  if (!ext.isEmpty() && !name.endsWith(ext, Qt::CaseInsensitive))
    name += ext;
  return name;
}

QString AddTaskToHistory(THistoryList& list, const QString& fileName)
{
  list.RemString(fileName);
  const QString name = MakeRelativePath(TaskFolder, fileName);
  list.AddString(name);
  return name;
}

void FillHistoryList(const TStringList& strings, THistoryList& list)
{
  list.ClearAll();
  // Runs backwards because each added entry lands on top, so the first of strings ends up first.
  for (int i = strings.Count() - 1; i >= 0; --i)
    if (!strings.Objects(i).isValid())
      list.AddString(strings.Strings(i));
}

void InsertRecentTask(TStringList& list, const QString& fileName, int index, const QVariant& tag)
{
  const QString name = MakeRelativePath(TaskFolder, fileName);
  const int i = list.IndexOf(name);
  // An index past the end appends: 9 in a list of 4 becomes 4. A held entry stays unchanged, tag
  // included, when index is 0 or more.
  if (i < 0) {
    list.Insert(index < 0 ? 0 : qMin(index, list.Count()), name, tag);
  } else if (index < 0 && i > 0) {
    list.Delete(i);
    list.Insert(0, name, tag);
  }
}

QString GetDefaultZipName()
{
  return QStringLiteral("TN-Zip-%date%");
}
