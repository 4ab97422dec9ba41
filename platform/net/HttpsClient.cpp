/*
 * Fetches an https address with GET and hands the body to a sink block by block. Get loops over
 * GetOnce, which uses a new socket for each hop and either returns a redirect target or streams
 * the body through ReadBody. ReadHead parses the proxy's answer to CONNECT as well as the server's
 * own. Each hop parses its address anew, so a redirect obeys the same rules as the first address.
 * FError is cleared once per Get, and ReadBody takes an empty FError to mean that no reason has
 * been given yet.
 */
#include "platform/net/HttpsClient.h"

#include "platform/net/NetSocket.h"

#include <QList>
#include <QPair>
#include <QUrl>

namespace {

// Limits for what a server sends before the body.
constexpr int MaxHeaderLines = 200;
constexpr qint64 BlockSize = 64 * 1024;

using THeaders = QList<QPair<QByteArray, QByteArray>>;

QByteArray HeaderValue(const THeaders& headers, const char* name)
{
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0)
      return h.second;
  return {};
}

// An IPv6 address gets brackets, "::1" becoming "[::1]", so that its colons cannot be confused
// with the one before a port.
QByteArray BareHost(const THttpsUrl& url)
{
  const QByteArray host = url.Host.toUtf8();
  return host.contains(':') ? '[' + host + ']' : host;
}

QByteArray HostHeader(const THttpsUrl& url)
{
  QByteArray host = BareHost(url);
  if (url.Port != 443)
    host += ':' + QByteArray::number(url.Port);
  return host;
}

