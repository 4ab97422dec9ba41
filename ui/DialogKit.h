#pragma once
// The behaviour the kit's dialogs share: translating the form, scaling its
// glyphs from 96 pixels per inch unless "/noscale", tab stops of static
// texts for screen readers, and the rule that a dialog is never shown where
// no windows are in use (unattended runs, see WindowMessagesInUse): there it
// answers Cancel at once, and the log names the dialog, never its fields.
// GUI thread only.

#include <QtGlobal>

#include <initializer_list>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QKeyEvent;
class QLabel;
class QString;
class QWidget;

enum TKitDialogFlag : unsigned {
  kdTranslate = 1,       // in the domain given
  kdScaleGlyphs = 2,     // unless the program runs with "/noscale"
  kdAlwaysScale = 4,     // also with "/noscale"
  kdReaderTabStops = 8,  // static texts in the tab order while a screen reader runs
  kdFitWorkArea = 16,    // kept inside the work area of its monitor whenever shown
};

void SetupKitDialog(QWidget* form, unsigned flags, const char* domain);
// False (and a log line) when no windows are in use: the dialog must answer
// without being shown.
bool KitDialogMayShow(const QString& title);
// F11 without modifiers: the hint of the focused control in a notice that
// closes by itself; with textHintFirst an edit's text hint (placeholder)
// comes before its hint. True when the key was F11.
bool HandleKitHintKey(QWidget* form, const QKeyEvent* event, bool textHintFirst);
// A label in the bold face of the kit's field names.
QLabel* KitBoldLabel(const QString& text, QWidget* parent);
// The small button beside a field ("...", "+"), named for the form's tests.
QToolButton* KitSmallButton(const QString& text, const QString& hint, const char* name);
// The entries of a history combo written to the ini section (erased first)
// when both names are set; a failure is logged, never raised, as this runs
// while a dialog goes.
void SaveKitComboHistory(const QString& iniName, const QString& section, QComboBox* combo);
// A row of buttons at the right edge; none but defaultButton answers Enter.
QHBoxLayout* KitButtonRow(std::initializer_list<QPushButton*> buttons, QPushButton* defaultButton);
