/*
 * Maps the starter's settings to its ini file and back through tables of rows, each row pairing a
 * key with how it is read and written. ConfigRows drives the whole job: its [Mail] and group rows
 * hand over to MailRows and GroupRows, so a read and a write follow the same order. That order
 * matters, because some rows use what an earlier row has just read. Load and Save wrap this with
 * opening the file, falling back to defaults and narrowing the permissions. LocateSettings works
 * on paths alone and settles which files are used.
 */
#include "programs/brisken/BriskenSettings.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "programs/common/ProgramHelpers.h"
#include "transfer/Crypt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brisken {

namespace {

const QString Config = QStringLiteral("Config");
const QString Mail = QStringLiteral("Mail");

// Two digits are the least width, not a limit: 3 gives "Task03" and 100 gives "Task100".
QString TaskSection(int index)
{
  return QStringLiteral("Task%1").arg(index, 2, 10, QChar('0'));
}

QString TaskFileKey(int index)
{
  return QStringLiteral("TaskFile%1").arg(index, 2, 10, QChar('0'));
}

// The file's values with the passwords deciphered by the stored-password
// key, and what a missing key falls back to where the start says.
class TBriskenSource : public TIniSettingSource {
public:
  TBriskenSource(const TMemIniFile& ini, const TReadDefaults& defaults, const QByteArray& key)
      : TIniSettingSource(ini), Defaults(defaults), FKey(key)
  {
  }
  // One that does not decipher reads as empty.
  QString Password(const QString& section, const QString& key) const override
  {
    // The key may be absent, empty or undecipherable, and the caller can't tell these apart: the
    // result is an empty password each time. A partly filled result of a failed attempt is never
    // passed on.
    const QString stored = Text(section, key, QString());
    QString password;
    if (stored.isEmpty() || !TryDecryptPasswordText(FKey, stored, &password))
      return QString();
    return password;
  }

