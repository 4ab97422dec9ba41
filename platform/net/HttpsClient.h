#pragma once
// THttpsClient: GET requests over HTTPS only, for fetching small texts and
// files from a web server. Every connection is TLS 1.2 or later with the
// server's chain checked against the system's roots (plus an optional file
// of roots) and its host name; there is no way to turn that off. An address
// that is not "https://", also one a redirect leads to, is refused before
// anything is sent. An optional HTTP proxy is reached with CONNECT, so the
// proxy sees only the host and port; TLS runs end to end through it.
//
// Failures are results with a text in LastError, never exceptions. One
// object serves one thread at a time; Cancel() may be called from any
// thread and ends the transfer after the current block.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

class TNetSocket;

struct THttpProxy {
  QString Host;  // empty: no proxy
  quint16 Port = 0;
  QString User;  // basic authentication when user and password are both set
  QString Password;
};

struct THttpsOptions {
  QString CaFile;          // further trusted roots (PEM); may be empty
  int TimeoutMs = 10000;   // connect and every read and write
  int MaxRedirects = 5;
  THttpProxy Proxy;
};

// The parts of an https address; Ok is false for any other scheme, a
// missing host or a bad port.
struct THttpsUrl {
  bool Ok = false;
  QString Host;
  quint16 Port = 443;
  QByteArray Target;  // path and query, at least "/"
};
THttpsUrl ParseHttpsUrl(const QString& url);
// The scheme is https (without regard to case).
bool IsHttpsUrl(const QString& url);

class THttpsClient {
public:
  // Receives the body in blocks; false stops the transfer as failed.
  using TSink = std::function<bool(const char* data, qint64 size)>;
  // After each block: bytes so far and the announced size (-1 unknown).
  using TProgress = std::function<void(qint64 done, qint64 total)>;

  explicit THttpsClient(THttpsOptions options = {});

  // Fetches url (following redirects to https addresses) into sink; true
  // when the server answered 2xx and the whole body arrived.
  bool Get(const QString& url, const TSink& sink, const TProgress& progress = {});
  // The body as bytes; more than maxBytes fails.
  bool GetText(const QString& url, QByteArray* body, qint64 maxBytes = 1 << 20);

  void Cancel() { FCancelled = true; }
  bool Cancelled() const { return FCancelled; }
  // The status of the last answer (0: none arrived).
  int Status() const { return FStatus; }
  const QString& LastError() const { return FError; }
  // The address the last body came from, after redirects.
  const QString& FinalUrl() const { return FFinalUrl; }

private:
  struct TAnswer;
  bool Fail(const QString& text);
  bool GetOnce(const QString& url, const TSink& sink, const TProgress& progress, QString* redirect);
  bool ReadBody(TNetSocket& socket, const TAnswer& answer, const TSink& sink, const TProgress& progress);

  THttpsOptions FOptions;
  std::atomic<bool> FCancelled{false};
  int FStatus = 0;
  QString FError;
  QString FFinalUrl;
};
