#pragma once
// Window helpers of the suite's programs: a window's place kept across
// monitors and DPI changes, hints, scaling, style-dependent values, the
// file types of file dialogs and a wait that keeps the windows working.
// GUI thread only.

#include "ui/StyleUtils.h"
#include "ui/ViewEnums.h"

#include <QPoint>
#include <QRect>
#include <QString>

class QFileDialog;
class QWidget;

// The left and top of a stored place fitted into a work area, 50 pixels
// inside; a stored size too large for the area is reduced (pos.w, pos.h).
QPoint FitStoredPosition(TFormPos& pos, bool multiMonitor, const QRect& workArea);

// The form's left and top and its client size into pos, when it is visible.
void StoreFormPosition(TFormPos& pos, const QWidget* form);
// Places the form inside the work area of its monitor (the nearest one on
// a desktop of several); restores the stored size when it was stored at the
// monitor's DPI, else takes the form's size into pos.
void RestoreFormPosition(TFormPos& pos, QWidget* form);

// Switches the hints (tool tips) of every control below control.
void SetShowHints(QWidget* control, bool show);
int ScaleForMonitor(int value, const QWidget* form);

template <typename T>
T StyledValue(const T& normal, const T& styled)
{
  return IsStyled() ? styled : normal;
}

// Fills the file types of a file dialog from "name|mask|name|mask..."
// (masks separated by ";").
void SetDialogFileTypes(QFileDialog* fileTypes, const QString& filter);

// A backup task file (".buj", or any file) chosen in a file dialog, to open
// an existing one or to save; dir is the folder to start in, or a file to
// preset. Empty when cancelled or when no windows are in use.
QString ChooseBackupTaskFile(QWidget* parent, const QString& title, const QString& dir, bool save);
// The same for the task files of another kind: typeText names them
// ("Restore tasks|*.%s"), ext is their extension.
QString ChooseTaskFileOfType(QWidget* parent, const QString& title, const QString& dir, bool save,
                             const QString& typeText, const QString& ext);
