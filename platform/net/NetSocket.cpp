#include "platform/net/NetSocket.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString SslErrorText(const char* what)
{
  QString text = QString::fromLatin1(what);
  const unsigned long code = ERR_get_error();
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += QStringLiteral(": ") + QString::fromLatin1(buf);
  }
  ERR_clear_error();
  return text;
}

bool IsAddress(const QByteArray& host)
{
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.constData(), buf) == 1 || inet_pton(AF_INET6, host.constData(), buf) == 1;
}

QByteArray NormalPin(QByteArray pin)
{
  pin.replace(':', QByteArray());
  return pin.trimmed().toLower();
}

int KeyPasswordCallback(char* buf, int size, int, void* userdata)
{
  const auto* password = static_cast<const QByteArray*>(userdata);
  const int n = std::min<int>(size, int(password->size()));
  std::memcpy(buf, password->constData(), size_t(n));
  return n;
}

bool SetTimeouts(int fd, int timeoutMs)
{
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// A non-blocking connect bounded by timeoutMs; 0 or the errno.
int ConnectWithin(int fd, const sockaddr* addr, socklen_t len, int timeoutMs)
{
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int err = 0;
  if (::connect(fd, addr, len) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int n = poll(&p, 1, timeoutMs);
      if (n == 0) {
        err = ETIMEDOUT;
      } else if (n < 0) {
        err = errno;
      } else {
        socklen_t l = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l);
      }
    }
  }
  fcntl(fd, F_SETFL, flags);
  return err;
}

}  // namespace

struct TNetSocket::TTls {
  SSL_CTX* Ctx = nullptr;
  SSL* Ssl = nullptr;
  QByteArray KeyPassword;
  ~TTls()
  {
    if (Ssl)
      SSL_free(Ssl);
    if (Ctx)
      SSL_CTX_free(Ctx);
  }
};

TNetSocket::TNetSocket() = default;

TNetSocket::~TNetSocket()
{
  Close();
}

bool TNetSocket::Fail(const QString& text)
{
  FError = text;
  Close();
  return false;
}

bool TNetSocket::Connect(const QString& host, quint16 port, int timeoutMs)
{
  Close();
  FError.clear();
  FHost = host;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list);
  if (rc != 0)
    return Fail(QStringLiteral("Host %1 not found (%2)").arg(host, QString::fromLocal8Bit(gai_strerror(rc))));
  int err = 0;
  for (addrinfo* a = list; a && FFd < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    err = ConnectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutMs);
    if (err == 0 && SetTimeouts(fd, timeoutMs))
      FFd = fd;
    else
      ::close(fd);
  }
  freeaddrinfo(list);
  if (FFd < 0)
    return Fail(QStringLiteral("Could not connect to %1:%2 (%3)")
                    .arg(host)
                    .arg(port)
                    .arg(QString::fromLocal8Bit(std::strerror(err))));
  return true;
}

