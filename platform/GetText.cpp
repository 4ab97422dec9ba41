/*
 * Loads compiled gettext catalogues into hash tables and looks messages up by domain in the
 * language in use. Translate and DGetText take FLock and go through LookupLocked to Catalogue,
 * which loads a file at the first need and remembers the outcome, a miss included. A change of
 * folder or language empties that cache. A null QString stands for "no translation" until one of
 * those two puts the msgid in its place. Catalogue and LookupLocked rely on the caller's lock and
 * must not take it again, as QMutex is not recursive.
 */
#include "platform/GetText.h"

#include "platform/ByteView.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

#include <optional>

namespace {

constexpr quint32 MoMagic = 0x950412de;
// Seven 32-bit words, of which the loader reads the first five.
constexpr qsizetype MoHeaderSize = 28;

// Entry i of the string table at tableOffset: a length and an offset, the
// string followed by its NUL; nothing when any of it lies outside the file.
std::optional<QByteArray> TableString(const TByteView& mo, quint32 tableOffset, quint32 i)
{
  // Widened before the multiplication so that a large index cannot wrap in 32 bits. With the table
  // at 28, entry 2 has its length at 44 and its offset at 48.
  const qsizetype entry = qsizetype(tableOffset) + qsizetype(i) * 8;
  const std::optional<quint32> len = mo.Value<quint32>(entry);
  const std::optional<quint32> off = mo.Value<quint32>(entry + 4);
  if (!len || !off || !mo.Has(qsizetype(*off), qsizetype(*len) + 1))  // room for the NUL too
    return std::nullopt;
  return mo.Bytes(*off, *len)->toByteArray();
}

// From "text/plain; charset=UTF-8" this takes "UTF-8". Without a match the result is null, which
// IsUsableCharset refuses.
QString CharsetOfHeader(const QByteArray& header)
{
  static const QRegularExpression re(QStringLiteral("charset=([A-Za-z0-9_.:-]+)"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(QString::fromUtf8(header));
  return m.hasMatch() ? m.captured(1) : QString();
}

// ASCII is a subset of UTF-8, so texts in either can be decoded with fromUtf8.
bool IsUsableCharset(const QString& charset)
{
  static const QStringList ok{"utf-8", "utf8", "ascii", "us-ascii"};
  return ok.contains(charset.toLower());
}

bool Fail(QString* error, const QString& text)
{
  if (error)
    *error = text;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- TMoCatalog

bool TMoCatalog::Load(const QString& path, QString* error)
{
  // Cleared before the file is opened, so a failed open does not leave the previous catalogue's
  // texts in use.
  FTexts.clear();
  FCharset.clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return Fail(error, f.errorString());
  return LoadFromBytes(f.readAll(), error);
}

bool TMoCatalog::LoadFromBytes(const QByteArray& data, QString* error)
{
  FTexts.clear();
  FCharset.clear();
  if (data.size() < MoHeaderSize)
    return Fail(error, QStringLiteral("too short for a catalogue header"));
  // A catalogue may be written in either byte order. The one in which the first word reads as
  // MoMagic is used for every later number.
  TByteOrder order = TByteOrder::Little;
  if (TByteView(data, order).Value<quint32>(0) != MoMagic) {
    order = TByteOrder::Big;
    if (TByteView(data, order).Value<quint32>(0) != MoMagic)
      return Fail(error, QStringLiteral("no catalogue signature"));
  }
  // The header is there in full: its words read as they are.
  const TByteView r(data, order);
  const quint32 revision = *r.Value<quint32>(4), count = *r.Value<quint32>(8);
  const quint32 originals = *r.Value<quint32>(12), translations = *r.Value<quint32>(16);
  // The upper 16 bits are the major revision: 0x00010001 gives 1 and passes, 0x00020000 gives 2
  // and is refused.
  if ((revision >> 16) > 1)
    return Fail(error, QStringLiteral("unknown catalogue revision %1").arg(revision >> 16));
  const qsizetype tableBytes = qsizetype(count) * 8;
  // Subtracting keeps an offset beyond the end from passing: the right side just turns negative.
  // In 100 bytes, 3 entries need 24, so a table may start at 76 at the latest. The check also
  // bounds count before memory is reserved for it.
  if (tableBytes > data.size() - qsizetype(originals) || tableBytes > data.size() - qsizetype(translations))
    return Fail(error, QStringLiteral("string tables of %1 entries exceed the file").arg(count));

  // Filled apart from FTexts, so a bad entry halfway through leaves the catalogue without texts
  // instead of with some of them.
  QHash<QByteArray, QString> texts;
  texts.reserve(count);
  for (quint32 i = 0; i < count; ++i) {
    std::optional<QByteArray> original = TableString(r, originals, i);
    std::optional<QByteArray> translation = TableString(r, translations, i);
    if (!original || !translation)
      return Fail(error, QStringLiteral("entry %1 lies outside the file").arg(i));
    QByteArray& id = *original;
    QByteArray& str = *translation;
    // The entry with the empty msgid is the catalogue's header, not a text, so it is never stored.
    if (id.isEmpty()) {
      FCharset = CharsetOfHeader(str);
      continue;
    }
    // Plural entries: "singular\0plural" -> "form0\0form1...".
    const qsizetype idNul = id.indexOf('\0');
    if (idNul >= 0)
      id.truncate(idNul);
    const qsizetype strNul = str.indexOf('\0');
    if (strNul >= 0)
      str.truncate(strNul);
    // An empty translation means not translated yet; leaving it out makes Lookup report a miss, so
    // the msgid is shown.
    if (!str.isEmpty())
      texts.insert(id, QString::fromUtf8(str));
  }
  // Checked after the loop, once the header entry has been met. A catalogue without one still has
  // an empty charset and is refused.
  if (!IsUsableCharset(FCharset))
    return Fail(error, QStringLiteral("catalogue charset \"%1\" is not UTF-8").arg(FCharset));
  FTexts = std::move(texts);
  return true;
}

QString TMoCatalog::Lookup(const QByteArray& msgid) const
{
  const auto it = FTexts.constFind(msgid);
  return it == FTexts.cend() ? QString() : it.value();
}

// ------------------------------------------------------------------ TGetText

QString LanguageFromLocaleName(const QString& name)
{
  // Two or three small letters, perhaps "_" and two capitals, then nothing or a suffix after "."
  // or "@". "C" and "english" do not match and give a null string.
  static const QRegularExpression re(QStringLiteral("^([a-z]{2,3}(?:_[A-Z]{2})?)(?:[.@].*)?$"));
  const QRegularExpressionMatch m = re.match(name);
  return m.hasMatch() ? m.captured(1) : QString();
}

QString EnvironmentLanguage()
{
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(var);
    // The first variable with a value decides, even when it names no language: LC_ALL=C hides
    // LANG=de_DE. A LANGUAGE of "de_AT:fr" gives "de_AT".
    if (!value.isEmpty())
      return LanguageFromLocaleName(value.section(u':', 0, 0));
  }
  return QString();
}

void TGetText::SetLocaleDir(const QString& dir)
{
  QMutexLocker lock(&FLock);
  FLocaleDir = dir;
  // Emptied under the same lock as the change, so no lookup pairs the new folder with catalogues
  // from the old one.
  FCatalogues.clear();
}

QString TGetText::LocaleDir() const
{
  QMutexLocker lock(&FLock);
  return FLocaleDir;
}

void TGetText::UseLanguage(const QString& code)
{
  QString lang;
  if (code.isEmpty()) {
    lang = EnvironmentLanguage();
    if (lang.isEmpty())
      lang = QStringLiteral("en");
  } else {
    // Only a plain language name may become part of a catalogue path.
    lang = LanguageFromLocaleName(code) == code ? code : QString();
  }
  QMutexLocker lock(&FLock);
  // Choosing the language already in use keeps the loaded catalogues.
  if (lang != FLanguage) {
    FLanguage = lang;
    FCatalogues.clear();
  }
}

QString TGetText::CurrentLanguage() const
{
  QMutexLocker lock(&FLock);
  return FLanguage;
}

void TGetText::AddDomainForResourceString(const QString& domain)
{
  QMutexLocker lock(&FLock);
  if (!FResourceDomains.contains(domain))
    FResourceDomains.append(domain);
}

QStringList TGetText::ResourceDomains() const
{
  QMutexLocker lock(&FLock);
  return FResourceDomains;
}

// The cache owns the result, so the pointer may be used only while the lock is held: a change of
// language or folder can destroy the catalogue afterwards.
const TMoCatalog* TGetText::Catalogue(const QString& domain)
{
  auto it = FCatalogues.find(domain);
  if (it != FCatalogues.end())
    return it.value().get();
  std::shared_ptr<TMoCatalog> found;
  if (!FLanguage.isEmpty() && !FLocaleDir.isEmpty()) {
    QStringList langs{FLanguage};
    if (FLanguage.contains(u'_'))
      langs.append(FLanguage.section(u'_', 0, 0));
    for (const QString& lang : langs) {
      auto cat = std::make_shared<TMoCatalog>();
      const QString path = FLocaleDir + u'/' + lang + QStringLiteral("/LC_MESSAGES/") + domain + QStringLiteral(".mo");
      // The first usable file wins and the two are not merged: a text missing from "de_AT" is not
      // looked for in "de". A "de_AT" file that fails to load does lead on to "de".
      if (QFile::exists(path) && cat->Load(path)) {
        found = cat;
        break;
      }
    }
  }
  // A null pointer is stored as well, which spares the disk at each later lookup in that domain.
  return FCatalogues.insert(domain, found).value().get();
}

QString TGetText::LookupLocked(const QString& domain, const QByteArray& msgid)
{
  if (const TMoCatalog* cat = Catalogue(domain))
    return cat->Lookup(msgid);
  return QString();
}

QString TGetText::DGetText(const QString& domain, const char* msgid)
{
  const QByteArray id(msgid);
  QMutexLocker lock(&FLock);
  const QString text = LookupLocked(domain, id);
  return text.isNull() ? QString::fromUtf8(id) : text;
}

QString TGetText::Translate(const char* domain, const char* msgid)
{
  const QByteArray id(msgid);
  // Answered before any catalogue is touched.
  if (id.isEmpty())
    return QString();
  const QString dom = QString::fromLatin1(domain);
  QMutexLocker lock(&FLock);
  QString text = LookupLocked(dom, id);
  // Only a miss in "default" goes on to the registered domains; the first that has the text ends
  // the search.
  if (text.isNull() && dom == QLatin1String("default")) {
    for (const QString& d : FResourceDomains) {
      text = LookupLocked(d, id);
      if (!text.isNull())
        break;
    }
  }
  return text.isNull() ? QString::fromUtf8(id) : text;
}

bool TGetText::HasCatalogue(const QString& domain)
{
  QMutexLocker lock(&FLock);
  // May load the catalogue, which a later lookup then finds in the cache.
  return Catalogue(domain) != nullptr;
}

TGetText& GetTextInstance()
{
  // Built at the first call, which C++ makes safe between threads. Until SetLocaleDir names a
  // folder, lookups give back the msgid.
  static TGetText instance;
  return instance;
}
