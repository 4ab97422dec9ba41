/*
 * Reads the mail client's profiles.ini into a TProfileList, settles which profile is the default,
 * detects a profile in use and writes a single entry back. ReadProfiles splits the entries into
 * usable ones and lost ones whose folder is missing, then lets installs.ini override the default
 * flags. SetFolder and SetDefault change only the list in memory; UpdateProfileEntry has to follow
 * for an entry to reach the file. Each entry carries the number of its section, which leads the
 * write back to the right place, and profile names are compared without regard to case.
 */
#include "programs/quillon/MailProfiles.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/Translation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

// Resolves against the current directory; empty and absolute paths come back unchanged. cleanPath
// drops a trailing slash, so it is noted first and restored: in "/home/u", "mail/" becomes
// "/home/u/mail/" and "../x" becomes "/home/x".
QString ExpandIfRelative(const QString& path)
{
  if (path.isEmpty() || IsAbsolutePath(path))
    return path;
  const bool dir = path.endsWith(u'/');
  QString full = QDir::cleanPath(QDir::current().absoluteFilePath(path));
  return dir ? AddPathDelimiter(full) : full;
}

namespace {

// "host:+pid" (the client's lock link): the process lives on this machine.
bool LockLinkIsLive(const QString& link)
{
  const QFileInfo info(link);
  if (!info.isSymLink())
    return false;
  QByteArray raw(4096, '\0');
  // The link's raw text is needed, as it is no real path and Qt would resolve it into one.
  // readlink adds no terminator, so only the n bytes it reports are used.
  const ssize_t n = ::readlink(QFile::encodeName(link).constData(), raw.data(), size_t(raw.size() - 1));
  if (n <= 0)
    return false;
  const QString text = QString::fromUtf8(raw.left(n));
  // The last plus counts, so one within the host part does no harm: "host:+4242" gives 4242.
  const qsizetype plus = text.lastIndexOf(u'+');
  if (plus < 0)
    return false;
  bool ok = false;
  const qint64 pid = text.mid(plus + 1).toLongLong(&ok);
  // kill takes zero and negative numbers as process groups, and larger values would not fit pid_t,
  // so both are turned away first.
  if (!ok || pid <= 0 || pid > 0x7FFFFFFF)
    return false;
  // Signal 0 delivers nothing and only tests whether the process exists; EPERM means it does but
  // belongs to another user.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Asks the kernel whether a write lock would be refused, without taking one. A write lock
// conflicts with read and write locks alike, so either kind held by another process is found.
// Locks of this process do not show up, and a file that cannot be opened counts as not held.
bool ParentLockHeld(const QString& file)
{
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct flock lock{};
  // Start and length stay zero, which covers the whole file.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace

// Either sign is enough: a lock link naming a live process, or a held lock on ".parentlock".
bool IsProfileInUse(const QString& profileDir)
{
  const QString dir = AddPathDelimiter(profileDir);
  return LockLinkIsLive(dir + QStringLiteral("lock")) || ParentLockHeld(dir + QStringLiteral(".parentlock"));
}

// ---- the list

int TProfileList::IndexOf(const QString& name) const
{
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString TProfileList::DisplayName(const QString& name) const
{
  return !DefProfile.isEmpty() && name.compare(DefProfile, Qt::CaseInsensitive) == 0 ? _("Default user") : name;
}

// Appends without checking for duplicates, which ReadProfiles does beforehand, and returns the new
// index. The first entry flagged as default sets DefProfile; later flags do not replace it.
int TProfileList::AddProfile(const QString& name, const QString& path, const QString& full, bool relative,
                             bool isDefault, int section)
{
  TMailProfile p;
  p.Name = name;
  p.ProfileName = DisplayName(name);
  p.Path = path;
  p.FullPath = full;
  p.Relative = relative;
  p.Default = isDefault;
  p.Section = section;
  FItems << p;
  if (DefProfile.isEmpty() && isDefault)
    DefProfile = name;
  return int(FItems.size()) - 1;
}

QString TProfileList::GetProfileName(const QString& name) const
{
  const int i = IndexOf(name);
  // The stored ProfileName goes through DisplayName again, which picks up a DefProfile set after
  // the entry was stored. An unknown name comes back as given.
  return i < 0 ? name : DisplayName(FItems[i].ProfileName);
}

QString TProfileList::GetPathName(const QString& name) const
{
  const int i = IndexOf(name);
  if (i < 0)
    return QString();
  return FItems[i].Relative ? QStringLiteral("<Thunderbird>/") + FItems[i].Path : FItems[i].Path;
}

QString TProfileList::GetFullPath(const QString& name) const
{
  const int i = IndexOf(name);
  return i < 0 ? QString() : FItems[i].FullPath;
}

// Moves the default flag to one entry and clears it on the others. A name not in the list leaves
// the entries alone but still becomes DefProfile.
void TProfileList::SetDefault(const QString& name)
{
  const int chosen = IndexOf(name);
  if (chosen >= 0) {
    for (TMailProfile& p : FItems) {
      p.ProfileName = p.Name;
      p.Default = false;
    }
    FItems[chosen].ProfileName = DisplayName(name);
    FItems[chosen].Default = true;
  }
  DefProfile = name;
}

// Chooses the default and also stores it through SetDefault, so this is more than a getter. A sole
// profile wins even over DefProfile; then come DefProfile, the names "default-release" and
// "default", a folder with the matching ending, and at last the first entry. An empty list gives
// an empty string and changes nothing.
QString TProfileList::DefaultProfile()
{
  if (FItems.isEmpty())
    return QString();
  QString result;
  if (FItems.size() == 1)
    result = FItems.first().Name;
  else if (!DefProfile.isEmpty())
    result = DefProfile;
  else if (IsInList(QStringLiteral("default-release")))
    result = FItems[IndexOf(QStringLiteral("default-release"))].Name;
  else if (IsInList(QStringLiteral("default")))
    result = FItems[IndexOf(QStringLiteral("default"))].Name;
  else {
    for (const TMailProfile& p : FItems) {
      const qsizetype dot = p.FullPath.lastIndexOf(u'.');
      // Only the part from the last dot is compared: "ab12.default-release" matches,
      // "ab12.default-release-1" does not.
      if (dot >= 0 && p.FullPath.mid(dot).compare(QStringLiteral(".default-release"), Qt::CaseInsensitive) == 0) {
        result = p.Name;
        break;
      }
    }
    if (result.isEmpty())
      result = FItems.first().Name;
  }
  SetDefault(result);
  return result;
}

// Compares with Path as profiles.ini stores it, not with FullPath. The first match becomes the
// default; without one the default stays as it was.
void TProfileList::SetDefaultFromPath(const QString& path)
{
  for (const TMailProfile& p : FItems)
    if (IsSameDir(p.Path, path)) {
      SetDefault(p.Name);
      return;
    }
}

void TProfileList::SetFolder(const QString& name, const QString& fullPath, const QString& tbApp)
{
  const int i = IndexOf(name);
  if (i < 0)
    return;
  TMailProfile& p = FItems[i];
  p.FullPath = ExcludeTrailingPathDelimiter(fullPath);
  // The closing slash keeps a sibling folder from passing as one below: with "/h/tb",
  // "/h/tb/Profiles/a" is stored as "Profiles/a", while "/h/tb2/a" stays absolute.
  const QString base = AddPathDelimiter(tbApp);
  // Below the client's folder the entry is stored relative to it, as the client does.
  if (p.FullPath.startsWith(base) && p.FullPath.size() > base.size()) {
    p.Path = p.FullPath.mid(base.size());
    p.Relative = true;
  } else {
    p.Path = p.FullPath;
    p.Relative = false;
  }
}

// ---- profiles.ini

namespace {

namespace R = SettingRows;

// installs.ini: a section per install, whose "Default" names its profile.
struct TInstall {
  QString Default;
};

using TInstallRow = TSettingRow<TInstall>;

const std::vector<TInstallRow>& InstallRows()
{
  static const std::vector<TInstallRow> rows{R::Text<TInstallRow>(QStringLiteral("Default"), &TInstall::Default)};
  return rows;
}

// A missing or unreadable file gives an empty string, which ReadProfiles takes as no choice made
// by an install.
QString ReadInstallDefault(const QString& fileName, const QString& section)
{
  if (!QFileInfo(fileName).isFile())
    return QString();
  try {
    const TMemIniFile ini(fileName);
    TInstall install;
    ReadSettingRows(InstallRows(), TIniSettingSource(ini), section, install);
    return install.Default;
  } catch (const Exception&) {
    return QString();
  }
}

// A profile's section "ProfileN", in the order the client writes its keys.
using TProfileRow = TSettingRow<TMailProfile>;

void WritePath(const TSettingSink& out, const TRowPlace& at, const TMailProfile& p)
{
  out.Text(at.Section, at.Key, ExcludeTrailingPathDelimiter(p.Path));
}

void ReadPath(const TSettingSource& in, const TRowPlace& at, TMailProfile& p)
{
  p.Path = in.Text(at.Section, at.Key, QString());
}

// One table serves both ReadProfiles and UpdateProfileEntry, so a key added here is read and
// written alike, and the row order matters for the file.
const std::vector<TProfileRow>& ProfileRows()
{
  using P = TMailProfile;
  static const std::vector<TProfileRow> rows{
      R::Text<TProfileRow>(QStringLiteral("Name"), &P::Name, QStringLiteral("default-release")),
      R::Flag<TProfileRow>(QStringLiteral("IsRelative"), &P::Relative, true),
      R::Custom<TProfileRow>(QStringLiteral("Path"), ReadPath, WritePath),
      R::Flag<TProfileRow>(QStringLiteral("Default"), &P::Default, false),
  };
  return rows;
}

// What the client writes into a list it makes itself.
const std::vector<TProfileRow>& GeneralRows()
{
  static const std::vector<TProfileRow> rows{
      R::FixedFlag<TProfileRow>(QStringLiteral("StartWithLastProfile"), true),
      R::FixedNumber<TProfileRow>(QStringLiteral("Version"), 2),
  };
  return rows;
}

}  // namespace

// False when the file is missing or unreadable, or when no entry has an existing folder; in that
// last case list.Lost may still hold entries. A missing file leaves the list untouched, as it is
// cleared only after the file has been opened.
bool ReadProfiles(const QString& tbApp, TProfileList& list, TTextEncoding* encoding)
{
  const QString app = AddPathDelimiter(tbApp);
  const QString file = app + QStringLiteral("profiles.ini");
  if (!QFileInfo(file).isFile())
    return false;
  try {
    const TMemIniFile ini(file);
    if (encoding)
      *encoding = ini.Encoding();
    QString installDefault;
    for (const QString& s : ini.ReadSections())
      if (s.startsWith(QStringLiteral("install"), Qt::CaseInsensitive)) {
        // Cutting the seven letters of "install" leaves the section name for installs.ini:
        // "InstallAB12" gives "AB12". Only the first such section is used.
        installDefault = s.mid(7);
        break;
      }
    if (!installDefault.isEmpty())
      installDefault = ReadInstallDefault(app + QStringLiteral("installs.ini"), installDefault);
    list.Clear();
    for (int n = 0; n <= 9; ++n) {
      const QString section = QStringLiteral("Profile") + QString::number(n);
      // A gap in the numbering is skipped and does not end the search.
      if (!ini.SectionExists(section))
        continue;
      TMailProfile entry;
      ReadSettingRows(ProfileRows(), TIniSettingSource(ini), section, entry);
      const QString& name = entry.Name;
      const QString& path = entry.Path;
      const bool relative = entry.Relative;
      const bool isDefault = entry.Default;
      // Only a whole ".." part is refused: "Profiles/../../x" is dropped, "Profiles/a..b" is kept.
      if (path.isEmpty() || (relative && (path.startsWith(u'/') || path.split(u'/').contains(QStringLiteral("..")))))
        continue;  // a relative entry never leads out of the client's folder
      const QString full = ExcludeTrailingPathDelimiter(relative ? app + path : path);
      // The first section with a name wins, even when its folder is lost and a later namesake's
      // folder exists.
      const bool known = list.IsInList(name) ||
                         std::any_of(list.Lost.cbegin(), list.Lost.cend(), [&name](const TMailProfile& p) {
                           return p.Name.compare(name, Qt::CaseInsensitive) == 0;
                         });
      if (known)
        continue;
      if (QFileInfo(full).isDir()) {
        list.AddProfile(name, path, full, relative, isDefault, n);
      } else {
        // Lost entries stay out of the list proper, so they are neither counted nor considered as
        // default, but keep their section and full path for the caller.
        TMailProfile lost = entry;
        lost.ProfileName = name;
        lost.FullPath = full;
        lost.Section = n;
        list.Lost << lost;
      }
    }
    // Runs after the loop so that the install's choice replaces a default taken from the flags.
    if (!installDefault.isEmpty())
      list.SetDefaultFromPath(installDefault);
  } catch (const Exception&) {
    return false;
  }
  if (list.Count() == 0)
    return false;
  // Called for its effect: it marks the chosen entry and sets DefProfile.
  list.DefaultProfile();
  return true;
}

// Writes this one profile's section and leaves the others alone, so flags that SetDefault changed
// on other entries are not saved by it. The encoding should be the one ReadProfiles reported.
bool UpdateProfileEntry(const QString& tbApp, const TProfileList& list, const QString& profile,
                        TTextEncoding encoding, QString* error)
{
  const int i = list.IndexOf(profile);
  if (i < 0) {
    if (error)
      *error = SafeFormat(_("Profile \"%s\" not found!"), {profile});
    return false;
  }
  const TMailProfile& p = list.Item(i);
  try {
    const QString file = AddPathDelimiter(tbApp) + QStringLiteral("profiles.ini");
    // Has to be asked before UpdateFile, which creates the file; a new list also gets its
    // "General" section.
    const bool made = !QFileInfo::exists(file);
    TMemIniFile ini(file);
    ini.SetEncoding(encoding);
    ini.KeepLineBreaks(QStringLiteral("\n"));
    const TSettingSink sink(ini);
    if (made)
      WriteSettingRows(GeneralRows(), sink, QStringLiteral("General"), p);
    // The number read from the file is used, not the list index: with Profile0 lost, the first
    // item may belong to Profile1.
    WriteSettingRows(ProfileRows(), sink, QStringLiteral("Profile") + QString::number(p.Section), p);
    ini.UpdateFile();
  } catch (const Exception& e) {
    if (error)
      *error = e.Message();
    return false;
  }
  return true;
}

}  // namespace quillon
