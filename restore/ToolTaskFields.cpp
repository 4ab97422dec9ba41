/*
 * Reads and writes the values that tool tasks and tool settings have in common, and checks a task
 * file before its run. The readers put a usable value in place of a bad one and note it through
 * Warn, so that reading goes on. The settings functions turn an Exception into a failed result or
 * a logged warning. CheckToolTaskForRun is stricter: it returns the text of the first obstacle it
 * meets, or an empty string when the job may run.
 */
#include "restore/ToolTaskFields.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/ListUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TextFilter.h"
#include "foundation/Translation.h"
#include "restore/RestoreTask.h"

#include <QFileInfo>

#include <cmath>

namespace {

// The whole part of a TDateTime is the day and the fraction the time, so 45000.75 becomes 45000.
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
  // A missing or empty date means today without a warning; only text that cannot be parsed is
  // noted.
  if (text.isEmpty())
    return Today();
  if (!TryParseTaskDate(text, date)) {
    in.Warn(section, key, _("\"%1\" is no date; today is taken").arg(text));
    return Today();
  }
  return std::floor(date);
}

// A date in the future becomes today, and unlike an unreadable one it gives no warning.
TDateTime ReadDateNotAhead(const TTaskIniReader& in, const QString& section)
{
  return std::min(ReadDate(in, section), Today());
}

void ReadFilterKeys(const TTaskIniReader& in, const QString& section, TTextFilter& filter, bool keepOnFailure)
{
  const QString key = QStringLiteral("Filter");
  const bool regular = in.Bool(section, QStringLiteral("Regular"), false);
  const TFilterMode mode = in.Enum(section, QStringLiteral("FilterMode"), TFilterMode::fmOff, TFilterMode::fmExclude);
  // Copied before SetRegular, because both that call and a failed SetRestoreFilter may change the
  // filter; keepOnFailure needs the state before either.
  const TTextFilter before = filter;
  filter.SetRegular(regular);
  // MatchAll is asked after SetRegular, so the default for a missing key comes from a filter
  // already set to the kind just read.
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

// Writes the same three keys that ReadFilterKeys reads, the mode as its number; a change to one
// side needs the same change to the other.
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
  // No file name means there is nothing to save, which counts as success.
  if (iniName.isEmpty()) {
    result.Ok = true;
    return result;
  }
  try {
    TUnicodeIniFile ini(iniName, TIniOpen::ForWrite);
    for (const TToolHistory* history : {&first, &second})
      SaveHistoryList(ini, history->Section, DefHistoryPrefix, true, TStringList(history->Entries), historyCount,
                      false);
    // Emptied before writeValues, so a key that is no longer written does not stay behind with its
    // old value.
    ini.EraseSectionValues(section);
    writeValues(ini);
    ini.Save();
    // Set only once Save has returned; an Exception on the way skips it and fills Error instead.
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = e.Message();
  }
  return result;
}

bool ReadToolSettingsFile(const QString& file, const std::function<void(const TTaskIniFile& ini)>& readValues)
{
  try {
    // An empty name or a file above the limit is passed over and the result is still true, so true
    // does not prove that readValues ran.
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
  // Reads when a name arrives for the first time, or whenever a fallback is given. With fIniName
  // already "a.ini" and no fallback, nothing is read and the values in use stay.
  if (!((fIniName.isEmpty() && !iniName.isEmpty()) || !fallbackIni.isEmpty()))
    return true;
  // Takes iniName even when the file does not exist yet and the values come from fallbackIni.
  fIniName = iniName;
  return ReadToolSettingsFile(QFileInfo::exists(iniName) ? iniName : fallbackIni, readValues);
}

// Tests only that the key is there, not what it holds. Each missing one is collected as "[section]
// key", so that one message can name them all.
void TToolNeeds::Key(const QString& section, const QString& key)
{
  if (!FIn.ValueExists(section, key))
    FMissing << u'[' + section + QStringLiteral("] ") + key;
}

void TToolNeeds::AgeKey(bool countModes, bool dateModes)
{
  if (countModes)
    Key(QStringLiteral("TimeCount"));
  else if (dateModes)
    Key(QStringLiteral("Date"));
}

void TToolNeeds::FtpKeys()
{
  Key(FtpSection, QStringLiteral("Host"));
  Key(FtpSection, QStringLiteral("SubDir"));
}

// An include or exclude filter without its text would be read by ReadFilterKeys as MatchAll,
// silently selecting by a pattern nobody gave; so the key is required for these two modes.
void TToolNeeds::FilterKey()
{
  const int mode = FIn.Integer(FSection, QStringLiteral("FilterMode"), 0);
  if (mode == int(TFilterMode::fmInclude) || mode == int(TFilterMode::fmExclude))
    Key(QStringLiteral("Filter"));
}

void AgeKeyOfToolModes(const TTaskIniReader& in, const QString& section, TToolNeeds& needs)
{
  const QString key = QStringLiteral("Mode");
  // Without a mode no age key is asked for here.
  if (!in.ValueExists(section, key))
    return;
  const int mode = in.Integer(section, key, 0);
  // Mode 5 needs TimeCount, mode 11 needs Date, and mode 0 or 12 needs neither.
  needs.AgeKey(mode >= 3 && mode <= 10, mode == 1 || mode == 2 || mode == 11);
}

namespace {

// The first key the suite's writer put into the file that is not there.
QString FirstMissingWrittenKey(const TTaskIniReader& in, const std::vector<TIniKey>& keys)
{
  for (const TIniKey& k : keys) {
    // The section is tested before its key, so a section lost as a whole is reported as such and
    // not by its first key.
    if (!in.SectionExists(k.Section))
      return SafeFormat(_("The task file \"%s\" lacks section [%s], which the program writes: it may be cut off"),
                        {in.FileName(), k.Section});
    if (!in.ValueExists(k.Section, k.Key))
      return SafeFormat(_("The task file \"%s\" lacks key %s of section [%s], which the program writes: it may be "
                          "cut off"),
                        {in.FileName(), k.Key, k.Section});
  }
  return QString();
}

}  // namespace

QString CheckToolTaskForRun(const QString& fileName, const QString& section,
                            const std::function<std::vector<TIniKey>(const TTaskIniReader& in)>& writtenKeys,
                            const std::function<void(const TTaskIniReader& in, TToolNeeds& needs)>& needs)
{
  // Tested before parsing, since a file cut short could still parse and merely seem to lack some
  // keys.
  if (TaskFileCutOff(fileName))
    return TaskFileCutOffText(fileName);
  try {
    const TTaskIniFile ini(fileName);
    const TTaskIniReader in(ini, fileName);
    if (!in.SectionExists(section))
      return SafeFormat(_("The task file \"%s\" has no section [%s]"), {fileName, section});
    // The full set of written keys is demanded only of a file that carries the program's own
    // entry; a file without it, such as one written by hand, has to meet only the needs below.
    if (in.ValueExists(QStringLiteral("Unicode"), QStringLiteral("Program")))
      if (const QString missing = FirstMissingWrittenKey(in, writtenKeys(in)); !missing.isEmpty())
        return missing;
    TToolNeeds n(in, section);
    needs(in, n);
    if (!n.Missing().isEmpty())
      return SafeFormat(_("The task file \"%s\" lacks what the job cannot run without: %s"),
                        {fileName, n.Missing().join(QStringLiteral(", "))});
  } catch (const Exception& e) {
    // A file that cannot be read is refused like the others, with the exception's message as the
    // reason.
    return e.Message();
  }
  return QString();
}
