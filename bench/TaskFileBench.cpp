// Reading backup task files: 10,000 files of a typical size (three source
// entries with filters and counts, a report mail, a program before the
// backup, old versions kept; about 7 KB each) read into the task model,
// against Python's configparser reading the same files into dictionaries.
// A second, smaller set holds five stored passwords per file (FTP, proxy,
// mail, account, task), which the reader deciphers: that cost is the
// cipher's key derivation and is shown per password.
//
//   tn_bench_taskfile DIR
//
// The files are written into DIR first; both readers then run twice over the
// warm page cache and the faster run counts. Prints files per second, the
// total time (goal: under one second for the 10,000 typical files) and the
// ratio theirs / ours.

#include "backup/BackupTaskFile.h"
#include "foundation/Preferences.h"
#include "transfer/Crypt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kFiles = 10000;
constexpr int kSecretFiles = 500;

TBackupTask TypicalTask(const QString& dir)
{
  TBackupTask t;
  t.SetNewTaskDefaults(TTnSettings());
  t.Destination = dir + QStringLiteral("/dest/%date%");
  t.TaskNote = QStringLiteral("Nightly backup of the \"projects\" and mail folders");
  t.MailData.SMTP = QStringLiteral("smtp.example.org");
  t.MailData.Recipients = QStringLiteral("admin@example.org,#errors@example.org");
  t.MailMode = TMailMode::mmError;
  t.BuPreCmd.Command = QStringLiteral("/usr/local/bin/prepare-backup --quiet");
  t.KeepBak = true;
  t.BakSec.FileSuffix = QStringLiteral("old-#");
  t.BakSec.MaxHist = 3;
  t.MaskExprs = {QStringLiteral("cache*"), QStringLiteral(".git")};
  for (const char* name : {"projects", "documents", "mail"}) {
    TExtensionList e;
    e.VPath = e.SPath = dir + QStringLiteral("/src/") + QString::fromLatin1(name);
    QDir().mkpath(e.SPath);
    e.FFilter.SetMode(TFilterMode::fmExclude);
    e.FFilter.SetFilter(QStringLiteral("*.tmp|*.bak|~*"));
    e.Exclude.SetNames({QStringLiteral("TMP"), QStringLiteral("O"), QStringLiteral("LOG"), QStringLiteral("<ohne>")});
    e.DirMask = {QStringLiteral("build*"), QStringLiteral("node_modules")};
    e.ICount = 12345;
    e.IBytes = 987654321;
    t.Entries.Add(e);
  }
  return t;
}

void AddSecrets(TBackupTask& t)
{
  t.FtpPar.Host = QStringLiteral("backup.example.org");
  t.FtpPar.Username = QStringLiteral("backup");
  t.FtpPar.Password = QStringLiteral("ftp-secret");
  t.FtpPar.Proxy.Password = QStringLiteral("proxy-secret");
  t.MailData.Password = QStringLiteral("mail-secret");
  t.UserAccount = {QStringLiteral("share"), QStringLiteral("share-secret")};
  t.TaskPwd = QStringLiteral("task-secret");
}

QString TaskName(const QString& dir, int i)
{
  return dir + QStringLiteral("/task%1.buj").arg(i, 5, 10, QChar(u'0'));
}

// One task written by the model, copied count times (the reader keeps
// nothing from one file to the next, so copies cost what distinct files do).
bool WriteTasks(const QString& dir, TBackupTask& task, int count, const TTaskFileEnv& env, qint64& bytes)
{
  QDir().mkpath(dir);
  if (!WriteTaskFile(TaskName(dir, 0), task, TTaskWriteOptions(), env).Ok)
    return false;
  QFile first(TaskName(dir, 0));
  if (!first.open(QIODevice::ReadOnly))
    return false;
  const QByteArray data = first.readAll();
  for (int i = 1; i < count; ++i) {
    QFile f(TaskName(dir, i));
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
      return false;
  }
  bytes = qint64(data.size()) * count;
  return true;
}

