/*
 * Reads the program's command line and loads and saves its settings file. An option word is
 * matched against Keywords, and the index found selects the case in Apply that stores the value in
 * TQuillonOptions. QuillonIniName turns the "ini:" option into a file name, which is then used for
 * loading and saving. Both directions share the row table in ConfigRows, so a setting is described
 * in one place.
 */
#include "programs/quillon/QuillonSettings.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/ShutdownModes.h"
#include "foundation/StringUtils.h"
#include "programs/quillon/MailProfiles.h"

#include <QFileInfo>

namespace quillon {

namespace {

// Value tells whether the keyword takes a value after a colon.
struct TKeyword {
  const char* Name;
  bool Value;
};
// The position in this table is the case number in Apply, so new keywords belong at the end or the
// cases must be renumbered.
constexpr TKeyword Keywords[] = {{"force", false},   {"ini", true},     {"taskdir", true}, {"backupdir", true},
                                 {"logmode", true},  {"logdir", true},  {"dark", false},   {"exclude", true},
                                 {"end", true},      {"suspend", true}, {"wait", true},    {"prompt", true}};

// The keyword of an option word and its value; -1 for none.
int MatchKeyword(const QString& word, QString& value)
{
  // The first colon splits the word, so the value may contain others: "backupdir:/a:b" gives
  // "backupdir" and "/a:b".
  const qsizetype colon = word.indexOf(u':');
  const QString name = colon < 0 ? word : word.left(colon);
  value = colon < 0 ? QString() : word.mid(colon + 1);
  if (name.isEmpty())
    return -1;
  int i = 0;
  for (const TKeyword& k : Keywords) {
    // The colon must be present exactly when the keyword takes a value: neither "force:x" nor a
    // bare "ini" matches. The first match in table order wins.
    if (k.Value == (colon >= 0) && MatchesOption(name, QString::fromLatin1(k.Name)))
      return i;
    ++i;
  }
  return -1;
}

// A repeated option replaces the earlier value. An unknown word after "end:" or "suspend:" leaves
// the mode unchanged, whereas after "prompt:" it selects 1.
void Apply(TQuillonOptions& r, int keyword, const QString& value)
{
  switch (keyword) {
  case 0: r.Force = true; break;
  case 1: r.IniOption = value; break;
  case 2: r.JobDir = value; break;
  case 3: r.BuDir = value; break;
  case 4: r.LogMode = LeadingNumber(value.trimmed(), 0); break;
  case 5: r.LogDir = value.isEmpty() ? QString() : AddPathDelimiter(ExpandPathPlaceholders(value)); break;
  // Expanded at once, while the folders of "taskdir:" and "backupdir:" are stored as typed and
  // resolved where they are used.
  case 6: r.UseDarkMode = true; break;
  case 7: r.ExcludedDirs = value; break;
  case 8:
    switch (MatchOptionWord(value, {"shutdown", "lockdown", "logoff", "restart", "poweroff"})) {
    case 0:
    case 1: r.LogOffMode = TDownMode::dmShutdown; break;
    case 2: r.LogOffMode = TDownMode::dmLogOff; break;
    case 3: r.LogOffMode = TDownMode::dmRestart; break;
    case 4: r.LogOffMode = TDownMode::dmPowerOff; break;
    default: break;
    }
    break;
  case 9:
    switch (MatchOptionWord(value, {"standby", "hibernate"})) {
    case 0: r.SuspendMode = TSuspendMode::smStandby; break;
    case 1: r.SuspendMode = TSuspendMode::smHibernate; break;
    default: break;
    }
    break;
  case 10: r.WaitDelay = LeadingNumber(value.trimmed(), 5); break;
  case 11:
    // The word's index is not the stored number: "wait" gives 0, "quiet" 2, "error" 3 and "silent"
    // 4, leaving 1 for everything else.
    switch (MatchOptionWord(value, {"wait", "quiet", "error", "silent"})) {
    case 0: r.StatusPrompt = 0; break;
    case 1: r.StatusPrompt = 2; break;
    case 2: r.StatusPrompt = 3; break;
    case 3: r.StatusPrompt = 4; break;
    default: r.StatusPrompt = 1; break;
    }
    break;
  default: break;
  }
}

}  // namespace

TQuillonOptions ReadQuillonCommandLine(const QStringList& args)
{
  TQuillonOptions r;
  TArgumentClassifier classifier([](const QString& word) {
    QString v;
    return MatchKeyword(word, v) >= 0;
  });
  bool named = false;
  for (const QString& arg : args) {
    QString word;
    switch (classifier.Classify(arg, word)) {
    case TArgKind::Skip: break;
    case TArgKind::Option: {
      QString value;
      // Apply takes value by reference and so sees what MatchKeyword put there, whatever the order
      // in which the arguments are evaluated.
      Apply(r, MatchKeyword(word, value), value);
      break;
    }
    case TArgKind::Response:
    case TArgKind::Word:
      // The first plain word is the profile name; later ones are ignored.
      if (!named) {
        r.MailProfile = arg;
        named = true;
      }
      break;
    }
  }
  return r;
}

QString QuillonIniName(const QString& iniOption, const QString& iniDir)
{
  const QString own = QStringLiteral("Quillon.ini");
  if (iniOption.isEmpty())
    return AddPathDelimiter(iniDir) + own;
  const QString name = ExpandPathPlaceholders(iniOption);
  // An absolute path without a suffix is taken as a folder: "/data/mail" gives
  // "/data/mail/Quillon.ini", but "/data/mail.cfg" is used as the file itself. A dot in the last
  // part is enough, so "/data/v1.2" counts as a file.
  if (IsAbsolutePath(name)) {
    if (name.endsWith(u'/') || QFileInfo(name).suffix().isEmpty())
      return AddPathDelimiter(name) + own;
    return name;
  }
  // A bare name belongs in the settings folder. One with a slash, such as "sub/my", becomes
  // "sub/my.ini" and is resolved as a relative path.
  if (!name.contains(u'/'))
    return CompleteFileName(AddPathDelimiter(iniDir), name, QStringLiteral(".ini"));
  const QString withExt = name.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".ini");
  return ExpandIfRelative(withExt);
}

