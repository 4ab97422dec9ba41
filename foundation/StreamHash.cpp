/*
 * Computes an MD5, SHA-1 or SHA-256 digest through OpenSSL's EVP interface, feeding it the stream
 * block by block and reporting progress in between. An empty result means that the digest could
 * not be set up or completed.
 */
#include "StreamHash.h"

#include "Streams.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace {

const EVP_MD* DigestOfKind(int kind)
{
  switch (kind) {
  case hkSha1: return EVP_sha1();
  case hkSha256: return EVP_sha256();
  default: return EVP_md5();
  }
}

struct TMdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

QString StreamHashHex(int kind, TStream& stream, const THashProgress& progress, qint64 bufSize)
{
  std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), DigestOfKind(kind), nullptr) != 1)
    return {};
  // A bufSize of 0 or less becomes 1, since an empty buffer would end the loop at the first read.
  std::vector<char> buffer(size_t(qMax<qint64>(bufSize, 1)));
  qint64 size = stream.Size();
  if (progress)
    progress(0, size);
  // Size and position are asked anew before every block: a log may grow.
  while (stream.Position() < (size = stream.Size())) {
    const qint64 count = stream.Read(buffer.data(), qint64(buffer.size()));
    if (count <= 0)
      break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(count));
    if (progress) {
      progress(3, count);
      progress(2, stream.Position());
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    return {};
  // This reports the size last asked in the loop, which can differ from the one announced at the
  // start.
  if (progress)
    progress(1, size);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
