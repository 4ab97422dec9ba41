#pragma once
// Translating the texts of a form, and translating them again when the
// language changes.
//
// TranslateComponent looks every text property of the form and of the
// objects below it (window titles, captions, labels, hints, placeholder
// texts, tab texts) up in a text domain, then in "default" (FormText),
// remembering the original text. From
// then on the form follows QEvent::LanguageChange (which ChangeLanguage
// sends): RetranslateComponent looks the remembered originals up again. A
// text that the program has set itself since then is left alone. Objects
// whose property "tn_notranslate" is true are skipped with everything below
// them. GUI thread only.

class QObject;

void TranslateComponent(QObject* root, const char* domain = "default");
void RetranslateComponent(QObject* root);
