#pragma once
// Our own reader of GNU gettext catalogues, so that a program can switch its
// language while it runs.
//
// TMoCatalog holds one compiled catalogue (".mo"). Loading checks every
// table entry against the size of the data before it is used; a catalogue
// that is malformed, or that does not declare UTF-8 (or plain ASCII) as its
// charset, is refused as a whole, which leaves its texts untranslated.
//
// TGetText keeps the catalogues of the text domains for the language in use.
// A domain's catalogue is "<locale folder>/<language>/LC_MESSAGES/<domain>.mo",
// loaded on first use; for a language such as "de_AT" the folder "de_AT" is
// tried first, then "de". Texts looked up in the domain "default" fall back
// to the domains registered for resource strings, in the order of
// registration. Any thread may call it; the language changes under a lock.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

class TMoCatalog {
public:
  // False, with a reason in error, when the file cannot be read or is not a
  // usable catalogue; the catalogue is empty then.
  bool Load(const QString& path, QString* error = nullptr);
  bool LoadFromBytes(const QByteArray& data, QString* error = nullptr);

  // The translation of msgid; a null QString when the catalogue has none.
  // A plural entry is found by its singular text and gives its first form.
  QString Lookup(const QByteArray& msgid) const;
  int Count() const { return static_cast<int>(FTexts.size()); }
  // The charset the header declares, as written there ("UTF-8").
  const QString& Charset() const { return FCharset; }

private:
  QHash<QByteArray, QString> FTexts;
  QString FCharset;
};

class TGetText {
public:
  TGetText() = default;
  TGetText(const TGetText&) = delete;
  TGetText& operator=(const TGetText&) = delete;

  // The folder that holds "<language>/LC_MESSAGES/"; drops loaded catalogues.
  void SetLocaleDir(const QString& dir);
  QString LocaleDir() const;

  // Switches the language; an empty code takes it from the environment
  // (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; "en" when none names one). A code
  // that is not of the form "ll" or "ll_CC" selects no catalogue at all.
  void UseLanguage(const QString& code);
  // The language in effect, as "de" or "de_DE".
  QString CurrentLanguage() const;

  // Adds a domain to the resource-string chain (once).
  void AddDomainForResourceString(const QString& domain);
  QStringList ResourceDomains() const;

  // msgid in one domain only; msgid itself when there is no translation.
  QString DGetText(const QString& domain, const char* msgid);
  // "default" with the resource-string chain; any other domain alone.
  QString Translate(const char* domain, const char* msgid);
  // Whether the domain has a catalogue for the language in effect.
  bool HasCatalogue(const QString& domain);

private:
  const TMoCatalog* Catalogue(const QString& domain);  // lock held
  QString LookupLocked(const QString& domain, const QByteArray& msgid);

  mutable QMutex FLock;
  QString FLocaleDir;
  QString FLanguage = QStringLiteral("en");
  QStringList FResourceDomains;
  // nullptr marks a catalogue that is missing or unusable, so it is not
  // looked for again until the language or the folder changes.
  QHash<QString, std::shared_ptr<TMoCatalog>> FCatalogues;
};

// The instance that the programs' text lookup uses.
TGetText& GetTextInstance();

// The language part of a locale name from the environment ("de_DE.UTF-8@euro"
// gives "de_DE"); empty for "C", "POSIX" and names of another form.
QString LanguageFromLocaleName(const QString& name);
// The language the environment asks messages in: the language part of the
// first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty
// (of LANGUAGE's ':' list, its first entry). Empty when none is set, or when
// the one that counts names no language ("C", "POSIX").
QString EnvironmentLanguage();
