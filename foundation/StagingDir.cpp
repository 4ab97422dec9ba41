/*
 * Gives a process a folder of its own on disk and deletes it again with the object. The
 * constructor picks the base folder, creates it, sweeps out folders whose process has ended and
 * then calls mkdtemp; a failure on the way leaves the path empty, which is what IsValid reports.
 * The process id written into each folder name is what a later sweep reads back.
 */
#include "foundation/StagingDir.h"

#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString NamePrefix = QStringLiteral("Tn-stage-");

// "Tn-stage-<pid>-<purpose>-XXXXXX" of this user whose process ended.
bool LeftByEndedProcess(const QString& base, const QString& name)
{
  bool ok = false;
  // From "Tn-stage-412-zip-Ab3dE9" this takes 412, the part between the prefix and the next "-".
  const qint64 pid = name.mid(NamePrefix.size()).section(u'-', 0, 0).toLongLong(&ok);
  if (!ok || pid <= 0 || pid == ::getpid() || QFileInfo(base + name).ownerId() != ::getuid())
    return false;
  // Signal 0 delivers nothing and just probes the process. ESRCH alone counts as ended, so a
  // refusal (EPERM) keeps the folder.
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void RemoveFoldersOfEndedProcesses(const QString& base)
{
  const QStringList names = QDir(base).entryList({NamePrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QString& name : names)
    if (LeftByEndedProcess(base, name))
      QDir(base + name).removeRecursively();
}

}  // namespace

QString StagingBase()
{
  // The folder the user chose may be shared: mkdtemp is safe there.
  const QString chosen = TempFolder.isEmpty() ? QString() : AddPathDelimiter(TempFolder);
  if (!chosen.isEmpty() && chosen != GetProgramTempDir())
    return chosen;
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is treated as unset.
  if (cache.isEmpty() || !cache.startsWith(u'/')) {
    const QString home = QDir::homePath();
    cache = home.isEmpty() || home == QStringLiteral("/") ? QStringLiteral("/var/tmp") : home + QStringLiteral("/.cache");
  }
  return AddPathDelimiter(cache) + QStringLiteral("Tarnwick/staging/");
}

TStagingDir::TStagingDir(const QString& purpose)
{
  const QString base = StagingBase();
  if (!QDir().mkpath(base))
    return;
  RemoveFoldersOfEndedProcesses(base);
  // mkdtemp overwrites the six X in place, so they must come last in a writable buffer.
  QByteArray templ =
      QFile::encodeName(base + NamePrefix + QString::number(::getpid()) + u'-' + purpose + QStringLiteral("-XXXXXX"));
  if (::mkdtemp(templ.data()))
    FPath = QFile::decodeName(templ);
}

TStagingDir::~TStagingDir()
{
  if (!FPath.isEmpty())
    QDir(FPath).removeRecursively();
}