namespace {

using T = TQuillonSettings;
using TRow = TSettingRow<T>;
namespace R = SettingRows;

const QString Config = QStringLiteral("Config");

// Built on the first call and then reused. The keys are the names in the settings file, so
// renaming one loses the values users have stored under it. The 0 to 4 for StatusWindow covers the
// numbers Apply assigns to StatusPrompt.
const std::vector<TRow>& ConfigRows()
{
  static const std::vector<TRow> rows{
      R::Number<TRow, &T::Top>(QStringLiteral("Top"), -1),
      R::Number<TRow, &T::Left>(QStringLiteral("Left"), -1),
      R::Text<TRow>(QStringLiteral("BackupDirectory"), &T::BackupDirectory),
      R::Text<TRow>(QStringLiteral("MailProfile"), &T::MailProfile),
      R::Flag<TRow>(QStringLiteral("BackupCalendar"), &T::BackupCalendar, true),
      R::Number<TRow, &T::WaitTime>(QStringLiteral("WaitTime"), 5),
      R::InRange<TRow, &T::StatusWindow>(QStringLiteral("StatusWindow"), 1, 0, 4),
      R::Text<TRow>(QStringLiteral("ExcludedFiles"), &T::ExcludedFiles, DefaultExcludedFiles),
      R::Text<TRow>(QStringLiteral("ExcludedTypes"), &T::ExcludedTypes, DefaultExcludedTypes),
  };
  return rows;
}

}  // namespace

TQuillonSettings LoadQuillonSettings(const QString& fileName)
{
  TQuillonSettings s;
  try {
    const TUnicodeIniFile ini(fileName, TIniOpen::ForRead);
    ReadSettingRows(ConfigRows(), TIniSettingSource(ini), Config, s);
  } catch (const Exception&) {
    // A fresh object is returned, so values read before the failure are not mixed with defaults.
    return TQuillonSettings();
  }
  return s;
}

bool SaveQuillonSettings(const QString& fileName, const TQuillonSettings& s, const QString& version, QString* error)
{
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Quillon"));
    ini.WriteProgramInfo(QStringLiteral("Version"), version);
    WriteSettingRows(ConfigRows(), TSettingSink(ini), Config, s);
    // Kept inside the try block so that a failure to write the file is also reported. error may be
    // null if the caller does not want the message.
    ini.Save();
  } catch (const Exception& e) {
    if (error)
      *error = e.Message();
    return false;
  }
  return true;
}

}  // namespace quillon
