#pragma once
// TNetSocket: one TCP connection to a server, plain or over TLS, with a
// time-out on every read and write. TLS (1.2 or later) checks the server's
// certificate chain against the system's roots (plus an optional file of
// roots) and its host name, unless the caller pins the certificate: then
// the server's certificate must have one of the pinned SHA-256 digests.
// Failures are results with a text in LastError, never exceptions.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct TTlsOptions {
  QString CaFile;            // further trusted roots (PEM); may be empty
  QString CertFile;          // client certificate (PEM) and its key; both or none
  QString KeyFile;
  QByteArray KeyPassword;
  // SHA-256 digests (hex, any case, ":" allowed) of accepted server
  // certificates in DER form; when set they replace the chain check.
  QList<QByteArray> Pins;
};

class TNetSocket {
public:
  TNetSocket();
  ~TNetSocket();
  TNetSocket(const TNetSocket&) = delete;
  TNetSocket& operator=(const TNetSocket&) = delete;

  // Connects to host (a name or an address) within timeoutMs, which is
  // also the time-out of every later read and write.
  bool Connect(const QString& host, quint16 port, int timeoutMs);
  // TLS on the open connection, for the host given to Connect.
  bool StartTls(const TTlsOptions& options);
  bool IsTls() const;
  bool IsOpen() const;
  // One line without its CR LF (or LF); false on a closed connection or a time-out.
  bool ReadLine(QByteArray& line);
  bool Write(const QByteArray& data);
  void Close();
  const QString& LastError() const { return FError; }

private:
  struct TTls;
  bool Fail(const QString& text);
  bool FillBuffer();

  int FFd = -1;
  QString FHost;
  QByteArray FBuffer;
  QString FError;
  std::unique_ptr<TTls> FTls;
};

// Hex SHA-256 digest of a DER certificate, lower case without separators.
QByteArray CertificateDigest(const QByteArray& der);