  // Held by reference, so the caller's TReadDefaults must outlive this object. ReadBriskenSettings
  // keeps to that by using the source within a single statement.
  const TReadDefaults& Defaults;

private:
  QByteArray FKey;
};

class TBriskenSink : public TSettingSink {
public:
  TBriskenSink(TMemIniFile& ini, const QByteArray& key) : TSettingSink(ini), FKey(key) {}
  QString StoredPassword(const QString&, const QString&, const QString& password) const override
  {
    // An empty password stays an empty text instead of being enciphered, and
    // TBriskenSource::Password returns such a text as empty without trying the key.
    return password.isEmpty() ? QString() : EncryptPasswordText(FKey, password);
  }

private:
  QByteArray FKey;
};

namespace R = SettingRows;
// Fixes the source and sink types for the rows, so that a custom row can reach what only these
// classes have, such as Defaults.
template <class Owner>
using TRow = TSettingRow<Owner, TBriskenSource, TBriskenSink>;

using M = TMailData;

// The keys of [Mail] in the order they are written.
const std::vector<TRow<M>>& MailRows()
{
  using Row = TRow<M>;
  // Built at the first call and shared from then on; the reference returned stays valid for the
  // rest of the run.
  static const std::vector<Row> rows{
      R::Text<Row>(QStringLiteral("SMTP"), &M::SMTP),
      R::Number<Row, &M::Port>(QStringLiteral("Port"), 25),
      R::Text<Row>(QStringLiteral("Username"), &M::Username),
      R::Password<Row>(QStringLiteral("Password"), &M::Password),
      R::Text<Row>(QStringLiteral("Sender"), &M::Sender, QStringLiteral("Brisken")),
      R::Text<Row>(QStringLiteral("ReplyTo"), &M::ReplyTo),
      R::Text<Row>(QStringLiteral("Recipients"), &M::Recipients),
      // Its default is the translated report subject the start gives.
      R::Custom<Row>(
          QStringLiteral("Subject"),
          [](const TBriskenSource& in, const TRowPlace& at, M& m) {
            m.Subject = in.Text(at.Section, at.Key, in.Defaults.SubjectDefault);
          },
          [](const TBriskenSink& out, const TRowPlace& at, const M& m) { out.Text(at.Section, at.Key, m.Subject); }),
      R::InRange<Row, &M::SecureMode>(QStringLiteral("UseTLS"), TSecTransfer::stNone, TSecTransfer::stNone,
                                      TSecTransfer::stImplicit),
      R::Flag<Row>(QStringLiteral("Enabled"), &M::Enabled, false),
  };
  return rows;
}

// Mail is sent only with a server and recipients.
TMailData ReadMail(const TBriskenSource& in)
{
  // Starting from the defaults gives fields without a row, such as WriteLog, a defined value.
  TMailData m = DefaultMailData();
  ReadSettingRows(MailRows(), in, Mail, m);
  // Has to follow the rows, as it needs the server and the recipients already read. "Enabled" set
  // in the file with no recipients reads as off.
  m.Enabled = m.Enabled && !m.SMTP.isEmpty() && !m.Recipients.isEmpty();
  return m;
}

using G = TTaskProperties;

// "Count" and the task files "TaskFile00" ..., "#" before one that is
// skipped; task files that do not exist are dropped.
void ReadTaskFiles(const TBriskenSource& in, const TRowPlace& at, G& g)
{
  // Without "Count" no task file is read, even when "TaskFile00" is there.
  const int count = in.Number(at.Section, at.Key, 0);
  for (int i = 0; i < count; ++i) {
    QString file = in.Text(at.Section, TaskFileKey(i), QString());
    // A gap in the numbers does not end the list: with a count of 3 and no "TaskFile01", files 00
    // and 02 are still read and become tasks 0 and 1.
    if (file.isEmpty())
      continue;
    // The mark must be cut off before the file is looked up, since it is not part of the path:
    // "#/data/a" becomes "/data/a", unchecked.
    const bool checked = !file.startsWith(u'#');
    if (!checked)
      file.remove(0, 1);
    if (QFileInfo(file).isFile())
      g.AddTask(file, checked);
  }
}

// Numbers the files afresh from 0. It relies on WriteGroups having erased the section: going from
// five tasks to three would otherwise leave "TaskFile03" and "TaskFile04" behind.
void WriteTaskFiles(const TBriskenSink& out, const TRowPlace& at, const G& g)
{
  out.Number(at.Section, at.Key, g.TaskCount());
  for (int i = 0; i < g.TaskCount(); ++i)
    out.Text(at.Section, TaskFileKey(i), (g.IsChecked(i) ? QString() : QStringLiteral("#")) + g.TaskFile(i));
}

// The keys of a group's section "Task00" ... in the order they are written.
const std::vector<TRow<G>>& GroupRows()
{
  using Row = TRow<G>;
  // Only the start delay is given limits here. The status window has just a default, so code that
  // uses Status has to cope with other numbers, as StatusOption does.
  static const std::vector<Row> rows{
      // A group without a description is named after its section.
      R::Custom<Row>(
          QStringLiteral("Description"),
          [](const TBriskenSource& in, const TRowPlace& at, G& g) { g.Desc = in.Text(at.Section, at.Key, at.Section); },
          [](const TBriskenSink& out, const TRowPlace& at, const G& g) {
            // Writes the same name that reading would fall back to, so the third group without a
            // description is "Task02" in the file and after loading.
            out.Text(at.Section, at.Key, g.Desc.isEmpty() ? at.Section : g.Desc);
          }),
      R::Text<Row>(QStringLiteral("LogDirectory"), &G::AltLogDir),
      R::Text<Row>(QStringLiteral("Username"), &G::User),
      R::Password<Row>(QStringLiteral("Password"), &G::Pwd),
      R::Flag<Row>(QStringLiteral("PasswordPrompt"), &G::PwdPrompt, true),
      R::Flag<Row>(QStringLiteral("NoSplash"), &G::NoSplash, false),
      R::Flag<Row>(QStringLiteral("PlaySound"), &G::PlaySound, true),
      R::Flag<Row>(QStringLiteral("Parallel"), &G::ParProc, false),
      R::Flag<Row>(QStringLiteral("RunAs"), &G::RunAs, false),
      R::Clamped<Row, &G::StartDelay>(QStringLiteral("StartDelay"), 0, 0, 3600),
      R::Number<Row, &G::Delay>(QStringLiteral("WaitTime"), 5),
      R::Number<Row, &G::Status>(QStringLiteral("StatusWindow"), 1),
      R::Custom<Row>(QStringLiteral("Count"), ReadTaskFiles, WriteTaskFiles),
  };
  return rows;
}

using S = TBriskenSettings;

// The window's place counts as stored only when both keys are there.
void ReadTop(const TBriskenSource& in, const TRowPlace& at, S& s)
{
  // Sets Placed outright while ReadLeft only narrows it, so the row "Top" must stay ahead of
  // "Left". With "Top" alone in the file, Placed turns true here and false again there.
  s.Top = in.Number(at.Section, at.Key, in.Defaults.Position.y());
  s.Placed = in.Has(at.Section, at.Key);
}

void WriteTop(const TBriskenSink& out, const TRowPlace& at, const S& s)
{
  out.Number(at.Section, at.Key, s.Top);
}

void ReadLeft(const TBriskenSource& in, const TRowPlace& at, S& s)
{
  s.Left = in.Number(at.Section, at.Key, in.Defaults.Position.x());
  s.Placed = s.Placed && in.Has(at.Section, at.Key);
}

void WriteLeft(const TBriskenSink& out, const TRowPlace& at, const S& s)
{
  out.Number(at.Section, at.Key, s.Left);
}

// Section [Mail], written anew at this place.
void ReadMailSection(const TBriskenSource& in, const TRowPlace&, S& s)
{
  s.Mail = ReadMail(in);
}

void WriteMailSection(const TBriskenSink& out, const TRowPlace&, const S& s)
{
  // Erasing first removes keys that have no row. The row's own place is not used: "[Mail]" in
  // ConfigRows only marks when this section is written.
  out.Out.EraseSection(Mail);
  WriteSettingRows(MailRows(), out, Mail, s.Mail);
}

// Not read when the command line named a group.
void ReadLastTask(const TBriskenSource& in, const TRowPlace& at, S& s)
{
  // When skipped, LastTask keeps what it had, which is empty in the fresh settings of
  // ReadBriskenSettings; the caller then supplies the name.
  if (in.Defaults.ReadLastTask)
    s.LastTask = in.Text(at.Section, at.Key, QString());
}

void WriteLastTask(const TBriskenSink& out, const TRowPlace& at, const S& s)
{
  out.Text(at.Section, at.Key, s.LastTask);
}

// Missing: the folder of the last task.
void ReadLastDir(const TBriskenSource& in, const TRowPlace& at, S& s)
{
  // Uses the LastTask read just before, so this row must come after that one in ConfigRows.
  s.LastDir = in.Text(at.Section, at.Key, ExtractFilePath(s.LastTask));
}

void WriteLastDir(const TBriskenSink& out, const TRowPlace& at, const S& s)
{
  out.Text(at.Section, at.Key, s.LastDir);
}

// The count of groups and their sections, each written anew.
void ReadGroups(const TBriskenSource& in, const TRowPlace& at, S& s)
{
  const int count = in.Number(at.Section, at.Key, 0);
  for (int n = 0; n < count; ++n) {
    TTaskProperties g(TaskSection(n));
    ReadSettingRows(GroupRows(), in, TaskSection(n), g);
    // Index is not stored in the file but is the group's position, so it equals n and matches the
    // section number.
    g.Index = int(s.Groups.size());
    s.Groups.push_back(std::move(g));
  }
}

void WriteGroups(const TBriskenSink& out, const TRowPlace& at, const S& s)
{
  out.Number(at.Section, at.Key, int(s.Groups.size()));
  for (size_t n = 0; n < s.Groups.size(); ++n) {
    const QString section = TaskSection(int(n));
    // Clears what a longer task list left in this section. Only sections 0 to size - 1 are
    // touched.
    out.Out.EraseSection(section);
    WriteSettingRows(GroupRows(), out, section, s.Groups[n]);
  }
}

// The keys of [Config] in the order they are written, with section [Mail] among them.
const std::vector<TRow<S>>& ConfigRows()
{
  using Row = TRow<S>;
  // The order is more than layout: "Top" comes before "Left" and "LastTask" before "LastDir",
  // because the later one builds on the earlier one's result.
  static const std::vector<Row> rows{
      R::Custom<Row>(QStringLiteral("Top"), ReadTop, WriteTop),
      R::Custom<Row>(QStringLiteral("Left"), ReadLeft, WriteLeft),
      R::Number<Row, &S::Height>(QStringLiteral("Height"), 0),
      R::Number<Row, &S::Width>(QStringLiteral("Width"), 0),
      R::Custom<Row>(QStringLiteral("[Mail]"), ReadMailSection, WriteMailSection),
      R::Custom<Row>(QStringLiteral("LastTask"), ReadLastTask, WriteLastTask),
      R::Custom<Row>(QStringLiteral("LastDir"), ReadLastDir, WriteLastDir),
      R::Custom<Row>(QStringLiteral("TaskCount"), ReadGroups, WriteGroups),
  };
  return rows;
}

// Tells SaveBriskenSettings whether the file must be kept to its owner; one password, of the mail
// or of a group, is enough.
bool HoldsPassword(const TBriskenSettings& s)
{
  if (!s.Mail.Password.isEmpty())
    return true;
  return std::any_of(s.Groups.begin(), s.Groups.end(), [](const TTaskProperties& g) { return !g.Pwd.isEmpty(); });
}

}  // namespace

