#include "editor/pages/TypeListFile.h"

#include "backup/TaskEnums.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"

namespace {

const QString FilterSection = QStringLiteral("Filter");
const QString IncludeKey = QStringLiteral("Include");
const QString ExcludeKey = QStringLiteral("Exclude");

}  // namespace

TTypeList TypeListOf(const QString& name, const TExtensionList& entry)
{
  TTypeList list;
  list.Name = name;
  list.Mode = entry.InclMode == TIncludeMode::buInclude ? TIncludeMode::buInclude : TIncludeMode::buExclude;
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
  ini.WriteString(FilterSection, QStringLiteral("Name"), list.Name);
  const bool include = list.Mode == TIncludeMode::buInclude;
  ini.WriteInteger(FilterSection, QStringLiteral("Mode"), include ? 0 : 1);
  ini.WriteString(FilterSection, include ? IncludeKey : ExcludeKey, ListToCommaText(list.Types));
  ini.Save();
}

TTypeList ReadTypeListFile(const QString& fileName)
{
  const TUnicodeIniFile ini(fileName, TIniOpen::ForRead);
  TTypeList list;
  list.Name = ini.ReadString(FilterSection, QStringLiteral("Name"), QString());
  list.Mode = ini.ReadInteger(FilterSection, QStringLiteral("Mode"), 0) == 0 ? TIncludeMode::buInclude
                                                                            : TIncludeMode::buExclude;
  list.Types = CommaTextToList(
      ini.ReadString(FilterSection, list.Mode == TIncludeMode::buInclude ? IncludeKey : ExcludeKey, QString()));
  return list;
}