bool ReadTasks(const QString& dir, int count, const TTaskFileEnv& env, const TTaskReadOptions& options = {})
{
  for (int i = 0; i < count; ++i) {
    TBackupTask t;
    const TTaskFileResult r = ReadTaskFile(TaskName(dir, i), t, options, env);
    if (!r.Ok || t.Entries.Count() != 3 || !r.Warnings.isEmpty())
      return false;
  }
  return true;
}

double ThreadCpuSeconds()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Wall time of the faster of two runs; cpu gets that run's processor time
// of this thread (on a loaded machine the two part ways).
double BestSeconds(const std::function<bool()>& run, bool& ok, double* cpu = nullptr)
{
  double best = 1e30;
  for (int i = 0; i < 2; ++i) {
    const double c0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    ok = run() && ok;
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    if (d.count() < best) {
      best = d.count();
      if (cpu)
        *cpu = ThreadCpuSeconds() - c0;
    }
  }
  return best;
}

const char* PythonReader = R"(
import configparser, sys, os
d = sys.argv[1]
n = 0
for name in sorted(os.listdir(d)):
    if not name.endswith('.buj'):
        continue
    p = configparser.ConfigParser(interpolation=None)
    p.optionxform = str
    with open(os.path.join(d, name), encoding='utf-16') as f:
        p.read_file(f)
    n += len({s: dict(p.items(s)) for s in p.sections()})
print(n)
)";

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tn_bench_taskfile DIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QString tasks = dir + QStringLiteral("/tasks");
  const QString secretTasks = dir + QStringLiteral("/secrets");
  TTaskFileEnv env;
  env.PasswordKey = StoredPasswordKey(BuiltInKeySetting());
  env.ProgramVersion = QStringLiteral("6.3.0");
  TBackupTask task = TypicalTask(dir);
  qint64 bytes = 0, secretBytes = 0;
  bool ok = WriteTasks(tasks, task, kFiles, env, bytes);
  AddSecrets(task);
  ok = WriteTasks(secretTasks, task, kSecretFiles, env, secretBytes) && ok;
  if (!ok) {
    std::fprintf(stderr, "cannot write the task files\n");
    return 1;
  }
  std::printf("== %d typical task files, %.1f KB each; %d with five passwords, %.1f KB each\n", kFiles,
              bytes / 1024.0 / kFiles, kSecretFiles, secretBytes / 1024.0 / kSecretFiles);

  double oursCpu = 0;
  const double ours = BestSeconds([&] { return ReadTasks(tasks, kFiles, env); }, ok, &oursCpu);
  // The file alone: sources taken as they stand, not looked up on their drives.
  TTaskReadOptions asWritten;
  asWritten.Entries.Resolver = [](QString&, const QString&, bool) { return 0; };
  const double fileOnly = BestSeconds([&] { return ReadTasks(tasks, kFiles, env, asWritten); }, ok);
  const double secrets = BestSeconds([&] { return ReadTasks(secretTasks, kSecretFiles, env); }, ok);
  const double theirs = BestSeconds(
      [&] {
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(PythonReader), tasks});
        return p.waitForFinished(600000) && p.exitCode() == 0;
      },
      ok);
  std::printf("ReadTaskFile, typical files (sources checked):  %8.3f s  %8.0f files/s%s\n", ours, kFiles / ours,
              ours < 1.0 ? "  (goal < 1 s: met)" : "  (goal < 1 s: MISSED)");
  std::printf("  of it processor time of the reading thread:  %8.3f s\n", oursCpu);
  std::printf("  the same, sources not looked up on their drives: %5.3f s  %8.0f files/s\n", fileOnly,
              kFiles / fileOnly);
  std::printf("python3 configparser, same files (dicts only):  %8.3f s  %8.0f files/s\n", theirs, kFiles / theirs);
  std::printf("ratio theirs / ours: %.2f\n", theirs / ours);
  const double perFile = secrets / kSecretFiles, typicalPerFile = ours / kFiles;
  std::printf("ReadTaskFile, five passwords each:               %8.3f s  %8.0f files/s  (%.2f ms per password)\n",
              secrets, kSecretFiles / secrets, (perFile - typicalPerFile) * 1000 / 5);
  return ok ? 0 : 1;
}
