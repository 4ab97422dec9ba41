/*
 * Runs commands against the user's systemd through systemctl, and builds the folder path and name
 * parts that unit files need. The TUserManager methods differ only in the arguments they hand to
 * Systemctl, which turns the outcome into a suite error number. Callers get the manager from
 * UserManager(), which gives the test object while one is set.
 */
#include "platform/UserManager.h"

#include "platform/SysErrors.h"
#include "platform/ToolRun.h"

#include <QDir>
#include <QStandardPaths>

namespace {

constexpr int ToolTimeoutMs = 15000;

TUserManager* TestManager = nullptr;

int Systemctl(const QStringList& args, QString* error)
{
  const TToolRun run = RunSystemTool(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args,
                                     ToolTimeoutMs);
  if (run.Succeeded())
    return SysErr::Success;
  if (error)
    *error = run.Output.trimmed();
  // A run can fail with code 0; passing that on would read as success, so InvalidFunction takes
  // its place.
  return run.Code ? run.Code : SysErr::InvalidFunction;
}

}  // namespace

bool TUserManager::IsRunning()
{
  return Systemctl({QStringLiteral("show-environment")}, nullptr) == SysErr::Success;
}

int TUserManager::Reload(QString* error)
{
  return Systemctl({QStringLiteral("daemon-reload")}, error);
}

int TUserManager::Restart(const QString& unit, QString* error)
{
  return Systemctl({QStringLiteral("restart"), unit}, error);
}

int TUserManager::Stop(const QString& unit, QString* error)
{
  return Systemctl({QStringLiteral("stop"), unit}, error);
}

TUserManager& UserManager()
{
  static TUserManager real;
  return TestManager ? *TestManager : real;
}

// Only the pointer is kept: the caller owns manager and must keep it alive until it is replaced.
void SetUserManagerForTesting(TUserManager* manager)
{
  TestManager = manager;
}

QString UserUnitDir()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user/");
}

// Works on UTF-8 bytes: "a-b/c d" gives "a\x2db-c\x20d", so a literal "-" stays distinct from a
// "/".
QString EscapeUnitNamePart(const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  QString out;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                       c == '_' || (c == '.' && i > 0);
    if (c == '/')
      out += u'-';
    else if (plain)
      out += QChar(c);
    else
      out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
  }
  return out;
}
