#pragma once
// Window helpers of the suite's programs: a window's place kept across
// monitors and DPI changes, hints, scaling, style-dependent values, the
// file types of file dialogs and a wait that keeps the windows working.
// GUI thread only.

#include "foundation/BuConsts.h"
#include "ui/StyleUtils.h"

#include <QPoint>
#include <QRect>
#include <QString>

class QFileDialog;
class QWidget;

// The left and top of a stored place fitted into a work area, 50 pixels
// inside; a stored size too large for the area is reduced (Pos.w, Pos.h).
QPoint FitStoredPosition(TFormPos& Pos, bool MultiMonitor, const QRect& WorkArea);

// The form's left and top and its client size into Pos, when it is visible.
void StoreFormPosition(TFormPos& Pos, const QWidget* Form);
// Places the form inside the work area of its monitor (the nearest one on
// a desktop of several); restores the stored size when it was stored at the
// monitor's DPI, else takes the form's size into Pos.
void RestoreFormPosition(TFormPos& Pos, QWidget* Form);

// Switches the hints (tool tips) of every control below Control.
void SetShowHints(QWidget* Control, bool Show);
int ScaleForMonitor(int Value, const QWidget* Form);

template <typename T>
T StyledValue(const T& Normal, const T& Styled)
{
  return IsStyled() ? Styled : Normal;
}

// Fills the file types of a file dialog from "name|mask|name|mask..."
// (masks separated by ";").
void SetDialogFileTypes(QFileDialog* FileTypes, const QString& Filter);

// Seconds × 10 rounds of a 100 ms sleep and the pending window events.
void WaitSeconds(int Seconds);
