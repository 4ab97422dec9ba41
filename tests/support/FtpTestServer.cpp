/*
 * Runs a real FTP server for a test, vsftpd or a Python script, with a certificate made for it and
 * its files in a temporary folder. The constructor makes the certificate first, since both servers
 * are given its files, then starts the chosen kind. A port other than 0 means the server is up,
 * and FError holds the reason when it is not. Commands() brings both kinds of log to plain command
 * lines. The login recorder at the end is a separate, smaller script server with the same start
 * and stop by pipe.
 */
#include "tests/support/FtpTestServer.h"

#include "tests/support/ExternalTool.h"
#include "tests/support/TestCertificate.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

const QString VsftpdProgram = QStringLiteral("/usr/sbin/vsftpd");

// Listening on port 0 lets the system pick a free port. The probe closes on return, so another
// process may take the port before the server does; StartVsftpd tries again for that reason.
quint16 FreePort(const QString& host)
{
  QTcpServer probe;
  if (!probe.listen(QHostAddress(host), 0))
    return 0;
  return probe.serverPort();
}

bool Answers(const QString& host, quint16 port)
{
  QTcpSocket s;
  s.connectToHost(host, port);
  return s.waitForConnected(200);
}

}  // namespace

bool HaveVsftpd()
{
  return QFileInfo(VsftpdProgram).isExecutable();
}

// One import line tests both modules, so the exit code is 0 only when the system interpreter has
// pyftpdlib and OpenSSL alike.
bool HavePyftpdlib()
{
  return RunTool(SystemPython(), {QStringLiteral("-c"), QStringLiteral("import pyftpdlib, OpenSSL")}).ExitCode == 0;
}

TFtpTestServer::TFtpTestServer(TFtpServerKind kind, const QString& host, const QString& certHost, const QString& options)
    : FKind(kind)
{
  QDir().mkpath(Root());
  if (!MakeCertificate(certHost))
    return;
  if (kind == TFtpServerKind::Vsftpd)
    StartVsftpd(host);
  else
    StartPython(host, options);
}

TFtpTestServer::~TFtpTestServer()
{
  if (FServer.state() == QProcess::NotRunning)
    return;
  // Process id and group are read before the server is stopped, because QProcess reports 0 once it
  // has ended. The group is signalled later only if the server leads it, as otherwise -pid would
  // not name its group.
  const pid_t pid = pid_t(FServer.processId());
  const bool ownGroup = FKind == TFtpServerKind::Vsftpd && pid > 0 && getpgid(pid) == pid;
  // vsftpd is ended by SIGTERM, the Python script by the end of its input.
  if (FKind == TFtpServerKind::Vsftpd)
    FServer.terminate();
  else
    FServer.closeWriteChannel();
  if (!FServer.waitForFinished(5000)) {
    FServer.kill();
    FServer.waitForFinished(2000);
  }
  // vsftpd leads a process group with a process per session; one that a
  // failed transfer left waiting ends with the server.
  if (ownGroup)
    ::kill(-pid, SIGKILL);
}

bool TFtpTestServer::MakeCertificate(const QString& certHost)
{
  return MakeTestCertificate(certHost, FDir.File("key.pem"), FDir.File("root.pem"), &FError);
}

// openssl prints a label, an equals sign and the digest, as in "sha256 Fingerprint=AB:CD:...", and
// the part after the sign is returned, colons included. Without a sign indexOf gives -1, so mid(0)
// returns the whole text.
QString TFtpTestServer::CertSha256() const
{
  const TToolResult r = RunTool(QStringLiteral("openssl"), {"x509", "-in", FDir.File("root.pem"), "-noout", "-fingerprint", "-sha256"});
  const QString text = Out(r);
  return text.mid(text.indexOf(u'=') + 1);
}

QString TFtpTestServer::User() const
{
  return IsVsftpd() ? QStringLiteral("anonymous") : QStringLiteral("ftpuser");
}

QString TFtpTestServer::Password() const
{
  return IsVsftpd() ? QStringLiteral("guest@example.org") : QStringLiteral("S3cret pass");
}