bool TNetSocket::StartTls(const TTlsOptions& options)
{
  if (FFd < 0)
    return Fail(QStringLiteral("Not connected"));
  auto tls = std::make_unique<TTls>();
  tls->Ctx = SSL_CTX_new(TLS_client_method());
  if (!tls->Ctx)
    return Fail(SslErrorText("Error creating SSL session."));
  SSL_CTX_set_min_proto_version(tls->Ctx, TLS1_2_VERSION);
  const bool pinned = !options.Pins.isEmpty();
  if (!pinned) {
    SSL_CTX_set_default_verify_paths(tls->Ctx);
    if (!options.CaFile.isEmpty() &&
        SSL_CTX_load_verify_locations(tls->Ctx, options.CaFile.toLocal8Bit().constData(), nullptr) != 1)
      return Fail(SslErrorText("Cannot read the root certificates"));
    SSL_CTX_set_verify(tls->Ctx, SSL_VERIFY_PEER, nullptr);
  }
  if (!options.CertFile.isEmpty() && !options.KeyFile.isEmpty()) {
    tls->KeyPassword = options.KeyPassword;
    SSL_CTX_set_default_passwd_cb(tls->Ctx, KeyPasswordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(tls->Ctx, &tls->KeyPassword);
    if (SSL_CTX_use_certificate_chain_file(tls->Ctx, options.CertFile.toLocal8Bit().constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls->Ctx, options.KeyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1)
      return Fail(SslErrorText("Cannot read the client certificate"));
  }
  tls->Ssl = SSL_new(tls->Ctx);
  if (!tls->Ssl)
    return Fail(SslErrorText("Error creating SSL session."));
  const QByteArray host = FHost.toUtf8();
  if (!IsAddress(host))
    SSL_set_tlsext_host_name(tls->Ssl, host.constData());
  if (!pinned) {
    X509_VERIFY_PARAM* param = SSL_get0_param(tls->Ssl);
    const int ok = IsAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.constData())
                                   : X509_VERIFY_PARAM_set1_host(param, host.constData(), 0);
    if (ok != 1)
      return Fail(SslErrorText("Invalid host name for the certificate check"));
  }
  SSL_set_fd(tls->Ssl, FFd);
  if (SSL_connect(tls->Ssl) != 1) {
    const long verify = SSL_get_verify_result(tls->Ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return Fail(QStringLiteral("Certificate of %1 refused: %2")
                      .arg(FHost, QString::fromLatin1(X509_verify_cert_error_string(verify))));
    }
    return Fail(SslErrorText("TLS handshake failed"));
  }
  if (pinned) {
    X509* cert = SSL_get1_peer_certificate(tls->Ssl);
    QByteArray der;
    if (cert) {
      unsigned char* buf = nullptr;
      const int len = i2d_X509(cert, &buf);
      if (len > 0)
        der = QByteArray(reinterpret_cast<const char*>(buf), len);
      OPENSSL_free(buf);
      X509_free(cert);
    }
    const QByteArray digest = CertificateDigest(der);
    bool match = false;
    for (const QByteArray& pin : options.Pins)
      match = match || (!der.isEmpty() && NormalPin(pin) == digest);
    if (!match)
      return Fail(QStringLiteral("Certificate of %1 refused: it matches no pinned certificate").arg(FHost));
  }
  FTls = std::move(tls);
  return true;
}

bool TNetSocket::IsTls() const
{
  return FTls != nullptr;
}

bool TNetSocket::IsOpen() const
{
  return FFd >= 0;
}

bool TNetSocket::FillBuffer()
{
  char buf[16384];
  for (;;) {
    long n;
    if (FTls) {
      n = SSL_read(FTls->Ssl, buf, sizeof buf);
      if (n <= 0) {
        const int e = SSL_get_error(FTls->Ssl, int(n));
        if (e == SSL_ERROR_ZERO_RETURN)
          return Fail(QStringLiteral("Connection closed by the server"));
        if (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))
          return Fail(QStringLiteral("Read timed out"));
        return Fail(SslErrorText("Read failed"));
      }
    } else {
      n = ::recv(FFd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n == 0)
        return Fail(QStringLiteral("Connection closed by the server"));
      if (n < 0)
        return Fail(errno == EAGAIN || errno == EWOULDBLOCK ? QStringLiteral("Read timed out")
                                                             : QString::fromLocal8Bit(std::strerror(errno)));
    }
    FBuffer.append(buf, n);
    return true;
  }
}

bool TNetSocket::ReadLine(QByteArray& line)
{
  for (;;) {
    const qsizetype end = FBuffer.indexOf('\n');
    if (end >= 0) {
      line = FBuffer.left(end);
      if (line.endsWith('\r'))
        line.chop(1);
      FBuffer.remove(0, end + 1);
      return true;
    }
    if (FFd < 0 || FBuffer.size() > 1 << 20)
      return Fail(FFd < 0 ? QStringLiteral("Not connected") : QStringLiteral("Reply line too long"));
    if (!FillBuffer())
      return false;
  }
}

bool TNetSocket::Write(const QByteArray& data)
{
  if (FFd < 0)
    return Fail(QStringLiteral("Not connected"));
  qsizetype done = 0;
  while (done < data.size()) {
    long n;
    if (FTls) {
      n = SSL_write(FTls->Ssl, data.constData() + done, int(std::min<qsizetype>(data.size() - done, 1 << 20)));
      if (n <= 0)
        return Fail(SslErrorText("Write failed"));
    } else {
      n = ::send(FFd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return Fail(errno == EAGAIN || errno == EWOULDBLOCK ? QStringLiteral("Write timed out")
                                                             : QString::fromLocal8Bit(std::strerror(errno)));
    }
    done += n;
  }
  return true;
}

void TNetSocket::Close()
{
  if (FTls && FFd >= 0)
    SSL_shutdown(FTls->Ssl);
  FTls.reset();
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
  FBuffer.clear();
}

QByteArray CertificateDigest(const QByteArray& der)
{
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(der.constData(), size_t(der.size()), md, &len, EVP_sha256(), nullptr) != 1)
    return {};
  return QByteArray(reinterpret_cast<const char*>(md), int(len)).toHex();
}
