/*
 * Passes a request from a second start of the program to the running instance over a local socket
 * and brings back its answer. InstanceSocketPath gives both sides the same path; one side calls
 * TInstanceServer::Listen, the other SendToInstance. On the server, Accept checks the peer, then
 * ReadFrom gathers a frame, decodes it, runs the handler and replies. Both sides share the frame
 * layout, the two reply bytes and MaxInstanceFrame, so a change to these must fit both.
 */
#include "main/InstanceChannel.h"

#include "platform/PeerCredentials.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// Indexed by TInstanceRequest, so the order must follow the enum. DecodeInstanceMessage turns the
// index back into the enum and counts to 3, so a new request needs a word here and a higher bound
// there.
const char* const RequestWords[] = {"SHOW", "OPEN", "PANEL"};
constexpr char Taken = '\x01';
constexpr char Refused = '\x02';

// The folder is the user's own and nobody else may enter it.
bool IsPrivateFolder(const QString& dir, QString* error)
{
  // lstat does not follow links, so a symbolic link at dir fails the test even when it points to a
  // proper folder.
  struct stat st {};
  if (::lstat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error)
      *error = QStringLiteral("%1 is no folder").arg(dir);
    return false;
  }
  if (st.st_uid != CurrentUserId() || (st.st_mode & 0777) != 0700) {
    if (error)
      *error = QStringLiteral("%1 must belong to you and have mode 0700").arg(dir);
    return false;
  }
  return true;
}

bool PeerIs(QLocalSocket& socket, uint uid)
{
  uint peer = 0;
  return GetSocketPeerUid(socket.socketDescriptor(), peer) && peer == uid;
}

}  // namespace

QByteArray EncodeInstanceMessage(const TInstanceMessage& message)
{
  // Open with the name "/a.x" gives the 9 bytes "OPEN\n/a.x", sent behind the length 00 00 00 09.
  const QByteArray payload =
      QByteArray(RequestWords[int(message.Request)]) + '\n' + message.FileName.toUtf8();
  QByteArray frame(4, '\0');
  qToBigEndian<quint32>(quint32(payload.size()), frame.data());
  return frame + payload;
}

bool DecodeInstanceMessage(const QByteArray& payload, TInstanceMessage& message)
{
  // Only the first line feed separates, so a file name that contains line feeds itself arrives
  // whole.
  const qsizetype nl = payload.indexOf('\n');
  if (nl < 0)
    return false;
  const QByteArray word = payload.left(nl);
  for (int i = 0; i < 3; ++i)
    if (word == RequestWords[i]) {
      message.Request = TInstanceRequest(i);
      message.FileName = QString::fromUtf8(payload.mid(nl + 1));
      return true;
    }
  return false;
}

QString InstanceChannelDir(QString* error)
{
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString dir = base.isEmpty() || !QFileInfo(base).isDir()
                          ? QDir::tempPath() + QStringLiteral("/tarnwick-%1").arg(CurrentUserId())
                          : base + QStringLiteral("/Tarnwick");
  ::mkdir(QFile::encodeName(dir).constData(), 0700);
  // The result of mkdir can be ignored, since the folder may already exist; IsPrivateFolder judges
  // whatever is there, so a failed creation also ends in an empty string.
  return IsPrivateFolder(dir, error) ? dir : QString();
}

QString InstanceSocketPath(QString* error)
{
  const QString dir = InstanceChannelDir(error);
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/instance");
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent), FAllowedUid(CurrentUserId())
{
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const QString& socketPath, QString* error)
{
  // Two starts at the same moment: the lock lets one of them check and
  // listen before the other looks.
  QLockFile lock(socketPath + QStringLiteral(".lock"));
  // The lock is released when Listen returns. It covers the probe, the removal and listen(), not
  // the lifetime of the server.
  if (!lock.tryLock(5000)) {
    if (error)
      *error = QStringLiteral("The lock %1.lock is held").arg(socketPath);
    return false;
  }
  QLocalSocket probe;
  probe.connectToServer(socketPath);
  if (probe.waitForConnected(1000)) {
    if (error)
      error->clear();
    return false;
  }
  // A crashed instance can leave its socket file behind, which would make listen() fail. Removing
  // it is right only after the probe found nobody and while the lock is held; otherwise a live
  // instance would lose its socket.
  QLocalServer::removeServer(socketPath);
  FServer = std::make_unique<QLocalServer>();
  // Has to be set before listen(), which creates the socket with these permissions.
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(socketPath)) {
    if (error)
      *error = FServer->errorString();
    FServer.reset();
    return false;
  }
  connect(FServer.get(), &QLocalServer::newConnection, this, &TInstanceServer::Accept);
  return true;
}

