/*
 * Moves bytes over a blocking TCP descriptor, plain or through OpenSSL, and accepts single
 * incoming connections. Connect or Adopt supplies the descriptor, StartTls may then put TLS on it,
 * and from there reads and writes choose their path by whether FTls is set. ReadLine collects
 * input in FBuffer, and ReadSome empties that buffer before it turns to the socket, so the two can
 * be mixed. Most failures go through Fail, which records the text and closes, so a new Connect or
 * Adopt has to follow. A TLS connection can borrow context and session from another one, which
 * must then outlive it.
 */
#include "platform/net/NetSocket.h"

#include <QTimeZone>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
  // The oldest queued error is reported and the rest are dropped: entries left in the queue would
  // mislead SSL_get_error after a later call.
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
  // The parsed address is thrown away; the buffer has the size of the larger IPv6 form so that it
  // serves both calls.
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.constData(), buf) == 1 || inet_pton(AF_INET6, host.constData(), buf) == 1;
}

QByteArray NormalPin(QByteArray pin)
{
  // Brings a pin into the form CertificateDigest produces, so that "AB:CD" compares equal to
  // "abcd".
  pin.replace(':', QByteArray());
  return pin.trimmed().toLower();
}

int KeyPasswordCallback(char* buf, int size, int, void* userdata)
{
  const auto* password = static_cast<const QByteArray*>(userdata);
  // OpenSSL takes the password by its returned length, so no terminating NUL is written. A
  // password longer than the buffer is cut to size.
  const int n = std::min<int>(size, int(password->size()));
  std::memcpy(buf, password->constData(), size_t(n));
  return n;
}

bool SetTimeouts(int fd, int timeoutMs)
{
  // 1500 ms become 1 s and 500000 µs. When the time runs out, a blocking call fails with EAGAIN or
  // EWOULDBLOCK, which the read and write methods report as a time-out; a value of 0 means waiting
  // without limit.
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
      // The socket becomes writable when the attempt ends, whether it succeeded or failed;
      // SO_ERROR below tells which, and puts 0 into err on success.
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
  // Blocking mode has to come back, since the time-outs set by SetTimeouts act on blocking calls.
  fcntl(fd, F_SETFL, flags);
  return err;
}

QDateTime AsnTime(const ASN1_TIME* t)
{
  tm parts{};
  // A missing or unreadable time gives an invalid QDateTime.
  if (!t || ASN1_TIME_to_tm(t, &parts) != 1)
    return {};
  // tm counts years from 1900 and months from 0, so tm_mon 11 is month 12.
  return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                   QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), QTimeZone::utc());
}

QString NameLine(const X509_NAME* name)
{
  BIO* bio = BIO_new(BIO_s_mem());
  // Without the ESC_MSB flag non-ASCII characters stay UTF-8 bytes instead of backslash escapes,
  // as fromUtf8 below expects.
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  // data points into memory the BIO owns, so the text is copied out before BIO_free.
  const long len = BIO_get_mem_data(bio, &data);
  const QString text = QString::fromUtf8(data, int(len));
  BIO_free(bio);
  return text;
}

TPeerCertificate DescribeCertificate(X509* cert)
{
  TPeerCertificate info;
  unsigned char* buf = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, and it must be released with
  // OPENSSL_free. The certificate stays the caller's, and ChainValid is left for CheckPeer to fill
  // in.
  const int len = i2d_X509(cert, &buf);
  if (len > 0)
    info.Digest = CertificateDigest(QByteArray(reinterpret_cast<const char*>(buf), len));
  OPENSSL_free(buf);
  // The stored number starts at 0: 2 stands for a version 3 certificate.
  info.Version = int(X509_get_version(cert)) + 1;
  if (BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr)) {
    char* hex = BN_bn2hex(bn);
    info.Serial = QByteArray(hex);
    OPENSSL_free(hex);
    BN_free(bn);
  }
  info.Subject = NameLine(X509_get_subject_name(cert));
  info.Issuer = NameLine(X509_get_issuer_name(cert));
  info.ValidUntil = AsnTime(X509_get0_notAfter(cert));
  return info;
}

QString AddressText(const sockaddr_storage& a)
{
  // The zeroed buffer makes the result empty for address families other than the two below.
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, buf, sizeof buf);
  return QString::fromLatin1(buf);
}

}  // namespace

