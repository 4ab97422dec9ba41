#include "programs/brisken/BriskenSettings.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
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

QString TaskSection(int index)
{
  return QStringLiteral("Task%1").arg(index, 2, 10, QChar('0'));
}

QString TaskFileKey(int index)
{
  return QStringLiteral("TaskFile%1").arg(index, 2, 10, QChar('0'));
}

QString ReadPassword(const TMemIniFile& ini, const QString& section, const QByteArray& key)
{
  const QString stored = ini.ReadString(section, QStringLiteral("Password"), QString());
  QString password;
  if (stored.isEmpty() || !TryDecryptPasswordText(key, stored, &password))
    return QString();
  return password;
}

void WritePassword(TMemIniFile& ini, const QString& section, const QString& password, const QByteArray& key)
{
  ini.WriteString(section, QStringLiteral("Password"),
                  password.isEmpty() ? QString() : EncryptPasswordText(key, password));
}

TMailData ReadMail(const TMemIniFile& ini, const TReadDefaults& d, const QByteArray& key)
{
  TMailData m = DefaultMailData();
  m.SMTP = ini.ReadString(Mail, QStringLiteral("SMTP"), QString());
  m.Port = ini.ReadInteger(Mail, QStringLiteral("Port"), 25);
  m.Username = ini.ReadString(Mail, QStringLiteral("Username"), QString());
  m.Password = ReadPassword(ini, Mail, key);
  m.Sender = ini.ReadString(Mail, QStringLiteral("Sender"), QStringLiteral("Brisken"));
  m.ReplyTo = ini.ReadString(Mail, QStringLiteral("ReplyTo"), QString());
  m.Recipients = ini.ReadString(Mail, QStringLiteral("Recipients"), QString());
  m.Subject = ini.ReadString(Mail, QStringLiteral("Subject"), d.SubjectDefault);
  const int tls = ini.ReadInteger(Mail, QStringLiteral("UseTLS"), 0);
  m.SecureMode = tls >= 0 && tls <= int(TSecTransfer::stImplicit) ? TSecTransfer(tls) : TSecTransfer::stNone;
  m.Enabled = ini.ReadBool(Mail, QStringLiteral("Enabled"), false) && !m.SMTP.isEmpty() && !m.Recipients.isEmpty();
  return m;
}

void WriteMail(TMemIniFile& ini, const TMailData& m, const QByteArray& key)
{
  ini.EraseSection(Mail);
  ini.WriteString(Mail, QStringLiteral("SMTP"), m.SMTP);
  ini.WriteInteger(Mail, QStringLiteral("Port"), m.Port);
  ini.WriteString(Mail, QStringLiteral("Username"), m.Username);
  WritePassword(ini, Mail, m.Password, key);
  ini.WriteString(Mail, QStringLiteral("Sender"), m.Sender);
  ini.WriteString(Mail, QStringLiteral("ReplyTo"), m.ReplyTo);
  ini.WriteString(Mail, QStringLiteral("Recipients"), m.Recipients);
  ini.WriteString(Mail, QStringLiteral("Subject"), m.Subject);
  ini.WriteInteger(Mail, QStringLiteral("UseTLS"), int(m.SecureMode));
  ini.WriteBool(Mail, QStringLiteral("Enabled"), m.Enabled);
}

TTaskProperties ReadGroup(const TMemIniFile& ini, const QString& section, const QByteArray& key)
{
  TTaskProperties g(ini.ReadString(section, QStringLiteral("Description"), section));
  g.AltLogDir = ini.ReadString(section, QStringLiteral("LogDirectory"), QString());
  g.User = ini.ReadString(section, QStringLiteral("Username"), QString());
  g.Pwd = ReadPassword(ini, section, key);
  g.PwdPrompt = ini.ReadBool(section, QStringLiteral("PasswordPrompt"), true);
  g.NoSplash = ini.ReadBool(section, QStringLiteral("NoSplash"), false);
  g.PlaySound = ini.ReadBool(section, QStringLiteral("PlaySound"), true);
  g.ParProc = ini.ReadBool(section, QStringLiteral("Parallel"), false);
  g.RunAs = ini.ReadBool(section, QStringLiteral("RunAs"), false);
  g.StartDelay = std::clamp(ini.ReadInteger(section, QStringLiteral("StartDelay"), 0), 0, 3600);
  g.Delay = ini.ReadInteger(section, QStringLiteral("WaitTime"), 5);
  g.Status = ini.ReadInteger(section, QStringLiteral("StatusWindow"), 1);
  const int count = ini.ReadInteger(section, QStringLiteral("Count"), 0);
  for (int i = 0; i < count; ++i) {
    QString file = ini.ReadString(section, TaskFileKey(i), QString());
    if (file.isEmpty())
      continue;
    const bool checked = !file.startsWith(u'#');
    if (!checked)
      file.remove(0, 1);
    if (QFileInfo(file).isFile())
      g.AddTask(file, checked);
  }
  return g;
}

