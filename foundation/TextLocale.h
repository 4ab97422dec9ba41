#pragma once
// The locale of the chosen language: how numbers, sizes and dates are shown
// to the user. Files the suite reads back keep their own fixed forms.
//
// InitTranslation sets it (and, before the program's threads start, the
// widgets' default QLocale) from the start language; ChangeLanguage sets it
// anew at once, while the widgets' default stays the start's until the next
// start (no other thread may see that one change).

#include <QString>

class QLocale;

// Any thread.
QLocale TextLocale();
void SetTextLocale(const QLocale& locale);
// TextLocale() is the default QLocale again (as before any language was chosen).
void UseDefaultTextLocale();

// The locale that numbers, sizes and dates follow in a language code: the
// system's own where it speaks that language (or none, as "C" does, and the
// code is English), else the language's usual one; the system's for "".
QLocale LocaleOfLanguage(const QString& code);
