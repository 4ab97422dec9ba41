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

#include "foundation/MsgTypes.h"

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
// The top-left corner for a rectangle of size at topLeft that keeps it
// inside workArea: one that reaches beyond the right or bottom edge is
// moved back margin pixels inside; one that then lies at or beyond the left
// or top edge is placed margin pixels inside it.
QPoint KeepInsideWorkArea(const QPoint& topLeft, const QSize& size, const QRect& workArea, int margin);
// The index of the rectangle nearest to p (0 when p lies in the first or the
// list is empty).
int NearestRect(const QPoint& p, const QVector<QRect>& rects);
// Bitmaps are drawn anew only from 120 % of the old scale on.
bool NeedsBitmapRescale(int oldPPI, int newPPI);
// 1-based index of the first "description|mask" pair whose mask holds ext
// (without regard to case); the number of pairs when none does.
int GetFilterIndex(const QString& filter, const QString& ext);
// 1 + the number of line breaks (CR LF or LF).
int CountLines(const QString& text);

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

void FitToWorkArea(int& left, int& top, int width, int height);
void FitFormToWorkArea(QWidget* form);
// A dialog about to show, centred on the window it belongs to (its parent,
// else the active window, else the main form) and kept inside the work area;
// false when none of them is shown.
bool CentreOnOwner(QWidget* form);
// The window a message box belongs to: the open modal dialog, else the
// active window, else the main form.
QWidget* MessageOwner();
// ScreenCenter, MainFormCenter (centred on its owner as above) or a top-left corner; a negative X or Y
// keeps the form's own; above puts the form above the point.
void SetFormPosition(QWidget* form, const QPoint& pos, bool above, TDefaultMonitor monitor = TDefaultMonitor::dmActiveForm);

// Screen points at the corners of a control, plus an offset.
QPoint GetTopLeftPosOffset(const QWidget* control, const QPoint& offset);
QPoint GetTopLeftPos(const QWidget* control);
QPoint GetBottomLeftPosOffset(const QWidget* control, const QPoint& offset);
QPoint GetBottomLeftPos(const QWidget* control);
QPoint GetBottomLeftPosXY(const QWidget* control, int dx, int dy);
QPoint GetTopRightPosOffset(const QWidget* control, const QPoint& offset);
QPoint GetTopRightPos(const QWidget* control);
QPoint GetTopRightPosXY(const QWidget* control, int dx, int dy);
QPoint GetBottomRightPosOffset(const QWidget* control, const QPoint& offset);
QPoint GetBottomRightPos(const QWidget* control);
QPoint GetCursorPoint();
QPoint GetCursorPointOffset(const QPoint& offset);

// ------------------------------------------------------------- scaling

int ScaleByMonitorDpi(int value, const QScreen* monitor);
int ScaleForForm(int value, const QWidget* form);
QPoint ScalePointForForm(int x, int y, const QWidget* form);
QPoint ScalePointForForm(const QPoint& p, const QWidget* form);
// "/noscale": forms leave their glyphs at the design size.
void SetScalingSwitchedOff(bool off);
bool ScalingSwitchedOff();
// The icon of a button, scaled from oldPPI to newPPI (from 120 % on).
void ScaleButtonGlyph(QWidget* control, int oldPPI, int newPPI);
// ScaleButtonGlyph on every button below control.
void ScaleGlyphs(QWidget* control, int oldPPI, int newPPI);
// The picture of an image label stretched to the label's size (from 120 % on).
void ScaleImage(QLabel* image, int oldPPI, int newPPI);
// The list rebuilt at its size scaled from oldPPI to newPPI, each picture
// stretched (from 120 % on).
void ScaleImageList(TImageList* imageList, int oldPPI, int newPPI);
// The item heights of the owner-drawn combo boxes below control (those whose
// delegate is a TOwnerDrawDelegate) scaled from oldPPI to newPPI; at any
// change of resolution, small ones too.
void ScaleComboItemHeights(QWidget* control, int oldPPI, int newPPI);

// --------------------------------------------------------------- texts

int GetTextWidth(const QString& text, const QFont& font);
int GetMaxLineWidth(const QString& text, const QFont& font);
int GetMaxItemWidth(const QStringList& strings, const QFont& font);
// Width of the widest line, and the lines times the line height.
QSize GetMultiLineTextSize(const QString& text, const QFont& font);
// text cut at its end with "..." so that it fits maxWidth.
QString ShortenText(const QString& text, const QFont& font, int maxWidth);
// A path made to fit maxWidth by putting "..." in place of its leading
// folders, one after the other ("/home/.../docs/a.txt", then ".../a.txt",
// then the bare name, which is never cut).
QString MinimizeName(const QString& fileName, const QFont& font, int maxWidth);

// ---------------------------------------------------------------- misc

// Static texts and read-only edits take part in tabbing only with tabStop.
void SetReadOnlyTabStops(QWidget* control, bool tabStop);
void SetClientSizeToControl(QWidget* form, const QWidget* control, int margin);
void SetClientWidthToControl(QWidget* form, const QWidget* control, int margin);
// Sets a tool button down and runs its click.
void PressSpeedButton(QAbstractButton* button);

// One code page for a choice list: "name - (number)".
struct TCodePageEntry {
  QString Text;
  int CodePage = 0;
};
// The code pages this system converts, sorted by name; firstEntry, when
// given, comes first with the number 0.
bool GetCodePageList(QVector<TCodePageEntry>& list, const QString& firstEntry);
// The converter name of a code page of that list; empty when unknown.
QString CodePageCodecName(int codePage);

// ------------------------------------------------------------- end actions

// The flags of EndSessionPrompted.
inline constexpr unsigned EndLogoff = 0x0;
inline constexpr unsigned EndShutdown = 0x1;
inline constexpr unsigned EndReboot = 0x2;
inline constexpr unsigned EndForce = 0x4;
inline constexpr unsigned EndPowerOff = 0x8;

// Asks prompt (when given) with Yes and No, then logs off, shuts down or
// restarts through the login manager, which decides who may. True when the request was accepted.
bool EndSessionPrompted(const QString& prompt, unsigned flags, unsigned reason);
bool ShutdownSystemPrompted(const QString& prompt, bool reboot, unsigned reason);
// Suspends or hibernates the computer (SuspendSystem); true only when the
// request was accepted.
bool SuspendComputer(bool hibernate);