bool IsRedirect(int status)
{
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool IsHttpsUrl(const QString& url)
{
  return url.trimmed().startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

// Ok is set last, so an early return leaves it false; an address that carries a user name or
// password is refused too. The fragment is cut, as it is not part of a request, and an address
// with only "?x=1" after the host gives the target "/?x=1".
THttpsUrl ParseHttpsUrl(const QString& url)
{
  THttpsUrl r;
  if (!IsHttpsUrl(url))
    return r;
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty())
    return r;
  const int port = u.port(443);
  if (port <= 0 || port > 65535)
    return r;
  r.Host = u.host(QUrl::EncodeUnicode);
  r.Port = quint16(port);
  r.Target = u.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  if (!r.Target.startsWith('/'))
    r.Target.prepend('/');
  r.Ok = true;
  return r;
}

struct THttpsClient::TAnswer {
  int Status = 0;
  THeaders Headers;
};

THttpsClient::THttpsClient(THttpsOptions options) : FOptions(std::move(options)) {}

bool THttpsClient::Fail(const QString& text)
{
  FError = text;
  return false;
}

// The size is tested before appending, so body never exceeds maxBytes, but after a failure it may
// hold part of the answer.
bool THttpsClient::GetText(const QString& url, QByteArray* body, qint64 maxBytes)
{
  body->clear();
  return Get(url, [&](const char* data, qint64 size) {
    if (body->size() + size > maxBytes)
      return Fail(QStringLiteral("The answer from \"%1\" is larger than %2 bytes").arg(url).arg(maxBytes));
    body->append(data, size);
    return true;
  });
}

bool THttpsClient::Get(const QString& url, const TSink& sink, const TProgress& progress)
{
  FError.clear();
  FFinalUrl.clear();
  QString current = url;
  // hop counts the redirects already followed: with MaxRedirects 5 a sixth request may still
  // deliver the body, while a sixth redirect fails. An empty redirect means that GetOnce has
  // delivered it.
  for (int hop = 0;; ++hop) {
    QString redirect;
    if (!GetOnce(current, sink, progress, &redirect))
      return false;
    if (redirect.isEmpty()) {
      FFinalUrl = current;
      return true;
    }
    if (hop >= FOptions.MaxRedirects)
      return Fail(QStringLiteral("Too many redirects from \"%1\"").arg(url));
    current = redirect;
  }
}

namespace {

// The status line and headers of an answer; false with the socket's error.
bool ReadHead(TNetSocket& socket, int* status, THeaders* headers, QString* error)
{
  QByteArray line;
  if (!socket.ReadLine(line)) {
    *error = socket.LastError();
    return false;
  }
  // "HTTP/1.1 200 OK" gives 200. For a short line or another protocol ok stays false, which the
  // test below turns into a failure.
  const QList<QByteArray> parts = line.split(' ');
  bool ok = false;
  *status = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") ? parts[1].toInt(&ok) : 0;
  if (!ok || *status < 100 || *status > 599) {
    *error = QStringLiteral("No HTTP answer: \"%1\"").arg(QString::fromLatin1(line.left(80)));
    return false;
  }
  // Cleared for each head, so headers of an interim 1xx answer do not mix with the final ones.
  headers->clear();
  for (;;) {
    if (!socket.ReadLine(line)) {
      *error = socket.LastError();
      return false;
    }
    if (line.isEmpty())
      return true;
    if (headers->size() >= MaxHeaderLines) {
      *error = QStringLiteral("Too many header lines in the answer");
      return false;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
      headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
}

}  // namespace

bool THttpsClient::GetOnce(const QString& url, const TSink& sink, const TProgress& progress, QString* redirect)
{
  const THttpsUrl target = ParseHttpsUrl(url);
  if (!target.Ok)
    return Fail(IsHttpsUrl(url) ? QStringLiteral("Invalid address \"%1\"").arg(url)
                                : QStringLiteral("Refused \"%1\": only https addresses are allowed").arg(url));
  TNetSocket socket;
  const THttpProxy& proxy = FOptions.Proxy;
  if (!proxy.Host.isEmpty()) {
    if (!socket.Connect(proxy.Host, proxy.Port, FOptions.TimeoutMs))
      return Fail(QStringLiteral("Proxy %1: %2").arg(proxy.Host, socket.LastError()));
    const QByteArray authority = BareHost(target) + ':' + QByteArray::number(target.Port);
    QByteArray connect = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (!proxy.User.isEmpty() && !proxy.Password.isEmpty())
      connect += "Proxy-Authorization: Basic " + (proxy.User + u':' + proxy.Password).toUtf8().toBase64() + "\r\n";
    connect += "\r\n";
    int status = 0;
    THeaders headers;
    QString error;
    // If the write fails, ReadHead does not run and error stays empty; the text then comes from
    // the socket.
    if (!socket.Write(connect) || !ReadHead(socket, &status, &headers, &error))
      return Fail(QStringLiteral("Proxy %1: %2").arg(proxy.Host, error.isEmpty() ? socket.LastError() : error));
    if (status / 100 != 2)
      return Fail(QStringLiteral("Proxy %1 refused the tunnel to %2 (%3)").arg(proxy.Host, target.Host).arg(status));
    // The socket was connected to the proxy's host, but the handshake is with the server behind
    // it. The name to check therefore has to be set before StartTls.
    socket.SetCertificateHost(target.Host);
  } else if (!socket.Connect(target.Host, target.Port, FOptions.TimeoutMs)) {
    return Fail(socket.LastError());
  }
  TTlsOptions tls;
  tls.CaFile = FOptions.CaFile;
  if (!socket.StartTls(tls))
    return Fail(socket.LastError());
  // The body is passed on without decoding, hence identity. With "Connection: close" the end of
  // the connection can mark the end of a body without a length.
  const QByteArray request = "GET " + target.Target + " HTTP/1.1\r\nHost: " + HostHeader(target) +
                             "\r\nUser-Agent: Tarnwick\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                             "Connection: close\r\n\r\n";
  if (!socket.Write(request))
    return Fail(socket.LastError());
  TAnswer answer;
  QString error;
  do {
    if (!ReadHead(socket, &answer.Status, &answer.Headers, &error))
      return Fail(error);
  } while (answer.Status / 100 == 1);
  FStatus = answer.Status;
  if (IsRedirect(answer.Status)) {
    // The location may be relative: "c" from a page at "/a/b" leads to "/a/c". The sink has
    // received nothing yet, so the next hop can use it from the start.
    const QByteArray location = HeaderValue(answer.Headers, "Location");
    if (location.isEmpty())
      return Fail(QStringLiteral("Redirect without a location from \"%1\"").arg(url));
    *redirect = QUrl(url).resolved(QUrl::fromEncoded(location)).toString();
    return true;
  }
  if (answer.Status / 100 != 2)
    return Fail(QStringLiteral("The server answered %1 for \"%2\"").arg(answer.Status).arg(url));
  return ReadBody(socket, answer, sink, progress);
}

bool THttpsClient::ReadBody(TNetSocket& socket, const TAnswer& answer, const TSink& sink, const TProgress& progress)
{
  qint64 total = -1;
  const QByteArray length = HeaderValue(answer.Headers, "Content-Length");
  if (!length.isEmpty()) {
    bool ok = false;
    total = length.toLongLong(&ok);
    // A negative length must not get through, as pass would read to the end of the connection for
    // it.
    if (!ok || total < 0)
      return Fail(QStringLiteral("Bad length \"%1\" in the answer").arg(QString::fromLatin1(length.left(40))));
  }
  const bool chunked = HeaderValue(answer.Headers, "Transfer-Encoding").toLower().contains("chunked");
  QByteArray block(BlockSize, Qt::Uninitialized);
  qint64 done = 0;
  // Passes up to count bytes of the body on; count -1 reads to the end of the connection.
  const auto pass = [&](qint64 count) {
    // For 150000 bytes, reads that are filled ask for 65536, 65536 and 18928. A count of -1 is
    // never lowered, so there only the end of the connection completes the body.
    while (count != 0) {
      if (FCancelled)
        return Fail(QStringLiteral("Cancelled"));
      const qint64 want = count < 0 ? BlockSize : std::min(count, BlockSize);
      const qint64 n = socket.ReadSome(block.data(), want);
      if (n < 0)
        return Fail(socket.LastError());
      if (n == 0) {
        if (count < 0)
          return true;
        return Fail(QStringLiteral("The connection ended after %1 bytes of the answer").arg(done));
      }
      // Keeps a text that the sink has set itself, as the one in GetText does.
      if (!sink(block.constData(), n))
        return Fail(FError.isEmpty() ? QStringLiteral("The answer could not be stored") : FError);
      done += n;
      if (count > 0)
        count -= n;
      if (progress)
        progress(done, total);
    }
    return true;
  };
  // Chunks take precedence over Content-Length, which then serves only as the total given to
  // progress.
  if (!chunked)
    return pass(total);
  QByteArray line;
  for (;;) {
    if (!socket.ReadLine(line))
      return Fail(socket.LastError());
    // Sizes are hexadecimal and may carry an extension after a semicolon: "1a;x=y" announces 26
    // bytes.
    const qsizetype semi = line.indexOf(';');
    bool ok = false;
    const qint64 size = (semi >= 0 ? line.left(semi) : line).trimmed().toLongLong(&ok, 16);
    if (!ok || size < 0)
      return Fail(QStringLiteral("Bad chunk in the answer"));
    if (size == 0)
      break;
    // ReadLine takes the line end that follows the chunk's data. pass records its own failures but
    // a failed ReadLine does not, hence the test of FError.
    if (!pass(size) || !socket.ReadLine(line))
      return FError.isEmpty() ? Fail(socket.LastError()) : false;
  }
  do {  // trailers
    if (!socket.ReadLine(line))
      return Fail(socket.LastError());
  } while (!line.isEmpty());
  return true;
}