// What OpenSSL holds for one connection. Ctx, Ssl and Session each stand for one reference that
// the destructor gives back; Origin is a plain pointer and owns nothing. The object must stay at
// one address, because OpenSSL keeps pointers to it and to KeyPassword.
struct TNetSocket::TTls {
  SSL_CTX* Ctx = nullptr;
  SSL* Ssl = nullptr;
  SSL_SESSION* Session = nullptr;  // the newest resumable session the server gave
  // A connection that resumed the session of another one hands its new
  // sessions to that one: a TLS 1.3 session serves one resumption only.
  TTls* Origin = nullptr;
  QByteArray KeyPassword;
  ~TTls()
  {
    if (Session)
      SSL_SESSION_free(Session);
    if (Ssl)
      SSL_free(Ssl);
    if (Ctx)
      SSL_CTX_free(Ctx);
  }
};

namespace {

// TLS 1.3 servers send their tickets after the handshake; each one that
// arrives replaces the session kept for resumption.
int KeepNewSession(SSL* ssl, SSL_SESSION* session)
{
  auto* tls = static_cast<TNetSocket::TTls*>(SSL_get_app_data(ssl));
  if (!tls)
    return 0;
  // From here on the session is stored with the connection that was resumed, so the next data
  // connection finds a fresh one there.
  if (tls->Origin)
    tls = tls->Origin;
  if (tls->Session)
    SSL_SESSION_free(tls->Session);
  tls->Session = session;
  // Returning 1 keeps the reference OpenSSL passed in, while 0 leaves it with the library. That is
  // why the old session is freed above and the new one is not copied.
  return 1;
}

}  // namespace

TNetSocket::TNetSocket() = default;

TNetSocket::~TNetSocket()
{
  Close();
}

bool TNetSocket::Fail(const QString& text, bool timedOut)
{
  // The caller has built the text before this runs, so closing cannot disturb errno or the error
  // queue it came from. FPeer and FCertRefused survive, which lets the caller look at a refused
  // certificate. The result is false so that methods can end with "return Fail(...)".
  FError = text;
  FTimedOut = timedOut;
  Close();
  return false;
}

void TNetSocket::SetTimeout(int timeoutMs)
{
  if (FFd >= 0)
    SetTimeouts(FFd, timeoutMs);
}

void TNetSocket::Adopt(int fd, const QString& host, int timeoutMs)
{
  // An earlier connection is closed first; from here on this object owns fd and closes it.
  Close();
  FError.clear();
  FTimedOut = false;
  FHost = host;
  FFd = fd;
  SetTimeouts(fd, timeoutMs);
}

bool TNetSocket::Connect(const QString& host, quint16 port, int timeoutMs, TNetFamily family)
{
  Close();
  FError.clear();
  FTimedOut = false;
  FHost = host;
  addrinfo hints{};
  hints.ai_family = family == TNetFamily::IPv4 ? AF_INET : family == TNetFamily::IPv6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list);
  if (rc != 0)
    return Fail(QStringLiteral("Host %1 not found (%2)").arg(host, QString::fromLocal8Bit(gai_strerror(rc))));
  int err = 0;
  // The addresses are tried in the order of the lookup until one connects, and err keeps the
  // latest failure for the message. The time-out counts for each address: with three silent
  // addresses and 10000 ms the loop can take 30 seconds.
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
                    .arg(QString::fromLocal8Bit(std::strerror(err))),
                err == ETIMEDOUT);
  return true;
}

