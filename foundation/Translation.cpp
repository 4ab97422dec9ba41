/*
 * Keeps two process-wide settings: the translation function in an atomic, and the display locale
 * behind a mutex.
 */
#include "foundation/Translation.h"
#include "foundation/TextLocale.h"

#include <QLocale>
#include <QMutex>

#include <atomic>
#include <optional>

namespace {
std::atomic<TTranslateFunc> gTranslate{nullptr};

QMutex gLocaleLock;
// Unset: the default QLocale.
std::optional<QLocale>& LocaleHolder()
{
  // Built on first use; callers hold gLocaleLock while they use the reference.
  static std::optional<QLocale> locale;
  return locale;
}
}  // namespace

void SetTranslateFunc(TTranslateFunc func)
{
  gTranslate.store(func);
}

QString TranslateText(const char* domain, const char* msgid)
{
  // Loaded once, so the pointer tested is the pointer called, even if SetTranslateFunc runs in
  // between.
  if (const TTranslateFunc f = gTranslate.load())
    return f(domain, msgid);
  return QString::fromUtf8(msgid);
}

QLocale TextLocale()
{
  QMutexLocker lock(&gLocaleLock);
  return LocaleHolder().value_or(QLocale());
}

void SetTextLocale(const QLocale& locale)
{
  QMutexLocker lock(&gLocaleLock);
  LocaleHolder() = locale;
}

void UseDefaultTextLocale()
{
  QMutexLocker lock(&gLocaleLock);
  LocaleHolder().reset();
}
