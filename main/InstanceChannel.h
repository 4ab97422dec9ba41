#pragma once
// The channel through which a second interactive start of the main program
// hands its task file to the running instance, or asks it to show its
// window.
//
// The first instance listens on a local socket in a folder of the user's
// own ($XDG_RUNTIME_DIR/Tarnwick, else a folder below the temporary folder
// named after the user id), which must belong to the user and have mode
// 0700; the socket itself is readable by its owner only. A connection is
// served only when the kernel reports the peer as the same user, and the
// sender accepts only a server run by its own user. A message is one frame:
// a 4-byte big-endian length, then UTF-8 text "OPEN", "PANEL" or "SHOW", a
// line feed and the file name, so names of any length arrive whole. The
// receiver answers each frame once its handler has returned: one byte,
// 0x01 when the request was taken, 0x02 when it was refused, then UTF-8
// text until the end of the connection (why it was refused, or a note),
// so the sender can tell its user. Frames above MaxInstanceFrame bytes are
// refused.
//
// Nothing but a listening instance closes the channel: starts with "/end:"
// or a batch option never touch it. Main thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

enum class TInstanceRequest { Show, Open, Panel };

struct TInstanceMessage {
  TInstanceRequest Request = TInstanceRequest::Show;
  QString FileName;
  bool operator==(const TInstanceMessage&) const = default;
};

inline constexpr int MaxInstanceFrame = 64 * 1024;

// What the receiver answers; the text is at most MaxInstanceFrame bytes.
struct TInstanceReply {
  bool Taken = true;
  QString Text;
};
// Decides a request; runs on the main thread and must not wait on the user
// (a dialog it wants to show comes after the answer).
using TInstanceHandler = std::function<TInstanceReply(const TInstanceMessage&)>;

// The frame of a message, and the message of a frame's payload (the bytes
// behind the length); false for a payload that is no message.
QByteArray EncodeInstanceMessage(const TInstanceMessage& message);
bool DecodeInstanceMessage(const QByteArray& payload, TInstanceMessage& message);

// The folder of the channel, created when missing; empty, with the reason
// in error, when it is not the user's own folder with mode 0700.
QString InstanceChannelDir(QString* error = nullptr);
// The socket in that folder; empty when the folder is unusable.
QString InstanceSocketPath(QString* error = nullptr);

class TInstanceServer : public QObject {
  Q_OBJECT
public:
  explicit TInstanceServer(QObject* parent = nullptr);
  ~TInstanceServer() override;

  // Listens on socketPath; false when another instance listens there
  // already (error empty) or the socket cannot be made (error says why).
  bool Listen(const QString& socketPath, QString* error = nullptr);
  bool IsListening() const;
  // The handler that answers requests; without one every request is taken.
  // MessageReceived follows the handler in either case.
  void SetHandler(TInstanceHandler handler) { FHandler = std::move(handler); }
  // Tests pretend to be another user.
  void SetAllowedUidForTesting(uint uid) { FAllowedUid = uid; }

signals:
  void MessageReceived(const TInstanceMessage& message);

private:
  void Accept();
  void ReadFrom(QLocalSocket* socket);

  std::unique_ptr<QLocalServer> FServer;
  TInstanceHandler FHandler;
  uint FAllowedUid;
};

// Delivers message to the instance listening on socketPath; false, with the
// reason in error, when none listens, it belongs to another user, it does
// not answer within timeoutMs or it refuses the request (error is then its
// text). note receives the text of a request that was taken.
bool SendToInstance(const QString& socketPath, const TInstanceMessage& message, int timeoutMs,
                    QString* error = nullptr, QString* note = nullptr);