bool TNetSocket::StartTls(const TTlsOptions& options, const TNetSocket* resumeFrom)
{
  if (FFd < 0)
    return Fail(QStringLiteral("Not connected"));
  FCertRefused = false;
  FPeer = TPeerCertificate();
  // The new state stays local until the handshake succeeds, so a failure before that releases it
  // on return and leaves FTls untouched by it.
  auto tls = std::make_unique<TTls>();
  const bool resume = resumeFrom && resumeFrom->FTls;
  if (resume) {
    // The same context keeps the verification set-up and the client's key.
    tls->Ctx = resumeFrom->FTls->Ctx;
    // Both connections free the context in their destructors, so each needs a reference of its
    // own.
    SSL_CTX_up_ref(tls->Ctx);
  } else {
    tls->Ctx = SSL_CTX_new(TLS_client_method());
    if (!tls->Ctx)
      return Fail(SslErrorText("Error creating SSL session."));
    SSL_CTX_set_min_proto_version(tls->Ctx, TLS1_2_VERSION);
    // Client mode makes OpenSSL report new sessions to KeepNewSession; its own store stays off, as
    // the one session needed is kept in TTls.
    SSL_CTX_set_session_cache_mode(tls->Ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(tls->Ctx, KeepNewSession);
    SSL_CTX_set_default_verify_paths(tls->Ctx);
    if (!options.CaFile.isEmpty() &&
        SSL_CTX_load_verify_locations(tls->Ctx, options.CaFile.toLocal8Bit().constData(), nullptr) != 1)
      return Fail(SslErrorText("Cannot read the root certificates"));
    // The chain is checked in the handshake; pins and the user's answer
    // decide right after it, before any byte of the protocol is sent.
    SSL_CTX_set_verify(tls->Ctx, SSL_VERIFY_NONE, nullptr);
  }
  if (!resume && !options.CertFile.isEmpty() && !options.KeyFile.isEmpty()) {
    // The password is copied into TTls and the callback set before the key is loaded, because
    // reading an encrypted key file asks for it.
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
  // The server name extension carries host names only, so it is left out for a numeric address.
  if (!IsAddress(host))
    SSL_set_tlsext_host_name(tls->Ssl, host.constData());
  X509_VERIFY_PARAM* param = SSL_get0_param(tls->Ssl);
  // The expected name or address joins the chain check, so both end up in the one result that
  // CheckPeer reads.
  const int ok = IsAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.constData())
                                 : X509_VERIFY_PARAM_set1_host(param, host.constData(), 0);
  if (ok != 1)
    return Fail(SslErrorText("Invalid host name for the certificate check"));
  // KeepNewSession finds its TTls through this pointer, so it has to be set before the handshake,
  // during which sessions may already arrive. Moving the unique_ptr later does not change the
  // address.
  SSL_set_app_data(tls->Ssl, tls.get());
  if (resume) {
    // This pointer is used whenever a new session arrives, so resumeFrom must keep its TLS state
    // for as long as this connection lives.
    tls->Origin = resumeFrom->FTls.get();
    SSL_SESSION* session = resumeFrom->FTls->Session;
    // A session delivered by the callback is preferred. Failing that, the one in use on the other
    // connection is taken; SSL_set_session adds its own reference, so the one from
    // SSL_get1_session is given back.
    if (session) {
      SSL_set_session(tls->Ssl, session);
    } else if ((session = SSL_get1_session(resumeFrom->FTls->Ssl))) {
      SSL_set_session(tls->Ssl, session);
      SSL_SESSION_free(session);
    }
  }
  // Servers often end a data connection without close_notify; its end is
  // confirmed on the control connection.
  if (resume)
    SSL_set_options(tls->Ssl, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_set_fd(tls->Ssl, FFd);
  if (SSL_connect(tls->Ssl) != 1) {
    const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
    return Fail(SslErrorText("TLS handshake failed"), timedOut);
  }
  FTls = std::move(tls);
  return CheckPeer(options, resume ? resumeFrom : nullptr);
}

bool TNetSocket::CheckPeer(const TTlsOptions& options, const TNetSocket* resumeFrom)
{
  // Set in advance, so that each refusal below leaves it true; the paths that accept the
  // certificate clear it.
  FCertRefused = true;
  X509* cert = SSL_get1_peer_certificate(FTls->Ssl);
  if (!cert)
    return Fail(QStringLiteral("Certificate of %1 refused: the server sent none").arg(FHost));
  FPeer = DescribeCertificate(cert);
  X509_free(cert);
  const long verify = SSL_get_verify_result(FTls->Ssl);
  FPeer.ChainValid = verify == X509_V_OK;
  // On a resumed connection the digest alone decides: neither the chain result nor pins nor
  // Confirm are consulted again, as they were settled on the first connection.
  if (resumeFrom) {
    if (FPeer.Digest != resumeFrom->FPeer.Digest)
      return Fail(QStringLiteral("Certificate of %1 refused: it differs from the one of the control connection").arg(FHost));
    FCertRefused = false;
    return true;
  }
  // A matching pin accepts the certificate even if its chain is not valid, and with pins set a
  // valid chain does not help.
  if (!options.Pins.isEmpty()) {
    for (const QByteArray& pin : options.Pins)
      if (NormalPin(pin) == FPeer.Digest) {
        FCertRefused = false;
        return true;
      }
    return Fail(QStringLiteral("Certificate of %1 refused: it matches no pinned certificate").arg(FHost));
  }
  // Confirm is called only when the chain or name check failed, and it sees FPeer already filled
  // in.
  if (FPeer.ChainValid || (options.Confirm && options.Confirm(FPeer))) {
    FCertRefused = false;
    return true;
  }
  return Fail(QStringLiteral("Certificate of %1 refused: %2")
                  .arg(FHost, QString::fromLatin1(X509_verify_cert_error_string(verify))));
}

bool TNetSocket::PeerGone() const
{
  if (FFd < 0)
    return true;
  // Bytes still in the buffer were sent without being asked for, which counts the same as a closed
  // line.
  if (!FBuffer.isEmpty())
    return true;
  // The zero wait makes this an instant look, and POLLRDHUP also reports a peer that has only
  // ended its sending side. The raw socket is examined, so under TLS a record without application
  // data counts as well.
  pollfd p{FFd, short(POLLIN | POLLRDHUP), 0};
  return poll(&p, 1, 0) != 0;
}

bool TNetSocket::SessionReused() const
{
  return FTls && SSL_session_reused(FTls->Ssl) == 1;
}

void TNetSocket::SetKeepAlive(bool on, int idleMs, int intervalMs)
{
  if (FFd < 0)
    return;
  const int flag = on ? 1 : 0;
  setsockopt(FFd, SOL_SOCKET, SO_KEEPALIVE, &flag, sizeof flag);
  if (on) {
    // The kernel takes whole seconds and at least 1: 30000 ms become 30, and 500 ms become 1
    // instead of 0.
    const int idle = std::max(1, idleMs / 1000);
    const int interval = std::max(1, intervalMs / 1000);
    setsockopt(FFd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(FFd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  }
}

QString TNetSocket::LocalAddress() const
{
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (FFd < 0 || getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return {};
  return AddressText(a);
}

QString TNetSocket::PeerAddress() const
{
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (FFd < 0 || getpeername(FFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return {};
  return AddressText(a);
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
  // One successful read is enough, however short; ReadLine calls again if the line is still
  // incomplete. On failure Fail also empties FBuffer, so a last line without LF is lost with the
  // connection.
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
          return Fail(QStringLiteral("Read timed out"), true);
        return Fail(SslErrorText("Read failed"));
      }
    } else {
      // A signal can interrupt the wait without harm to the connection, so EINTR just starts the
      // read again.
      n = ::recv(FFd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n == 0)
        return Fail(QStringLiteral("Connection closed by the server"));
      if (n < 0) {
        const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
        return Fail(timedOut ? QStringLiteral("Read timed out") : QString::fromLocal8Bit(std::strerror(errno)), timedOut);
      }
    }
    FBuffer.append(buf, n);
    return true;
  }
}

bool TNetSocket::ReadLine(QByteArray& line)
{
  for (;;) {
    // With "220 ok\r\n230" in the buffer the line is "220 ok", and "230" stays for the next call.
    const qsizetype end = FBuffer.indexOf('\n');
    if (end >= 0) {
      line = FBuffer.left(end);
      if (line.endsWith('\r'))
        line.chop(1);
      FBuffer.remove(0, end + 1);
      return true;
    }
    // A server that never sends LF is cut off here. The size is tested before each fill, so the
    // buffer can pass 1048576 bytes by at most one read of 16384.
    if (FFd < 0 || FBuffer.size() > 1 << 20)
      return Fail(FFd < 0 ? QStringLiteral("Not connected") : QStringLiteral("Reply line too long"));
    if (!FillBuffer())
      return false;
  }
}

qint64 TNetSocket::ReadSome(char* buffer, qint64 max)
{
  // Bytes read ahead by ReadLine come first, or the data would lose its beginning. The call
  // returns with them alone, so a count below max does not mean the end.
  if (!FBuffer.isEmpty()) {
    const qint64 n = std::min<qint64>(max, FBuffer.size());
    std::memcpy(buffer, FBuffer.constData(), size_t(n));
    FBuffer.remove(0, n);
    return n;
  }
  if (FFd < 0) {
    FError = QStringLiteral("Not connected");
    return -1;
  }
  for (;;) {
    if (FTls) {
      const int n = SSL_read(FTls->Ssl, buffer, int(std::min<qint64>(max, 1 << 30)));
      if (n > 0)
        return n;
      const int e = SSL_get_error(FTls->Ssl, n);
      // close_notify is the clean end under TLS. On a resumed connection StartTls lets a bare end
      // of the stream count as one too.
      if (e == SSL_ERROR_ZERO_RETURN)
        return 0;
      const bool timedOut = e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK);
      Fail(timedOut ? QStringLiteral("Read timed out") : SslErrorText("Read failed"), timedOut);
      return -1;
    }
    const long n = ::recv(FFd, buffer, size_t(max), 0);
    if (n >= 0)
      return n;
    if (errno == EINTR)
      continue;
    const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
    Fail(timedOut ? QStringLiteral("Read timed out") : QString::fromLocal8Bit(std::strerror(errno)), timedOut);
    return -1;
  }
}

bool TNetSocket::Write(const char* data, qint64 size)
{
  if (FFd < 0)
    return Fail(QStringLiteral("Not connected"));
  qint64 done = 0;
  while (done < size) {
    long n;
    if (FTls) {
      // SSL_write takes an int, so the data goes out in pieces of at most 1 MiB.
      n = SSL_write(FTls->Ssl, data + done, int(std::min<qint64>(size - done, 1 << 20)));
      if (n <= 0) {
        const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
        return Fail(timedOut ? QStringLiteral("Write timed out") : SslErrorText("Write failed"), timedOut);
      }
    } else {
      // send may take less than offered, hence the loop. MSG_NOSIGNAL turns a broken connection
      // into an error instead of a SIGPIPE that would end the process.
      n = ::send(FFd, data + done, size_t(size - done), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
        return Fail(timedOut ? QStringLiteral("Write timed out") : QString::fromLocal8Bit(std::strerror(errno)), timedOut);
      }
    }
    done += n;
  }
  return true;
}

bool TNetSocket::CloseGracefully()
{
  if (FFd < 0)
    return true;
  char buf[4096];
  bool timedOut = false;
  if (FTls) {
    // Reading through TLS also takes the session tickets the server sent.
    SSL_shutdown(FTls->Ssl);
    ::shutdown(FFd, SHUT_WR);
    // The bound of 4096 reads, 16 MiB at most, keeps a peer that goes on sending from holding the
    // caller here for good.
    for (int n = 0; n < 4096; ++n) {
      const int got = SSL_read(FTls->Ssl, buf, sizeof buf);
      if (got <= 0) {
        // A time-out alone makes the result false; other read errors end the wait like a normal
        // close.
        timedOut = SSL_get_error(FTls->Ssl, got) == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK);
        break;
      }
    }
    // The error queue belongs to the thread, so leftovers from this read could show up on another
    // connection.
    ERR_clear_error();
  } else {
    ::shutdown(FFd, SHUT_WR);
    for (int n = 0; n < 4096; ++n) {
      const long got = ::recv(FFd, buf, sizeof buf, 0);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        timedOut = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        break;
      }
    }
  }
  FTls.reset();
  ::close(FFd);
  FFd = -1;
  FBuffer.clear();
  // The connection is already closed, so the error is recorded directly instead of through Fail.
  if (timedOut) {
    FError = QStringLiteral("Read timed out");
    FTimedOut = true;
  }
  return !timedOut;
}

void TNetSocket::Close()
{
  // Sends close_notify but does not wait for the peer's answer. The descriptor must still be open
  // for this, so it is closed last; a second call finds nothing left to do.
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
  // The 32 bytes of SHA-256 become 64 hex digits; a failed digest gives an empty result.
  return QByteArray(reinterpret_cast<const char*>(md), int(len)).toHex();
}

TNetListener::~TNetListener()
{
  Close();
}

bool TNetListener::Listen(const QString& address)
{
  Close();
  sockaddr_storage a{};
  socklen_t len = 0;
  const QByteArray host = address.toLatin1();
  // Two views of the same zeroed storage. The port stays 0, which lets the system choose a free
  // one; getsockname then writes the chosen port back into it.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
  if (inet_pton(AF_INET, host.constData(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    len = sizeof *v4;
  } else if (inet_pton(AF_INET6, host.constData(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    len = sizeof *v6;
  } else {
    FError = QStringLiteral("Invalid local address %1").arg(address);
    return false;
  }
  FFd = ::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(FFd, 1) != 0 ||
      getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // The text is taken before Close, which may change errno.
    FError = QString::fromLocal8Bit(std::strerror(errno));
    Close();
    return false;
  }
  // The port is stored in network byte order, and its place depends on the address family.
  FPort = ntohs(a.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  return true;
}

bool TNetListener::Accept(TNetSocket& socket, int timeoutMs)
{
  pollfd p{FFd, POLLIN, 0};
  // n is 0 when the time runs out and negative when there is no listening socket or poll fails.
  const int n = FFd < 0 ? -1 : poll(&p, 1, timeoutMs);
  if (n <= 0) {
    FError = n == 0 ? QStringLiteral("The server opened no data connection") : QStringLiteral("Not listening");
    return false;
  }
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  const int fd = ::accept4(FFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  if (fd < 0) {
    FError = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // The socket now owns fd and drops a connection it had before. The peer's numeric address
  // becomes its host, and the listener itself stays open until Close.
  socket.Adopt(fd, AddressText(a), timeoutMs);
  return true;
}

void TNetListener::Close()
{
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
  FPort = 0;
}
