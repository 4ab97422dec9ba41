/*
 * Checks the channel through which a second start of the program reaches a running instance: the
 * frame format, the private folder and socket, the user check at both ends, and the program itself
 * started beside a listening instance. InstanceSocketPath yields the path, a server listens on it,
 * and SendToInstance delivers one message and reports whether that worked. SendToInstance blocks,
 * so its accepted sends go to a server on a second thread, while servers on the test's own thread
 * need its event loop kept turning. The last two tests fork a child under another user id and run
 * only as root.
 */
#include "main/InstanceChannel.h"
#include "platform/PeerCredentials.h"
#include "tests/main/InstanceServerThread.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/EnvVar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <condition_variable>
#include <mutex>

namespace {

// Uses lstat, so a link is judged itself and not its target. On failure the result is -1, whose
// bits are all set: -1 & 077 is 63, so a check for 0 also fails when the path is missing.
int ModeOf(const QString& path)
{
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Collects what a server receives.
struct TReceiver {
  explicit TReceiver(TInstanceServer& server)
  {
    // The lambda holds this object's address and the connection has no context object, so the
    // receiver must not be moved, and the server must emit nothing after the receiver is gone.
    QObject::connect(&server, &TInstanceServer::MessageReceived,
                     [this](const TInstanceMessage& m) { Messages.push_back(m); });
  }
  std::vector<TInstanceMessage> Messages;
};

// Runs the event loop (so the server serves) until the process ends.
int RunServing(QProcess& p)
{
  QElapsedTimer t;
  t.start();
  // Waiting with waitForFinished alone would stop the event loop the server depends on. After 30
  // seconds the program is killed and -1 returned, which no expected exit code matches.
  while (p.state() != QProcess::NotRunning && t.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitCode();
}

TEST(InstanceFrame, CarriesLongNamesWhole)
{
  const QString name = "/home/me/" + QString(1000, u'x') + "/täsk.buj";
  const QByteArray frame = EncodeInstanceMessage({TInstanceRequest::Panel, name});
  ASSERT_GT(frame.size(), 1000);
  // The first four bytes hold the length of the rest, highest byte first, not counting themselves:
  // 1030 bytes would be 00 00 04 06. The name is long enough that one length byte could not hold
  // it. The uchar casts keep bytes from 0x80 up from being sign-extended.
  EXPECT_EQ(quint32(frame.size() - 4), (quint32(uchar(frame[0])) << 24) | (quint32(uchar(frame[1])) << 16) |
                                           (quint32(uchar(frame[2])) << 8) | quint32(uchar(frame[3])));
  TInstanceMessage m;
  // The decoder takes the body without its length prefix.
  ASSERT_TRUE(DecodeInstanceMessage(frame.mid(4), m));
  EXPECT_EQ(m, (TInstanceMessage{TInstanceRequest::Panel, name}));
  EXPECT_FALSE(DecodeInstanceMessage("DELETE\n/x", m));
  EXPECT_FALSE(DecodeInstanceMessage("OPEN", m));
}

class InstanceChannel : public ::testing::Test {
protected:
  TTempDir FDir;
  // Must stay below FDir, as members are initialised in the order declared and this one reads the
  // folder's path.
  TEnvVar FRuntime{"XDG_RUNTIME_DIR", QFile::encodeName(FDir.Path())};
};

TEST_F(InstanceChannel, LivesInAPrivateFolderWithAPrivateSocket)
{
  const QString path = InstanceSocketPath();
  ASSERT_FALSE(path.isEmpty());
  // No server has listened yet, so InstanceSocketPath itself must have made the folder.
  EXPECT_EQ(ModeOf(QFileInfo(path).path()), 0700);
  TInstanceServer server;
  ASSERT_TRUE(server.Listen(path));
  EXPECT_EQ(ModeOf(path) & 077, 0) << "socket mode " << std::oct << ModeOf(path);
}

TEST_F(InstanceChannel, AFolderOthersMayEnterIsRefused)
{
  ASSERT_TRUE(QDir().mkpath(FDir.File("Tarnwick")));
  ::chmod(QFile::encodeName(FDir.File("Tarnwick")).constData(), 0755);
  QString error;
  // A refusal is an empty path, with the reason in error.
  EXPECT_TRUE(InstanceSocketPath(&error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(InstanceChannel, AnotherUsersConnectionIsRefused)
{
  const QString path = InstanceSocketPath();
  {
    // The server takes only the user it was told to: here someone else.
    TServerThread other(path, CurrentUserId() + 1);
    ASSERT_TRUE(other.StartListening());
    QElapsedTimer t;
    t.start();
    QString error;
    EXPECT_FALSE(SendToInstance(path, {TInstanceRequest::Open, "/x.rsj"}, 10000, &error));
    // The sender would wait up to 10 seconds for an answer, so ending in under 5 shows that the
    // server turned it away.
    EXPECT_LT(t.elapsed(), 5000) << "refused by a time-out, not by the peer check";
    EXPECT_TRUE(other.Messages().empty());
  }
  // The first server's thread has been stopped and joined at the end of the block, so the path can
  // be listened on again.
  TServerThread same(path, CurrentUserId());
  ASSERT_TRUE(same.StartListening());
  EXPECT_TRUE(SendToInstance(path, {TInstanceRequest::Open, "/x.rsj"}, 10000));
  ASSERT_EQ(same.Messages().size(), 1u);
  EXPECT_EQ(same.Messages()[0], (TInstanceMessage{TInstanceRequest::Open, "/x.rsj"}));
}

TEST_F(InstanceChannel, TheSecondServerFindsTheFirst)
{
  const QString path = InstanceSocketPath();
  TInstanceServer first;
  ASSERT_TRUE(first.Listen(path));
  TInstanceServer second;
  // Filled beforehand to prove that Listen clears it: false with an empty error means another
  // instance already listens, not that something failed.
  QString error = "unset";
  EXPECT_FALSE(second.Listen(path, &error));
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

TEST_F(InstanceChannel, ASocketLeftBehindIsTakenOver)
{
  const QString path = InstanceSocketPath();
  {
    // A plain file nobody listens on takes the place of the old socket; Listen has to replace it.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  TInstanceServer server;
  EXPECT_TRUE(server.Listen(path));
}

TEST_F(InstanceChannel, NothingListensNothingIsSent)
{
  QString error;
  EXPECT_FALSE(SendToInstance(InstanceSocketPath(), {TInstanceRequest::Show, {}}, 500, &error));
  EXPECT_FALSE(error.isEmpty());
}

// The real second start: the program run while an instance (this test)
// listens on the sandbox's channel.
class SecondStart : public ::testing::Test {
protected:
  void SetUp() override
  {
    FPath = InstanceSocketPath();
    ASSERT_FALSE(FPath.isEmpty());
    ASSERT_TRUE(FServer.Listen(FPath));
  }
  int Start(const QStringList& args)
  {
    QProcess p;
    FBox.Start(p, args);
    return p.waitForStarted() ? RunServing(p) : -1;
  }
  TProgramSandbox FBox;
  // The order of these members matters: the sandbox exists before its folder goes into the
  // environment, and FServer before FGot connects to it. SetUp runs after them all, so FPath lies
  // in the sandbox.
  TEnvVar FRuntime{"XDG_RUNTIME_DIR", QFile::encodeName(FBox.RuntimeDir())};
  QString FPath;
  TInstanceServer FServer;
  TReceiver FGot{FServer};
};

// Without a display no start dialog can ask: the task runs as a job does,
// beside the instance, and only a plain start asks for the window.
TEST_F(SecondStart, WithoutADisplayATaskRunsHereAndAPlainStartAsksForTheWindow)
{
  FBox.WriteTask("t.buj", FBox.MakeSource("src"), FBox.Path("dest"));
  EXPECT_EQ(Start({"t.buj"}), 0);
  EXPECT_TRUE(QFileInfo::exists(FBox.Path("dest")));
  QFile f(FBox.Path("r.rsj"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("[Restore]\r\nSource=" + FBox.Path("no backup") + "\r\nDestDir=" + FBox.Path("back") + "\r\n").toUtf8());
  f.close();
  EXPECT_EQ(Start({"r.rsj"}), 3) << "a restore task whose backup is not there";
  // Checked before the plain start, so the single message counted below can only come from that
  // one.
  EXPECT_TRUE(FGot.Messages.empty());
  EXPECT_EQ(Start({}), 0);
  ASSERT_EQ(FGot.Messages.size(), 1u);
  EXPECT_EQ(FGot.Messages[0].Request, TInstanceRequest::Show);
}

TEST_F(SecondStart, StartsWithAutoOrABatchOptionAskForNothing)
{
  EXPECT_EQ(Start({"/auto"}), 0);
  FBox.WriteTask("t.buj", FBox.MakeSource("src"), FBox.Path("dest"));
  EXPECT_EQ(Start({"/force", "t.buj"}), 0);
  EXPECT_TRUE(FGot.Messages.empty());
  EXPECT_TRUE(QFileInfo::exists(FBox.Path("dest"))) << "a batch start runs beside the instance";
}

TEST_F(SecondStart, AnEndOptionLeavesTheChannelWorking)
{
  Start({"/end:shutdown"});
  EXPECT_TRUE(FServer.IsListening());
  EXPECT_EQ(Start({}), 0);
  // Exactly one message also shows that the start with /end sent none.
  ASSERT_EQ(FGot.Messages.size(), 1u);
  EXPECT_EQ(FGot.Messages[0].Request, TInstanceRequest::Show);
}

}  // namespace

namespace {

constexpr uid_t Nobody = 65534;

// A child process running as another user; body returns its exit code.
pid_t ForkAsNobody(const std::function<int()>& body)
{
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group is changed first, since after setuid the process no longer has the right to do it.
    // The child leaves through _exit in every case, so it never runs on into the parent's tests.
    if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
      ::_exit(90);
    ::_exit(body());
  }
  return pid;
}

sockaddr_un Address(const QString& path)
{
  sockaddr_un a {};
  a.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  // Copies at most one byte less than the array holds, so the zeroed last byte ends the string; on
  // Linux that is 107 of 108 bytes.
  std::memcpy(a.sun_path, p.constData(), size_t(qMin<qsizetype>(p.size(), sizeof a.sun_path - 1)));
  return a;
}

int WaitForChild(pid_t pid)
{
  int status = 0;
  // Polls instead of blocking, because the server the child talks to may live on this thread. A
  // child ended by a signal gives -1.
  while (::waitpid(pid, &status, WNOHANG) == 0)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(InstanceChannelUsers, AServerOfAnotherUserIsNotTalkedTo)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  TTempDir dir;
  ::chmod(QFile::encodeName(dir.Path()).constData(), 0777);
  const QString path = dir.File("instance");
  const pid_t child = ForkAsNobody([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = Address(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0)
      return 91;
    ::chmod(a.sun_path, 0777);
    const int c = ::accept(fd, nullptr, nullptr);
    char buf[256];
    // A message read here would mean the sender talked to a stranger.
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    // When the sender closes without writing, recv returns 0 and the child exits with 0; one byte
    // is enough for 1.
    return n > 0 ? 1 : 0;
  });
  while (!QFileInfo::exists(path))
    QThread::msleep(10);
  // The socket file appears at bind, before listen and chmod; the pause leaves the child time for
  // both.
  QThread::msleep(50);
  QString error;
  EXPECT_FALSE(SendToInstance(path, {TInstanceRequest::Open, "/secret/task.buj"}, 2000, &error));
  EXPECT_TRUE(error.contains("another user")) << error.toStdString();
  EXPECT_EQ(WaitForChild(child), 0) << "the request reached the other user's server";
}

TEST(InstanceChannelUsers, AnotherUsersRequestIsRefusedEvenThroughAnOpenSocket)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  TTempDir dir;
  ::chmod(QFile::encodeName(dir.Path()).constData(), 0777);
  const QString path = dir.File("instance");
  TInstanceServer server;
  ASSERT_TRUE(server.Listen(path));
  EXPECT_EQ(ModeOf(path) & 077, 0);
  // Open the socket to everybody, so that only the peer check stands.
  ::chmod(QFile::encodeName(path).constData(), 0777);
  TReceiver got(server);
  // The child sends the raw frame itself, so the sender's own check of the server's user plays no
  // part.
  const QByteArray frame = EncodeInstanceMessage({TInstanceRequest::Open, "/tmp/evil.buj"});
  const pid_t child = ForkAsNobody([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = Address(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
      return 92;
    // Without MSG_NOSIGNAL, writing to a connection already closed would end the child by SIGPIPE,
    // and WaitForChild would report -1 instead of a refusal.
    if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size())
      return 0;  // already closed: refused
    char ack = 0;
    // One byte of answer counts as confirmation and gives 1; a closed connection gives 0.
    return ::recv(fd, &ack, 1, 0) == 1 ? 1 : 0;
  });
  EXPECT_EQ(WaitForChild(child), 0) << "the other user's request was confirmed";
  EXPECT_TRUE(got.Messages.empty());
}
