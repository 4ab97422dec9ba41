#pragma once
// TFtpSession: the control connection of an FTP or FTPS client and its data
// connections. It greets, secures (explicit AUTH TLS or implicit TLS), logs
// in directly or through an FTP proxy, reads the server's features, and
// moves listings and files over passive (PASV, EPSV) or active (PORT, EPRT)
// data connections. A protected data connection resumes the TLS session of
// the control connection, as servers demand, and must show the same
// certificate. The certificate is checked in the handshake, before USER and
// PASS; a password never goes over a connection without TLS once TLS was
// asked for, and the log shows "****" in place of every password.
//
// Passive data connections go to the address of the control connection,
// whatever address the server names, so a server cannot point the client
// at a third host. Names are bytes here; their encoding is the caller's.

#include "platform/net/NetSocket.h"

#include <QList>

#include <functional>

enum class TFtpTls {
  None,         // plain FTP
  IfAvailable,  // AUTH TLS; without it, only a login without password goes on in clear
  Required,     // AUTH TLS that must succeed
  Implicit      // TLS from the first byte
};

// The proxy kinds in their stored order (0 = no proxy).
enum class TFtpProxyKind { None, UserSite, Site, Open, UserPass, Transparent, UserHostFireWallId };

struct TFtpProxy {
  TFtpProxyKind Kind = TFtpProxyKind::None;
  QString Host;
  quint16 Port = 2121;
  QString User;
  QString Password;
};

struct TFtpSessionSettings {
  QString Host;
  quint16 Port = 21;
  QString User;
  QString Password;
  TFtpTls Tls = TFtpTls::None;
  TTlsOptions TlsOptions;
  int ConnectTimeoutMs = 60000;  // the connection and its TLS handshake; the greeting within both
  int TimeoutMs = 60000;  // every reply and every block of data
  bool Passive = true;
  bool Extended = false;  // EPSV and EPRT also over IPv4
  TNetFamily Family = TNetFamily::Any;
  bool SendHost = false;  // HOST before the login
  TFtpProxy Proxy;
};

enum class TFtpFailure {
  None,
  Refused,         // the server answered with an error reply
  TransferFailed,  // the server ended a transfer that had begun with an error reply
  DataConnection,  // no data connection could be opened (or a 425 reply)
  Timeout,         // no reply or data in time
  ConnectionLost,  // the control or data connection broke
  Security,        // TLS could not be had as asked
  Certificate,     // the server's certificate was refused
  Protocol         // a reply or listing that makes no sense
};

struct TFtpReply {
  int Code = 0;
  QList<QByteArray> Lines;  // the text of each line, without the code
  QByteArray First() const { return Lines.isEmpty() ? QByteArray() : Lines.first(); }
};

class TFtpSession {
public:
  // '>' sent, '<' received, '!' a failure, '*' a note of the session.
  using TLogLine = std::function<void(char direction, const QByteArray& line)>;
  using TSink = std::function<bool(const char* data, qint64 size)>;
  using TProgress = std::function<void(qint64 bytesSoFar)>;

  TFtpSession();
  ~TFtpSession();
  TFtpSession(const TFtpSession&) = delete;
  TFtpSession& operator=(const TFtpSession&) = delete;

  void SetLog(TLogLine log) { FLog = std::move(log); }
  // Connects, secures, logs in, reads FEAT and sets binary mode.
  bool Open(const TFtpSessionSettings& settings);
  // QUIT (when the line still holds), then closes.
  void Close();
  // Closes without a word to the server.
  void Drop();
  bool IsOpen() const { return FControl.IsOpen(); }
  // The control connection was closed by the server while idle.
  bool IsGone() const { return FControl.PeerGone(); }
  bool IsTls() const { return FControl.IsTls(); }
  bool DataProtected() const { return FProtected; }
  const TPeerCertificate& Certificate() const { return FControl.PeerCertificate(); }
  // The greeting's first line: the server's description of itself.
  const QByteArray& Greeting() const { return FGreeting; }
  // The lines of the FEAT reply, trimmed ("MLST type*;size*;modify*;", "UTF8", ...).
  const QList<QByteArray>& Features() const { return FFeatures; }
  // A feature line whose first word is name (ignoring case).
  bool HasFeature(const QByteArray& name) const;

  // Sends one command and reads its reply (Reply()). False only when the
  // connection failed; the reply code tells the server's answer.
  bool Command(const QByteArray& line);
  // Command() whose reply code has the class of expect (2 for 2xx) or is expect.
  bool Expect(const QByteArray& line, int expect);
  const TFtpReply& Reply() const { return FReply; }

  // The data of a listing command ("MLSD", "LIST -a", each with an optional argument).
  bool List(const QByteArray& command, QByteArray& data);
  // "STOR name" or "APPE name" with what produce pushes through send;
  // false from the producer (or a failed send) fails the transfer.
  using TProducer = std::function<bool(const TSink& send)>;
  bool StoreFrom(const QByteArray& command, const TProducer& produce, const TProgress& progress = {});
  // "RETR name" into sink.
  bool Retrieve(const QByteArray& command, const TSink& sink, const TProgress& progress = {});
  // TCP keep-alive on the control connection during long transfers.
  void SetKeepAlive(bool on);
  // The data connection of the last transfer resumed the TLS session.
  bool DataSessionReused() const { return FDataReused; }

  TFtpFailure Failure() const { return FFailure; }
  const QString& LastError() const { return FError; }

private:
  class TDataConnection;
  bool Fail(TFtpFailure failure, const QString& text);
  bool FailSocket(const TNetSocket& socket);
  bool FailReply(const QString& what);
  bool FailTls();
  bool ReadReply();
  bool Secure();
  bool Login();
  bool LoginAs(const QString& user, const QString& password, bool required);
  bool SendSecret(const QByteArray& verb, const QString& secret);
  bool ReadFeatures();
  bool OpenData(TDataConnection& data, const QByteArray& command);
  bool PassiveAddress(quint16& port);
  bool ActiveAddress(TDataConnection& data);
  bool FinishData(TDataConnection& data, bool ok);
  void Log(char direction, const QByteArray& line);

  TNetSocket FControl;
  TFtpSessionSettings FSettings;
  TLogLine FLog;
  TFtpReply FReply;
  QByteArray FGreeting;
  QList<QByteArray> FFeatures;
  bool FProtected = false;
  bool FDataReused = false;
  TFtpFailure FFailure = TFtpFailure::None;
  QString FError;
};
