#pragma once
// The language of a program's texts: chosen at start from the command line
// ("/lang:"), the shared configuration file (section "Language", key
// "LangID") or the desktop's language, remembered in that file, and switched
// while the program runs.
//
// Catalogues come from "<data folder>/locale/<ll>/LC_MESSAGES/<domain>.mo"
// (platform/GetText.h). The domains: "default" (the program's own texts,
// which fall back to the domains registered for resource strings), "dialogs"
// (the shared dialogs), "languages" (names of languages), "RTL" (standard
// button captions and titles) and "Units" (the shared units).
//
// A language code is two lower-case letters; a code of another form, from
// the command line or a file, counts as none, so it falls back to the
// desktop's language. ChangeLanguage posts QEvent::LanguageChange to the
// application, on which the windows of the suite translate themselves anew.
// GUI thread only.

#include <QString>
#include <QStringList>
#include <QVector>

#include "foundation/InitProg.h"
#include "foundation/Translation.h"

using TLangCodeString = QString;

inline constexpr const char* RtlDomain = "RTL";
inline constexpr const char* DialogsDomain = "dialogs";
inline constexpr const char* UnitsDomain = "Units";
inline constexpr const char* LanguagesDomain = "languages";

// Standard captions and titles ("&Yes", "Cancel", "Warning", ...).
inline QString RtlText(const char* msgid) { return DomainText(RtlDomain, msgid); }
// A text of a form or a shared dialog: its own domain first, then
// "default", which holds the texts the forms share with the program.
QString FormText(const char* domain, const char* msgid);
// Texts of the shared dialogs.
inline QString DialogText(const char* msgid) { return FormText(DialogsDomain, msgid); }

// Two letters a-z.
bool IsValidLangCode(const QString& code);

// The code in effect.
TLangCodeString CurrentLangCode();

// s with every %NAME% replaced by the environment variable NAME (empty when
// unset), names without regard to case; a "%" without a closing one ends
// the expansion.
QString ExpandEnvInPath(const QString& s);

// Primary language of a Windows language identifier (its low 10 bits) as a
// code; "en" for the unknown ones.
TLangCodeString LangIdToCode(int langId);
// The desktop's language: LANGUAGE, LC_ALL, LC_MESSAGES, LANG, else the
// system locale; "en" when none names a language.
TLangCodeString GetUILanguageCode();

// Reads "/lang:", "/ini:" and "/portable" from args, moves CfgFileName()
// accordingly and, without "/lang:", reads "LangID" from that file.
TLangCodeString ReadLanguageOptions(const QStringList& args);
// ReadLanguageOptions, else the desktop's language; sets CurrentLangCode.
TLangCodeString ChooseStartLanguage(const QStringList& args);

// Called once at start: cfgFolder (relative: below the application-data
// folder) and cfgName (empty: the program's name + ".cfg") give
// CfgFileName(); domains are registered for resource strings; the start
// language is chosen and every text lookup (`_()`) goes through the
// catalogues from then on.
void InitTranslation(const QString& cfgFolder, const QString& cfgName, const QStringList& domains,
                     const QStringList& args = ProgramArguments());

// Writes CurrentLangCode to the configuration file, unless the language came
// from the command line. A failure is logged, never raised.
void SaveLanguageSetting();

// Switches the language now (empty: the desktop's); returns the code in
// effect. The windows retranslate themselves on the LanguageChange event.
TLangCodeString ChangeLanguage(const TLangCodeString& langCode);

// The language list file "Language.cfg": "ll=Name" lines, "#" comments.
struct TLanguageEntry {
  TLangCodeString Code;
  QString Name;
};
inline const QString LanguageListName = QStringLiteral("Language.cfg");
QVector<TLanguageEntry> ParseLanguageList(const QString& text);

// The code packed as a 16-bit value, the first letter in the low byte; 0 for none.
quint16 LangCodeToInt(const TLangCodeString& code);
TLangCodeString IntToLangCode(quint16 value);