TMailData DefaultMailData()
{
  return TMailData{};
}

QString StatusOption(int status)
{
  switch (status) {
  case 0: return QStringLiteral("quiet");
  case 2: return QStringLiteral("wait");
  case 3: return QStringLiteral("error");
  case 4: return QStringLiteral("silent");
  // Covers 1, the ordinary case, as well as numbers outside 0 to 4, so a strange "StatusWindow"
  // still gives a known option word.
  default: return QStringLiteral("delay");
  }
}

// Returns the new task's index. "/data/a" enabled is kept as "/data/a|1"; TaskFile and IsChecked
// take that line apart again.
int TTaskProperties::AddTask(const QString& fileName, bool enabled)
{
  Tasks << fileName + (enabled ? QStringLiteral("|1") : QStringLiteral("|0"));
  return int(Tasks.size()) - 1;
}

// Cuts at the last bar because a path may hold one itself: "/data/a|b|0" gives "/data/a|b". The
// index must lie within 0 to TaskCount() - 1, as it is not checked.
QString TTaskProperties::TaskFile(int index) const
{
  const QString& line = Tasks.at(index);
  const qsizetype bar = line.lastIndexOf(u'|');
  return bar < 0 ? line : line.left(bar);
}

bool TTaskProperties::IsChecked(int index) const
{
  const QString& line = Tasks.at(index);
  const qsizetype bar = line.lastIndexOf(u'|');
  bool ok = false;
  // Without a bar ok stays false, so such a line counts as unchecked although TaskFile still
  // returns it whole.
  const int value = bar < 0 ? 0 : line.mid(bar + 1).toInt(&ok);
  return ok && value != 0;
}