bool TInstanceServer::IsListening() const
{
  return FServer && FServer->isListening();
}

void TInstanceServer::Accept()
{
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    // Connected before the peer check, so a socket that is aborted there is deleted too.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIs(*socket, FAllowedUid)) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    // Data that arrived before readyRead was connected may raise no further signal, so it is read
    // at once.
    ReadFrom(socket);
  }
}

void TInstanceServer::ReadFrom(QLocalSocket* socket)
{
  if (socket->bytesAvailable() < 4)
    return;
  // peek leaves the length in the buffer, so after an incomplete frame the next readyRead starts
  // again from the same place.
  QByteArray head = socket->peek(4);
  const quint32 size = qFromBigEndian<quint32>(head.constData());
  // Tested before waiting for the payload, so the server does not wait for an oversized frame; it
  // also keeps 4 + size below from overflowing.
  if (size > quint32(MaxInstanceFrame)) {
    socket->abort();
    return;
  }
  if (socket->bytesAvailable() < qint64(4 + size))
    return;
  socket->read(4);
  TInstanceMessage message;
  if (!DecodeInstanceMessage(socket->read(size), message)) {
    socket->abort();
    return;
  }
  // Answered once handled, so the sender knows what became of its request.
  const TInstanceReply reply = FHandler ? FHandler(message) : TInstanceReply();
  // Emitted for refused requests as well, and before the reply is written, so a slow slot
  // connected directly delays the sender.
  emit MessageReceived(message);
  socket->write(QByteArray(1, reply.Taken ? Taken : Refused) + reply.Text.toUtf8().left(MaxInstanceFrame));
  socket->flush();
  // Pending bytes are still written before the connection closes, and the close tells the sender
  // that the text is complete. A connection therefore carries one request.
  socket->disconnectFromServer();
}

bool SendToInstance(const QString& socketPath, const TInstanceMessage& message, int timeoutMs, QString* error,
                    QString* note)
{
  const auto fail = [error](const QString& why) {
    if (error)
      *error = why;
    return false;
  };
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs))
    return fail(socket.errorString());
  // Checked before anything is written, so a server of another user does not get the file name.
  if (!PeerIs(socket, CurrentUserId()))
    return fail(QStringLiteral("The instance at %1 belongs to another user").arg(socketPath));
  socket.write(EncodeInstanceMessage(message));
  if (!socket.waitForBytesWritten(timeoutMs))
    return fail(socket.errorString());
  // The timeout applies to each wait, not to the call as a whole, which can therefore take longer
  // than timeoutMs.
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(timeoutMs))
      return fail(QStringLiteral("The running instance did not confirm the request"));
  char c = 0;
  socket.getChar(&c);
  // The text follows until the receiver closes the connection.
  QByteArray text = socket.readAll();
  // Stops on the close, on a silent receiver or once the text exceeds the limit; what is too long
  // is cut off below.
  while (socket.state() == QLocalSocket::ConnectedState && text.size() <= MaxInstanceFrame &&
         socket.waitForReadyRead(timeoutMs))
    text += socket.readAll();
  // Fetches bytes that came in together with the close, after which the loop no longer runs.
  text += socket.readAll();
  const QString said = QString::fromUtf8(text.left(MaxInstanceFrame));
  if (c == Taken) {
    if (note)
      *note = said;
    return true;
  }
  // Any byte but Taken counts as a refusal, and the receiver's text is used only behind Refused.
  return fail(c == Refused && !said.isEmpty() ? said : QStringLiteral("The running instance refused the request"));
}
