#pragma once
// What the editor's dialogs share: the kit's set-up (translation in the
// "dialogs" domain, scaled glyphs, kept inside the work area) and the OK and
// Cancel buttons at the bottom. GUI thread only.

#include <QString>
#include <Qt>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;
class TRangeEdit;

inline constexpr Qt::WindowFlags EditorDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint;

// Also F11: the hint of the focused control.
void SetupEditorDialog(QDialog* dialog);
// F1 opens this page of the help ("tn-log.html", "tn-options.html#ext").
void SetDialogHelpTopic(QDialog* dialog, const QString& topic);
// OK (the default button, accepts) and Cancel (rejects) in a right-aligned row.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);
// A number field of the kit with up-down buttons; the value read back is
// kept inside the range whatever was typed.
TRangeEdit* RangeField(QWidget* parent, int minValue, int maxValue, int value);
int RangeValue(TRangeEdit* edit);
// The field with its up-down buttons beside it, as one widget for a layout.
QWidget* WithUpDown(TRangeEdit* edit);

// The program settings file in which the editor's dialogs keep their
// histories (the task editor sets it once at start; empty: none kept).
void SetEditorDialogsIni(const QString& iniName);
const QString& EditorDialogsIni();