// With two groups of the same name the first one is found.
int TBriskenSettings::FindGroup(const QString& name) const
{
  for (size_t i = 0; i < Groups.size(); ++i)
    if (Groups[i].Desc.compare(name, Qt::CaseInsensitive) == 0)
      return int(i);
  return -1;
}

// An unknown or empty LastTask thus still selects a group as long as there is one; callers need to
// handle -1 only for an empty list.
int TBriskenSettings::CurrentGroup() const
{
  const int found = FindGroup(LastTask);
  return found >= 0 ? found : Groups.empty() ? -1 : 0;
}

int MaxPasswordBytes()
{
  return StoredPasswordMaxLen;
}

// Counts bytes, not characters: ten letters "é" take 20 bytes in UTF-8.
bool PasswordFits(const QString& password)
{
  return password.toUtf8().size() <= MaxPasswordBytes();
}

TBriskenSettings ReadBriskenSettings(const TMemIniFile& ini, const TReadDefaults& d, const QByteArray& key)
{
  TBriskenSettings s;
  ReadSettingRows(ConfigRows(), TBriskenSource(ini, d, key), Config, s);
  return s;
}

void WriteBriskenSettings(TUnicodeIniFile& ini, const TBriskenSettings& s, const QByteArray& key)
{
  // Both checks stand before the first change to ini, so a refusal leaves it as it was. New checks
  // belong up here too.
  if (!PasswordFits(s.Mail.Password))
    throw ESettingsError(SafeFormat(_("The mail password is longer than %d bytes and cannot be stored"),
                                    {MaxPasswordBytes()}));
  for (const TTaskProperties& g : s.Groups)
    if (!PasswordFits(g.Pwd))
      throw ESettingsError(SafeFormat(_("The password of group \"%s\" is longer than %d bytes and cannot be stored"),
                                      {g.Desc, MaxPasswordBytes()}));
  ini.EraseSection(QStringLiteral("Global"));
  ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Brisken"));
  ini.WriteProgramInfo(QStringLiteral("Version"), GetVersionText(4, QStringLiteral("0.0.0.0")));
  WriteSettingRows(ConfigRows(), TBriskenSink(ini, key), Config, s);
}

