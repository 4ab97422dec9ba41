#pragma once
// TNetSocket: one TCP connection to a server, plain or over TLS, with a
// time-out on every read and write. TLS (1.2 or later) checks the server's
// certificate chain against the system's roots (plus an optional file of
// roots) and its host name, unless the caller pins the certificate: then
// the server's certificate must have one of the pinned SHA-256 digests.
// Failures are results with a text in LastError, never exceptions.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

enum class TNetFamily { Any, IPv4, IPv6 };

// The server's certificate of the last handshake.
struct TPeerCertificate {
  int Version = 0;
  QByteArray Serial;   // hex, as the certificate holds it
  QString Subject;     // one line each
  QString Issuer;
  QDateTime ValidUntil;
  QByteArray Digest;   // SHA-256 of the DER form, lower-case hex without separators
  bool ChainValid = false;  // the chain and host name checked out
};

struct TTlsOptions {
  QString CaFile;            // further trusted roots (PEM); may be empty
  QString CertFile;          // client certificate (PEM) and its key; both or none
  QString KeyFile;
  QByteArray KeyPassword;
  // SHA-256 digests (hex, any case, ":" allowed) of accepted server
  // certificates in DER form; when set they replace the chain check.
  QList<QByteArray> Pins;
  // Without pins: asked when the chain or host-name check fails; true
  // accepts the certificate all the same. Unset: such a certificate is refused.
  std::function<bool(const TPeerCertificate&)> Confirm;
};

class TNetSocket {
public:
  TNetSocket();
  ~TNetSocket();
  TNetSocket(const TNetSocket&) = delete;
  TNetSocket& operator=(const TNetSocket&) = delete;

  // Connects to host (a name or an address) within timeoutMs, which is
  // also the time-out of every later read and write.
  bool Connect(const QString& host, quint16 port, int timeoutMs, TNetFamily family = TNetFamily::Any);
  // The time-out of later reads and writes.
  void SetTimeout(int timeoutMs);
  // Takes over a connected descriptor (an accepted data connection).
  void Adopt(int fd, const QString& host, int timeoutMs);
  // TLS on the open connection, for the host given to Connect. With
  // resumeFrom (a TLS connection to the same server) the session of that
  // connection is resumed, as FTP servers demand of data connections, and
  // the server must show the same certificate as there.
  bool StartTls(const TTlsOptions& options, const TNetSocket* resumeFrom = nullptr);
  // The name the server's certificate must carry when it is not the host
  // given to Connect: the far end of a tunnel through a proxy.
  void SetCertificateHost(const QString& host) { FHost = host; }
  bool IsTls() const;
  bool IsOpen() const;
  // The TLS session of the last StartTls was resumed.
  bool SessionReused() const;
  const TPeerCertificate& PeerCertificate() const { return FPeer; }
  // One line without its CR LF (or LF); false on a closed connection or a time-out.
  bool ReadLine(QByteArray& line);
  // Up to max bytes: the count, 0 at a clean end of the data, -1 on failure.
  qint64 ReadSome(char* buffer, qint64 max);
  bool Write(const QByteArray& data) { return Write(data.constData(), data.size()); }
  bool Write(const char* data, qint64 size);
  // TCP keep-alive probes while the line is idle.
  void SetKeepAlive(bool on, int idleMs = 30000, int intervalMs = 10000);
  // Numeric addresses of the two ends; empty when not connected.
  QString LocalAddress() const;
  QString PeerAddress() const;
  void Close();
  // Ends the connection so that the peer receives everything that was sent:
  // close_notify, end of sending, then what the peer still sends is read
  // and dropped until it closes (a reset would discard data in flight).
  // False when the peer did not close within the time-out.
  bool CloseGracefully();
  const QString& LastError() const { return FError; }
  // The last failure was a time-out.
  bool TimedOut() const { return FTimedOut; }
  // The last StartTls failed on the server's certificate.
  bool CertificateRefused() const { return FCertRefused; }
  // The server closed the connection or sent something unasked while idle.
  bool PeerGone() const;

  struct TTls;

private:
  bool Fail(const QString& text, bool timedOut = false);
  bool FillBuffer();
  bool CheckPeer(const TTlsOptions& options, const TNetSocket* resumeFrom);

  int FFd = -1;
  QString FHost;
  QByteArray FBuffer;
  QString FError;
  bool FTimedOut = false;
  bool FCertRefused = false;
  TPeerCertificate FPeer;
  std::unique_ptr<TTls> FTls;
};

// A listening socket for a data connection the server opens (active FTP).
class TNetListener {
public:
  ~TNetListener();
  // Listens on a free port of the local address (numeric).
  bool Listen(const QString& address);
  quint16 Port() const { return FPort; }
  // Waits up to timeoutMs for one connection and hands it to socket.
  bool Accept(TNetSocket& socket, int timeoutMs);
  void Close();
  const QString& LastError() const { return FError; }

private:
  int FFd = -1;
  quint16 FPort = 0;
  QString FError;
};

// Hex SHA-256 digest of a DER certificate, lower case without separators.
QByteArray CertificateDigest(const QByteArray& der);
