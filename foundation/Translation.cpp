#include "foundation/Translation.h"
#include "foundation/TextLocale.h"

#include <QLocale>
#include <QMutex>

#include <atomic>

namespace {
std::atomic<TTranslateFunc> gTranslate{nullptr};

QMutex gLocaleLock;
QLocale& LocaleHolder()
{
  static QLocale locale;  // the default locale until a language is chosen
  return locale;
}
}  // namespace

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

QLocale TextLocale()
{
  QMutexLocker lock(&gLocaleLock);
  return LocaleHolder();
}

void SetTextLocale(const QLocale& locale)
{
  QMutexLocker lock(&gLocaleLock);
  LocaleHolder() = locale;
}
