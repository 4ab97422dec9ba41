/*
 * Gives each FTP backup test a temporary folder, a task and a server of its own. StartServer has
 * to come first: it creates Server, which ServerDir() needs, writes the source tree and lets
 * UseServer point Run.Task at the server. SetForm then chooses how copies are stored, Run.Run()
 * does the backup, and the test reads the result from the server's folder and command log. A skip
 * or failed assertion in StartServer leaves just that function, so a test checks IsSkipped()
 * before going on.
 */
#pragma once
// A backup run to a pyftpdlib server started by the test, with a small
// source tree in <dir>/src and the server's folder read directly.

#include "tests/backup/RunTestSupport.h"
#include "tests/support/FtpTestServer.h"

#include <QDateTime>
#include <QDirIterator>
#include <QMap>
#include <QRandomGenerator>

#include <gtest/gtest.h>

inline const QString Pwd = QStringLiteral("pass word");

// The seed fixes the sequence, so the same size and seed give the same bytes again.
inline QByteArray Bytes(qsizetype size, quint32 seed)
{
  QByteArray data(size, Qt::Uninitialized);
  QRandomGenerator gen(seed);
  for (qsizetype i = 0; i < size; ++i)
    data[i] = char(gen.bounded(256));
  return data;
}

// Every file below root, by its path relative to root, with its bytes.
inline QMap<QString, QByteArray> Tree(const QString& root)
{
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(QDir(root).relativeFilePath(path), ReadWholeFile(path));
  }
  return files;
}

// Only the line is put in upper case, so verb must be passed that way. The added space keeps
// "STOR" from matching a longer word.
inline int CountLines(const QByteArray& commands, const QByteArray& verb)
{
  int n = 0;
  for (const QByteArray& line : commands.split('\n'))
    if (line.toUpper().startsWith(verb + ' '))
      ++n;
  return n;
}

// ReadWrite keeps the content, which WriteOnly alone would truncate.
inline void SetMTime(const QString& path, qint64 secsAgo)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-secsAgo), QFileDevice::FileModificationTime));
}

enum class TForm { Plain, Gzip, Enc };

struct TFtpRunCase {
  const char* Name;
  TFtpServerKind Kind;
  int SecureMode;
  TForm Form;
};

class FtpRun : public testing::Test {
protected:
  // options: of ftp_server.py.
  void StartServer(TFtpServerKind kind, int secureMode, const QString& options = {})
  {
    if (!HavePyftpdlib())
      GTEST_SKIP() << "pyftpdlib not installed";
    Server = std::make_unique<TFtpTestServer>(kind, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), options);
    ASSERT_TRUE(Server->Ok()) << Server->Error().toStdString();
    Dir.Write(QStringLiteral("src/a.txt"), "alpha\n");
    Dir.Write(QStringLiteral("src/empty.dat"), QByteArray());
    Dir.Write(QStringLiteral("src/sub/b.bin"), Bytes(300 * 1024, 3));
    Dir.Write(QStringLiteral("src/sub/deep/c.txt"), QByteArray(5000, 'c'));
    Dir.Write(QStringLiteral("src/Mixed Case ä.txt"), "umlaut\n");
    Run.Task.DestMode = DestModes::OneDirectory;
    UseServer(*Server, secureMode);
  }

  void UseServer(const TFtpTestServer& server, int secureMode)
  {
    TFtpParams& par = Run.Task.FtpPar;
    Run.Task.BuFtp = true;
    par.Host = QStringLiteral("127.0.0.1");
    par.Port = server.Port();
    par.Username = server.User();
    par.Password = server.Password();
    par.Directory = QStringLiteral("/backup");
    par.SecureMode = secureMode;
    if (secureMode > 0) {
      par.CertVerify = 2;
      par.Fingerprint = server.CertSha256().toLower();
    }
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 10000;
    par.ConnAttempts = 1;
  }

  void SetForm(TForm form)
  {
    Run.Task.Compress = form == TForm::Gzip;
    if (form == TForm::Enc) {
      Run.Task.Encrypt = true;
      Run.Task.FixPwd = true;
      Run.Task.CryptPwd = Pwd;
    }
  }

  QString ServerDir() const { return Server->Root() + QStringLiteral("/backup"); }

  // Run is built from Dir, so Dir must stay declared before it.
  TTempDir Dir;
  TTestRun Run{Dir};
  std::unique_ptr<TFtpTestServer> Server;
};
