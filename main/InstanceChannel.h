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
// receiver confirms each frame with one byte, so the sender knows it was
// taken (after its handler has returned). Frames above MaxInstanceFrame
// bytes are refused.
//
// Nothing but a listening instance closes the channel: starts with "/end:"
// or a batch option never touch it. Main thread only.

#include <QObject>
#include <QString>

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
  // Tests pretend to be another user.
  void SetAllowedUidForTesting(uint uid) { FAllowedUid = uid; }

signals:
  void MessageReceived(const TInstanceMessage& message);

private:
  void Accept();
  void ReadFrom(QLocalSocket* socket);

  std::unique_ptr<QLocalServer> FServer;
  uint FAllowedUid;
};

// Delivers message to the instance listening on socketPath; false, with the
// reason in error, when none listens, it belongs to another user or it does
// not confirm within timeoutMs.
bool SendToInstance(const QString& socketPath, const TInstanceMessage& message, int timeoutMs,
                    QString* error = nullptr);
