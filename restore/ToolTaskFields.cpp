#include "restore/ToolTaskFields.h"

#include "foundation/InputLimits.h"
#include "foundation/ListUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TextFilter.h"
#include "foundation/Translation.h"
#include "restore/RestoreTask.h"

#include <QFileInfo>

#include <cmath>

namespace {

TDateTime Today()
{
  return std::floor(NowDateTime());
}

}  // namespace

TDateTime ReadDate(const TTaskIniReader& in, const QString& section)
{
  const QString key = QStringLiteral("Date");
  const QString text = in.String(section, key);
  TDateTime date = 0;
  if (text.isEmpty())
    return Today();
  if (!TryParseTaskDate(text, date)) {
    in.Warn(section, key, _("\"%1\" is no date; today is taken").arg(text));
    return Today();
  }
  return std::floor(date);
}

TDateTime ReadDateNotAhead(const TTaskIniReader& in, const QString& section)
{
  return std::min(ReadDate(in, section), Today());
}

void ReadFilterKeys(const TTaskIniReader& in, const QString& section, TTextFilter& filter, bool keepOnFailure)
{
  const QString key = QStringLiteral("Filter");
  const bool regular = in.Bool(section, QStringLiteral("Regular"), false);
  const TFilterMode mode = in.Enum(section, QStringLiteral("FilterMode"), TFilterMode::fmOff, TFilterMode::fmExclude);
  const TTextFilter before = filter;
  filter.SetRegular(regular);
  const QString text = in.String(section, key, filter.MatchAll());
  if (SetRestoreFilter(filter, mode, regular, text))
    return;
  if (!keepOnFailure) {
    in.Warn(section, key, _("\"%1\" is no valid filter; every file passes").arg(text));
    return;
  }
  filter = before;
  in.Warn(section, key, _("\"%1\" is no valid filter; the filter stays as it was").arg(text));
}

void WriteFilterKeys(TMemIniFile& ini, const QString& section, const TTextFilter& filter)
{
  ini.WriteBool(section, QStringLiteral("Regular"), filter.Regular());
  ini.WriteInteger(section, QStringLiteral("FilterMode"), int(filter.Mode()));
  ini.WriteString(section, QStringLiteral("Filter"), filter.Filter());
}

QStringList LoadToolHistory(const TMemIniFile& ini, const QString& section, int count)
{
  TStringList history;
  LoadHistoryList(ini, section, DefHistoryPrefix, history, count, false);
  return history.Texts();
}

TTaskFileResult SaveToolSettings(const QString& iniName, const QString& section, const TToolHistory& first,
                                 const TToolHistory& second, int historyCount,
                                 const std::function<void(TMemIniFile& ini)>& writeValues)
{
  TTaskFileResult result;
  if (iniName.isEmpty()) {
    result.Ok = true;
    return result;
  }
  try {
    TUnicodeIniFile ini(iniName, TIniOpen::ForWrite);
    for (const TToolHistory* history : {&first, &second})
      SaveHistoryList(ini, history->Section, DefHistoryPrefix, true, TStringList(history->Entries), historyCount,
                      false);
    ini.EraseSectionValues(section);
    writeValues(ini);
    ini.Save();
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = e.Message();
  }
  return result;
}

bool ReadToolSettingsFile(const QString& file, const std::function<void(const TTaskIniFile& ini)>& readValues)
{
  try {
    if (!file.isEmpty() && QFileInfo(file).size() <= TInputLimits::MaxTaskFileBytes)
      readValues(TTaskIniFile(file));
  } catch (const Exception& e) {
    qWarning("The settings of \"%s\" were not read: %s", qUtf8Printable(file), qUtf8Printable(e.Message()));
    return false;
  }
  return true;
}

bool ReadToolSettings(QString& fIniName, const QString& iniName, const QString& fallbackIni,
                      const std::function<void(const TTaskIniFile& ini)>& readValues)
{
  if (!((fIniName.isEmpty() && !iniName.isEmpty()) || !fallbackIni.isEmpty()))
    return true;
  fIniName = iniName;
  return ReadToolSettingsFile(QFileInfo::exists(iniName) ? iniName : fallbackIni, readValues);
}
