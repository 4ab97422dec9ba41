/*
 * Converts between a type list, a source entry and an ini file. One table of rows describes the
 * keys for both directions, so reading and writing cannot drift apart; the file functions wrap it
 * with the Filter section, and the keys functions offer it for any section. TypeListOf and
 * ApplyTypeList carry mode and type names between a list and an entry.
 */
#include "editor/pages/TypeListFile.h"

#include "backup/TaskEnums.h"
#include "foundation/IniFileUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"

namespace {

const QString FilterSection = QStringLiteral("Filter");

using TTypeListRow = TSettingRow<TTypeList>;

bool Includes(const TTypeList& list)
{
  return list.Mode == TIncludeMode::buInclude;
}

// 0 only these types, 1 all except these.
void ReadMode(const TSettingSource& in, const TRowPlace& at, TTypeList& list)
{
  // The list's present mode is the default for a missing key. Any number but 0 means exclude, so 2
  // reads like 1.
  list.Mode = in.Number(at.Section, at.Key, Includes(list) ? 0 : 1) == 0 ? TIncludeMode::buInclude
                                                                          : TIncludeMode::buExclude;
}

void WriteMode(const TSettingSink& out, const TRowPlace& at, const TTypeList& list)
{
  out.Number(at.Section, at.Key, Includes(list) ? 0 : 1);
}

// The types stand under the key of the mode.
QString TypesKey(const TTypeList& list)
{
  return Includes(list) ? QStringLiteral("Include") : QStringLiteral("Exclude");
}

// Needs list.Mode to be read already, because the mode decides which key is looked up.
void ReadTypes(const TSettingSource& in, const TRowPlace& at, TTypeList& list)
{
  list.Types = CommaTextToList(in.Text(at.Section, TypesKey(list), QString()));
}

void WriteTypes(const TSettingSink& out, const TRowPlace& at, const TTypeList& list)
{
  out.Text(at.Section, TypesKey(list), ListToCommaText(list.Types));
}

const std::vector<TTypeListRow>& TypeListRows()
{
  namespace R = SettingRows;
  // The mode row must stay ahead of the types row: with Mode=1 in the source, the types are then
  // sought under "Exclude" and not under the key of the old mode.
  static const std::vector<TTypeListRow> rows{
      R::Text<TTypeListRow>(QStringLiteral("Name"), &TTypeList::Name),
      R::Custom<TTypeListRow>(QStringLiteral("Mode"), ReadMode, WriteMode),
      R::Custom<TTypeListRow>(QStringLiteral("Include|Exclude"), ReadTypes, WriteTypes),
  };
  return rows;
}

}  // namespace

void ReadTypeListKeys(const TSettingSource& in, const QString& section, TTypeList& list)
{
  ReadSettingRows(TypeListRows(), in, section, list);
}

void WriteTypeListKeys(const TSettingSink& out, const QString& section, const TTypeList& list)
{
  WriteSettingRows(TypeListRows(), out, section, list);
}

TTypeList TypeListOf(const QString& name, const TExtensionList& entry)
{
  TTypeList list;
  list.Name = name;
  list.Mode = entry.InclMode == TIncludeMode::buInclude ? TIncludeMode::buInclude : TIncludeMode::buExclude;
  // Only the names are taken; the file counts and sizes stay with the entry.
  list.Types = (list.Mode == TIncludeMode::buInclude ? entry.Include : entry.Exclude).Names();
  return list;
}

void ApplyTypeList(const TTypeList& list, TExtensionList& entry)
{
  entry.InclMode = list.Mode;
  (list.Mode == TIncludeMode::buInclude ? entry.Include : entry.Exclude).SetNames(list.Types);
}

void WriteTypeListFile(const QString& fileName, const TTypeList& list, const QString& programVersion)
{
  TUnicodeIniFile ini(fileName, TIniOpen::ForWriteCleared);
  ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Tarnwick"));
  ini.WriteProgramInfo(QStringLiteral("Version"), programVersion);
  WriteTypeListKeys(TSettingSink(ini), FilterSection, list);
  ini.Save();
}

TTypeList ReadTypeListFile(const QString& fileName)
{
  const TUnicodeIniFile ini(fileName, TIniOpen::ForRead);
  // Starts from the default mode, so a file without Mode is read as an include list.
  TTypeList list;
  ReadTypeListKeys(TIniSettingSource(ini), FilterSection, list);
  return list;
}
