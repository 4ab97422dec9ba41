#pragma once
// Placement, scaling and text measuring for the windows of the suite, and
// the end actions of the computer.
//
// The arithmetic (fitting a rectangle into a work area, the scale rule, the
// bitmap threshold, filter indexes) is in plain functions over rectangles and
// numbers; the window forms below apply it to widgets and screens.
//
// Scale rule: forms are designed for 96 pixels per inch; a value v becomes
// MulDiv(v, ppi, 96) on a monitor of ppi. Qt already draws device-independent
// pixels at the screen's device pixel ratio, so ppi is the screen's logical
// DPI: 96 unless the desktop sets a larger font DPI.
//
// GUI thread only.

#include "foundation/MessageBoxes.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class QAbstractButton;
class QLabel;
class QScreen;
class QWidget;
class TImageList;

// ------------------------------------------------------------ arithmetic

// Moves a rectangle of width × height at (left, top) into workArea with
// margins of 20 (30 at the bottom) design pixels scaled to ppi.
void FitRectToWorkArea(int& left, int& top, int width, int height, const QRect& workArea, int ppi);
// The index of the rectangle nearest to p (0 when p lies in the first or the
// list is empty).
int NearestRect(const QPoint& p, const QVector<QRect>& rects);
// Bitmaps are drawn anew only from 120 % of the old scale on.
bool NeedsBitmapRescale(int OldPPI, int NewPPI);
// 1-based index of the first "description|mask" pair whose mask holds Ext
// (without regard to case); the number of pairs when none does.
int GetFilterIndex(const QString& Filter, const QString& Ext);
// 1 + the number of line breaks (CR LF or LF).
int CountLines(const QString& Text);

// ----------------------------------------------------------- placement

// The window that dialogs centre on; the active window when none was set.
void SetMainForm(QWidget* form);
QWidget* MainForm();
// The pixels per inch of a screen (96 when there is none).
int ScreenPpi(const QScreen* screen);
QScreen* ScreenOf(const QWidget* widget);
QScreen* ScreenNearest(const QPoint& p);
// The screen a dialog with the given default monitor appears on.
QScreen* MonitorScreen(TDefaultMonitor monitor);

void FitToWorkArea(int& Left, int& Top, int Width, int Height);
void FitFormToWorkArea(QWidget* Form);
// ScreenCenter, MainFormCenter or a top-left corner; a negative X or Y
// keeps the form's own; Above puts the form above the point.
void SetFormPosition(QWidget* Form, const QPoint& Pos, bool Above, TDefaultMonitor Monitor = TDefaultMonitor::dmActiveForm);

// Screen points at the corners of a control, plus an offset.
QPoint GetTopLeftPosOffset(const QWidget* Control, const QPoint& Offset);
QPoint GetTopLeftPos(const QWidget* Control);
QPoint GetBottomLeftPosOffset(const QWidget* Control, const QPoint& Offset);
QPoint GetBottomLeftPos(const QWidget* Control);
QPoint GetBottomLeftPosXY(const QWidget* Control, int DX, int DY);
QPoint GetTopRightPosOffset(const QWidget* Control, const QPoint& Offset);
QPoint GetTopRightPos(const QWidget* Control);
QPoint GetTopRightPosXY(const QWidget* Control, int DX, int DY);
QPoint GetBottomRightPosOffset(const QWidget* Control, const QPoint& Offset);
QPoint GetBottomRightPos(const QWidget* Control);
QPoint GetCursorPoint();
QPoint GetCursorPointOffset(const QPoint& Offset);

// ------------------------------------------------------------- scaling

int ScaleByMonitorDpi(int Value, const QScreen* Monitor);
int ScaleForForm(int Value, const QWidget* Form);
QPoint ScalePointForForm(int X, int Y, const QWidget* Form);
QPoint ScalePointForForm(const QPoint& P, const QWidget* Form);
// "/noscale": forms leave their glyphs at the design size.
void SetScalingSwitchedOff(bool off);
bool ScalingSwitchedOff();
// The icon of a button, scaled from OldPPI to NewPPI (from 120 % on).
void ScaleButtonGlyph(QWidget* Control, int OldPPI, int NewPPI);
// ScaleButtonGlyph on every button below Control.
void ScaleGlyphs(QWidget* Control, int OldPPI, int NewPPI);
// The picture of an image label stretched to the label's size (from 120 % on).
void ScaleImage(QLabel* Image, int OldPPI, int NewPPI);
// The list rebuilt at its size scaled from OldPPI to NewPPI, each picture
// stretched (from 120 % on).
void ScaleImageList(TImageList* ImageList, int OldPPI, int NewPPI);
// The item heights of the owner-drawn combo boxes below Control (those whose
// delegate is a TOwnerDrawDelegate) scaled from OldPPI to NewPPI; at any
// change of resolution, small ones too.
void ScaleComboItemHeights(QWidget* Control, int OldPPI, int NewPPI);

// --------------------------------------------------------------- texts

int GetTextWidth(const QString& Text, const QFont& Font);
int GetMaxLineWidth(const QString& Text, const QFont& Font);
int GetMaxItemWidth(const QStringList& Strings, const QFont& Font);
// Width of the widest line, and the lines times the line height.
QSize GetMultiLineTextSize(const QString& Text, const QFont& Font);
// Text cut at its end with "..." so that it fits MaxWidth.
QString ShortenText(const QString& Text, const QFont& Font, int MaxWidth);
// A path made to fit MaxWidth by putting "..." in place of its leading
// folders, one after the other ("/home/.../docs/a.txt", then ".../a.txt",
// then the bare name, which is never cut).
QString MinimizeName(const QString& FileName, const QFont& Font, int MaxWidth);

// ---------------------------------------------------------------- misc

// Static texts and read-only edits take part in tabbing only with TabStop.
void SetReadOnlyTabStops(QWidget* Control, bool TabStop);
void SetClientSizeToControl(QWidget* Form, const QWidget* Control, int Margin);
void SetClientWidthToControl(QWidget* Form, const QWidget* Control, int Margin);
// Sets a tool button down and runs its click.
void PressSpeedButton(QAbstractButton* Button);

// One code page for a choice list: "name - (number)".
struct TCodePageEntry {
  QString Text;
  int CodePage = 0;
};
// The code pages this system converts, sorted by name; FirstEntry, when
// given, comes first with the number 0.
bool GetCodePageList(QVector<TCodePageEntry>& List, const QString& FirstEntry);
// The converter name of a code page of that list; empty when unknown.
QString CodePageCodecName(int CodePage);

// ------------------------------------------------------------- end actions

// The flags of ExitWindowsPrompted.
inline constexpr unsigned EWX_LOGOFF = 0x0;
inline constexpr unsigned EWX_SHUTDOWN = 0x1;
inline constexpr unsigned EWX_REBOOT = 0x2;
inline constexpr unsigned EWX_FORCE = 0x4;
inline constexpr unsigned EWX_POWEROFF = 0x8;

// Linux has no shutdown privilege to enable: the login manager decides.
bool EnableShutdownPrivilege();
// Asks Prompt (when given) with Yes and No, then logs off, shuts down or
// restarts through the login manager. True when the request was accepted.
bool ExitWindowsPrompted(const QString& Prompt, unsigned Flags, unsigned Reason);
bool ShutdownSystemPrompted(const QString& Prompt, bool Reboot, unsigned Reason);
// Suspends or hibernates the computer (SuspendSystem); true only when the
// request was accepted.
bool SuspendComputer(bool Hibernate);