void WriteGroup(TMemIniFile& ini, const QString& section, const TTaskProperties& g, const QByteArray& key)
{
  ini.EraseSection(section);
  ini.WriteString(section, QStringLiteral("Description"), g.Desc.isEmpty() ? section : g.Desc);
  ini.WriteString(section, QStringLiteral("LogDirectory"), g.AltLogDir);
  ini.WriteString(section, QStringLiteral("Username"), g.User);
  WritePassword(ini, section, g.Pwd, key);
  ini.WriteBool(section, QStringLiteral("PasswordPrompt"), g.PwdPrompt);
  ini.WriteBool(section, QStringLiteral("NoSplash"), g.NoSplash);
  ini.WriteBool(section, QStringLiteral("PlaySound"), g.PlaySound);
  ini.WriteBool(section, QStringLiteral("Parallel"), g.ParProc);
  ini.WriteBool(section, QStringLiteral("RunAs"), g.RunAs);
  ini.WriteInteger(section, QStringLiteral("StartDelay"), g.StartDelay);
  ini.WriteInteger(section, QStringLiteral("WaitTime"), g.Delay);
  ini.WriteInteger(section, QStringLiteral("StatusWindow"), g.Status);
  ini.WriteInteger(section, QStringLiteral("Count"), g.TaskCount());
  for (int i = 0; i < g.TaskCount(); ++i)
    ini.WriteString(section, TaskFileKey(i), (g.IsChecked(i) ? QString() : QStringLiteral("#")) + g.TaskFile(i));
}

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
  default: return QStringLiteral("delay");
  }
}

int TTaskProperties::AddTask(const QString& fileName, bool enabled)
{
  Tasks << fileName + (enabled ? QStringLiteral("|1") : QStringLiteral("|0"));
  return int(Tasks.size()) - 1;
}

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
  const int value = bar < 0 ? 0 : line.mid(bar + 1).toInt(&ok);
  return ok && value != 0;
}

int TBriskenSettings::FindGroup(const QString& name) const
{
  for (size_t i = 0; i < Groups.size(); ++i)
    if (Groups[i].Desc.compare(name, Qt::CaseInsensitive) == 0)
      return int(i);
  return -1;
}

int TBriskenSettings::CurrentGroup() const
{
  const int found = FindGroup(LastTask);
  return found >= 0 ? found : Groups.empty() ? -1 : 0;
}

int MaxPasswordBytes()
{
  return StoredPasswordMaxLen;
}

bool PasswordFits(const QString& password)
{
  return password.toUtf8().size() <= MaxPasswordBytes();
}

TBriskenSettings ReadBriskenSettings(const TMemIniFile& ini, const TReadDefaults& d, const QByteArray& key)
{
  TBriskenSettings s;
  s.Mail = ReadMail(ini, d, key);
  s.Top = ini.ReadInteger(Config, QStringLiteral("Top"), d.Position.y());
  s.Left = ini.ReadInteger(Config, QStringLiteral("Left"), d.Position.x());
  s.Placed = ini.ValueExists(Config, QStringLiteral("Top")) && ini.ValueExists(Config, QStringLiteral("Left"));
  s.Height = ini.ReadInteger(Config, QStringLiteral("Height"), 0);
  s.Width = ini.ReadInteger(Config, QStringLiteral("Width"), 0);
  if (d.ReadLastTask)
    s.LastTask = ini.ReadString(Config, QStringLiteral("LastTask"), QString());
  s.LastDir = ini.ReadString(Config, QStringLiteral("LastDir"), ExtractFilePath(s.LastTask));
  const int count = ini.ReadInteger(Config, QStringLiteral("TaskCount"), 0);
  for (int n = 0; n < count; ++n) {
    TTaskProperties g = ReadGroup(ini, TaskSection(n), key);
    g.Index = int(s.Groups.size());
    s.Groups.push_back(std::move(g));
  }
  return s;
}

void WriteBriskenSettings(TUnicodeIniFile& ini, const TBriskenSettings& s, const QByteArray& key)
{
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
  ini.WriteInteger(Config, QStringLiteral("Top"), s.Top);
  ini.WriteInteger(Config, QStringLiteral("Left"), s.Left);
  ini.WriteInteger(Config, QStringLiteral("Height"), s.Height);
  ini.WriteInteger(Config, QStringLiteral("Width"), s.Width);
  WriteMail(ini, s.Mail, key);
  ini.WriteString(Config, QStringLiteral("LastTask"), s.LastTask);
  ini.WriteString(Config, QStringLiteral("LastDir"), s.LastDir);
  ini.WriteInteger(Config, QStringLiteral("TaskCount"), int(s.Groups.size()));
  for (size_t n = 0; n < s.Groups.size(); ++n)
    WriteGroup(ini, TaskSection(int(n)), s.Groups[n], key);
}

TBriskenSettings LoadBriskenSettings(const QString& fileName, const TReadDefaults& defaults, const QByteArray& key,
                                     QString* error)
{
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
    return ReadBriskenSettings(ini, defaults, key);
  } catch (const Exception& e) {
    if (error)
      *error = e.Message();
  }
  const TMemIniFile empty{QString()};
  return ReadBriskenSettings(empty, defaults, key);
}

void SaveBriskenSettings(const QString& fileName, const TBriskenSettings& settings, const QByteArray& key)
{
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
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
      if (iniOption.endsWith(u'/') || QFileInfo(name).suffix().isEmpty())
        name = AddPathDelimiter(name) + own + QStringLiteral(".ini");
      f.IniName = name;
      f.IniPath = AddPathDelimiter(QFileInfo(name).absolutePath());
      f.Folder = f.IniPath;
    } else {
      f.IniName = CompleteFileName(AddPathDelimiter(appDataDir), iniOption, QStringLiteral(".ini"));
    }
  }
  f.MainIniName = MainProgramIniName(f.Folder);
  f.LogName = AddPathDelimiter(QFileInfo(f.IniName).absolutePath()) + own + QStringLiteral(".log");
  return f;
}

}  // namespace brisken
