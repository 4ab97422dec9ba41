#include "foundation/Translation.h"

#include <atomic>

namespace {
std::atomic<TTranslateFunc> gTranslate{nullptr};
}

void SetTranslateFunc(TTranslateFunc func)
{
  gTranslate.store(func);
}

QString TranslateText(const char* domain, const char* msgid)
{
  if (const TTranslateFunc f = gTranslate.load())
    return f(domain, msgid);
  return QString::fromUtf8(msgid);
}