TBriskenSettings LoadBriskenSettings(const QString& fileName, const TReadDefaults& defaults, const QByteArray& key,
                                     QString* error)
{
  // An exception while opening or while reading ends in the fallback below; nothing read halfway
  // is returned.
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
    return ReadBriskenSettings(ini, defaults, key);
  } catch (const Exception& e) {
    if (error)
      *error = e.Message();
  }
  // The defaults come from the same rows as a normal read, here finding no keys, so there is no
  // second list of defaults to keep in step.
  const TMemIniFile empty{QString()};
  return ReadBriskenSettings(empty, defaults, key);
}

void SaveBriskenSettings(const QString& fileName, const TBriskenSettings& settings, const QByteArray& key)
{
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
  // A refused password raises here, before Save is reached.
  WriteBriskenSettings(ini, settings, key);
  ini.Save();
  if (HoldsPassword(settings))
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TSettingsFiles LocateSettings(const QString& iniOption, const QString& appDataDir, const QString& settingsFolder)
{
  const QString own = QStringLiteral("Brisken");
  TSettingsFiles f;
  f.Folder = AddPathDelimiter(settingsFolder);
  f.IniName = f.Folder + own + QStringLiteral(".ini");
  if (!iniOption.isEmpty()) {
    if (iniOption.startsWith(u'/')) {
      QString name = QFileInfo(iniOption).absoluteFilePath();
      // The trailing "/" is needed for a folder with a dot in its name: "/data/v1.2/" is a folder,
      // while "/data/v1.2" is taken as a file. "/data/set" has no extension and so is a folder as
      // well.
      if (iniOption.endsWith(u'/') || QFileInfo(name).suffix().isEmpty())
        name = AddPathDelimiter(name) + own + QStringLiteral(".ini");
      f.IniName = name;
      f.IniPath = AddPathDelimiter(QFileInfo(name).absolutePath());
      f.Folder = f.IniPath;
    } else {
      // Folder and IniPath stay as they are, so only the starter's own file moves: "night" gives
      // "night.ini" in appDataDir.
      f.IniName = CompleteFileName(AddPathDelimiter(appDataDir), iniOption, QStringLiteral(".ini"));
    }
  }
  // Must follow the choice above, since an absolute value has replaced Folder by then.
  f.MainIniName = MainProgramIniName(f.Folder);
  // Follows the settings file rather than Folder; the two differ when a relative name puts the
  // file in appDataDir and the settings folder is elsewhere.
  f.LogName = AddPathDelimiter(QFileInfo(f.IniName).absolutePath()) + own + QStringLiteral(".log");
  return f;
}

}  // namespace brisken
