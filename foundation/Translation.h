#pragma once
// Every visible text goes through here. `_("...")` looks a text up in the
// domain "default", `DomainText("domain", "...")` in another one. Until a
// catalogue is installed (the translation layer does that at start and when
// the language changes) the text comes back as it is written.

#include <QString>

// Looks msgid up in the catalogue of the domain; msgid (UTF-8) when there is none.
using TTranslateFunc = QString (*)(const char* domain, const char* msgid);

// Installs the lookup of the translation layer; nullptr restores the identity.
void SetTranslateFunc(TTranslateFunc func);
QString TranslateText(const char* domain, const char* msgid);

inline QString DomainText(const char* domain, const char* msgid)
{
  return TranslateText(domain, msgid);
}

inline QString _(const char* msgid)
{
  return TranslateText("default", msgid);
}

// Marks a text for extraction without translating it here (tables of texts
// that are translated where they are shown).
#define N_(text) text

// Marks a standard caption or title of the domain "RTL" ("&Yes", "Cancel",
// "Warning", ...) that is translated where it is shown.
#define N_RTL(text) text
