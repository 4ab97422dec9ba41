#pragma once
// TSmtpSession: one delivery to an SMTP server: greeting, EHLO, STARTTLS or
// implicit TLS, SASL login (LOGIN, PLAIN, CRAM-MD5, CRAM-SHA1), envelope and
// data. Credentials never go over a connection without TLS once TLS was
// asked for, and the login lines never reach the session log.

#include "platform/net/NetSocket.h"

#include <QStringList>

#include <functional>

enum class TSmtpTls {
  None,         // plain connection
  IfAvailable,  // STARTTLS when the server offers it
  Required,     // STARTTLS that must succeed
  Implicit      // TLS from the first byte
};

struct TSmtpSettings {
  QString Host;
  quint16 Port = 25;
  QString HeloName = QStringLiteral("Tarnwick");
  QString User;
  QString Password;  // a login only when user and password are set
  TSmtpTls Tls = TSmtpTls::None;
  TTlsOptions TlsOptions;
  int TimeoutMs = 30000;
};

class TSmtpSession {
public:
  // A line of the conversation: '>' sent, '<' received, '!' a failure.
  // Login data is already replaced by "****".
  using TLogLine = std::function<void(char direction, const QByteArray& line)>;
  // False stops the delivery: the connection is dropped before the end of
  // the data, so the server discards the message.
  using TProgress = std::function<bool(qint64 bytesSent)>;

  void SetLog(TLogLine log) { FLog = std::move(log); }
  // Connects, greets, secures and logs in; false with LastError on failure.
  bool Open(const TSmtpSettings& settings);
  // Sends one message (CR LF lines, not yet dot-stuffed). Refused lists the
  // recipients the server refused (address, or its reply without control
  // characters); with continueOnRefused the others still get the message.
  // False when the message was not accepted or a recipient was refused
  // without continueOnRefused.
  bool Send(const QString& from, const QStringList& recipients, const QByteArray& message, bool continueOnRefused,
            QStringList& refused, const TProgress& progress = {});
  void Quit();
  const QString& LastError() const { return FError; }
  bool LoginRefused() const { return FLoginRefused; }
  // The failure was that TLS could not be had as asked.
  bool TlsFailed() const { return FTlsFailed; }

private:
  bool Command(const QByteArray& line, int expect, bool secret = false);
  bool ReadReply();
  bool Ehlo();
  bool StartTls();
  bool Login();
  bool LoginExchange(const QByteArray& mechanism);
  bool Fail(const QString& text);
  bool FailTls(const QString& text);
  void Log(char direction, const QByteArray& line);

  TNetSocket FSocket;
  TSmtpSettings FSettings;
  TLogLine FLog;
  int FCode = 0;
  QList<QByteArray> FReply;  // text of each line of the last reply
  QList<QByteArray> FExtensions;
  QString FError;
  bool FLoginRefused = false;
  bool FTlsFailed = false;
};