bool TFtpTestServer::StartPython(const QString& host, const QString& options)
{
  // Indexed by the number of FKind, so the order here must match the first three values of
  // TFtpServerKind. Vsftpd never gets here, as the constructor sends it elsewhere.
  const char* modes[] = {"plain", "explicit", "implicit"};
  FPort = StartPythonServer(FServer,
                            {QStringLiteral(TN_SUPPORT_DIR "/ftp_server.py"), Root(), FDir.File("commands.log"),
                             QString::fromLatin1(modes[int(FKind)]), FDir.File("root.pem"), FDir.File("key.pem"), host,
                             options},
                            FDir.File("server.err"), &FError);
  return FPort != 0;
}

// vsftpd in the foreground with its own configuration. It runs as the user
// who starts it (root in CI, anyone else here), which allows anonymous
// logins only: the anonymous account may write below the served folder.
bool TFtpTestServer::StartVsftpd(const QString& host)
{
  // Each attempt takes a new port and writes the configuration anew, which covers a port lost
  // between the probe and the start.
  for (int attempt = 0; attempt < 3 && FPort == 0; ++attempt) {
    const quint16 port = FreePort(host);
    // The single arg calls fill %1 and %2, and the last one fills %3 to %6 in one pass, so a
    // percent sign in a path is not taken for a marker.
    const QString config = QStringLiteral(
                               "listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=%1\nlisten_port=%2\n"
                               "run_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\n"
                               "no_anon_password=NO\nanon_root=%3\nwrite_enable=YES\nanon_upload_enable=YES\n"
                               "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                               "anon_world_readable_only=NO\nanon_umask=022\ndirmessage_enable=NO\n"
                               "xferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file=%4\n"
                               "seccomp_sandbox=NO\nssl_enable=YES\nallow_anon_ssl=YES\n"
                               "rsa_cert_file=%5\nrsa_private_key_file=%6\n")
                               .arg(host)
                               .arg(port)
                               .arg(Root(), FDir.File("commands.log"), FDir.File("root.pem"), FDir.File("key.pem"));
    FDir.Write(QStringLiteral("vsftpd.conf"), config.toUtf8());
    FServer.setProgram(VsftpdProgram);
    FServer.setArguments({FDir.File("vsftpd.conf")});
    FServer.setStandardOutputFile(FDir.File("server.err"));
    FServer.setStandardErrorFile(FDir.File("server.err"));
    FServer.start();
    // Returns without another attempt, since a program that cannot be launched will not do so on a
    // different port.
    if (!FServer.waitForStarted(5000)) {
      FError = QStringLiteral("vsftpd did not start");
      return false;
    }
    // A started process is not yet a listening one, so the port is tried up to 50 times with 50 ms
    // between, about 2.5 s of pauses in all.
    for (int i = 0; i < 50 && FServer.state() == QProcess::Running; ++i) {
      if (Answers(host, port)) {
        FPort = port;
        break;
      }
      QThread::msleep(50);
    }
    if (FPort == 0) {
      FError = QString::fromLocal8Bit(FDir.Read(QStringLiteral("server.err")));
      // The process must be gone before the next attempt, because a QProcess that still runs
      // cannot be started again.
      FServer.kill();
      FServer.waitForFinished(2000);
    }
  }
  return FPort != 0;
}

QByteArray TFtpTestServer::Commands() const
{
  const QByteArray log = FDir.Read(QStringLiteral("commands.log"));
  if (!IsVsftpd())
    return log;
  QByteArray out;
  static const QRegularExpression rx(QStringLiteral("FTP command: Client \"[^\"]*\", \"(.*)\"$"));
  for (const QByteArray& line : log.split('\n')) {
    const auto m = rx.match(QString::fromUtf8(line));
    if (m.hasMatch())
      out += m.captured(1).toUtf8() + '\n';
  }
  return out;
}

TLoginRecorder::TLoginRecorder()
{
  FServer.setProgram(SystemPython());
  FServer.setArguments({QStringLiteral(TN_SUPPORT_DIR "/ftp_login_recorder.py"), FDir.File(QStringLiteral("log"))});
  FServer.start();
  // FPort is set only when the script has started and printed something within the limits; text
  // that is no number gives 0.
  if (FServer.waitForStarted(10000) && FServer.waitForReadyRead(10000))
    FPort = quint16(FServer.readLine().trimmed().toUInt());
}

TLoginRecorder::~TLoginRecorder()
{
  // The end of its input asks the script to finish by itself; it is killed only if it is still
  // there after 5 s.
  FServer.closeWriteChannel();
  if (!FServer.waitForFinished(5000)) {
    FServer.kill();
    FServer.waitForFinished(2000);
  }
}
