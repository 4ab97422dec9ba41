/*
 * Places windows inside the work area of a screen, scales sizes and bitmaps between resolutions,
 * measures and shortens text, and passes end-of-session requests to the login manager. Placement
 * flows one way: a position picks the nearest screen, that screen supplies the work area and the
 * pixels per inch, and plain rectangle arithmetic corrects the corner before the widget is moved.
 * Bitmap scaling shares one threshold test, while combo box rows follow any change of resolution.
 * The remembered main form is shared state, used as the fallback owner and screen for dialogs. The
 * prompted end actions send their request only after confirmation.
 */
#include "ui/WindowUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/SystemUtils.h"
#include "platform/LoginSessions.h"
#include "ui/ImageList.h"
#include "ui/OwnerDrawDelegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStringDecoder>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

// A QPointer turns null when the widget is destroyed, so a closed main form leaves no dangling
// pointer and the fallbacks take over.
QPointer<QWidget> gMainForm;
const char* const NoScaleProperty = "tn_noscale";

// Design pixels to screen pixels: 20 at 144 ppi becomes 30, and at 96 ppi values stay as they are.
int Scale(int v, int ppi)
{
  return MulDiv(v, ppi, 96);
}

}  // namespace

// ------------------------------------------------------------ arithmetic

void FitRectToWorkArea(int& left, int& top, int width, int height, const QRect& wa, int ppi)
{
  // Edges are computed as x + width because QRect::right() and bottom() lie one pixel further in.
  // These are the first coordinates outside the area.
  const int right = wa.x() + wa.width();
  const int bottom = wa.y() + wa.height();
  // Example at 96 ppi: an area from 0 to 1920 and a window 400 wide at 1700 would end at 2100, so
  // left becomes 1500 and a gap of 20 remains.
  if (left + width > right)
    left = right - width - Scale(20, ppi);
  // Tested after the right edge so that the left edge wins: a window wider than the area is pushed
  // past the left by the step above and then brought back to the left margin.
  if (left < wa.x())
    left = wa.x() + Scale(20, ppi);
  if (top + height > bottom)
    top = bottom - height - Scale(30, ppi);
  // The same order vertically: a window that is too tall keeps its top in view and runs out at the
  // bottom.
  if (top < wa.y())
    top = wa.y() + Scale(20, ppi);
}

// Like FitRectToWorkArea, but with one margin for all sides, taken in final pixels without
// scaling. The left and top tests include equality, so a window lying exactly on those edges is
// moved in by the margin too.
QPoint KeepInsideWorkArea(const QPoint& topLeft, const QSize& size, const QRect& wa, int margin)
{
  const int right = wa.x() + wa.width();
  const int bottom = wa.y() + wa.height();
  int left = topLeft.x();
  int top = topLeft.y();
  if (left + size.width() > right)
    left = right - size.width() - margin;
  if (left <= wa.x())
    left = wa.x() + margin;
  if (top + size.height() > bottom)
    top = bottom - size.height() - margin;
  if (top <= wa.y())
    top = wa.y() + margin;
  return QPoint(left, top);
}

// Compares squared distances, which order the same as real ones and need no root. A point inside a
// rectangle has distance 0; for a rectangle spanning x 0 to 1919, the point x = 2000 at a height
// within it gives dx = 81 and d = 6561. The result for an empty list is 0 as well, so callers must
// check for emptiness before indexing.
int NearestRect(const QPoint& p, const QVector<QRect>& rects)
{
  int best = 0;
  qint64 bestDist = std::numeric_limits<qint64>::max();
  for (int i = 0; i < rects.size(); ++i) {
    const QRect& r = rects[i];
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    const qint64 d = dx * dx + dy * dy;
    // Strictly less, so of equally near or overlapping rectangles the first one stays.
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

// From 96 to 120 the ratio is 125, so bitmaps are redrawn; from 96 to 108 it is about 113 and they
// are not. A lower new resolution never qualifies. The test for a positive old value comes first
// because it is the divisor.
bool NeedsBitmapRescale(int oldPPI, int newPPI)
{
  return oldPPI > 0 && MulDiv(100, newPPI, oldPPI) >= 120;
}

int GetFilterIndex(const QString& filter, const QString& ext)
{
  const QStringList parts = filter.split(u'|');
  int pairs = 0;
  // Steps over whole pairs, so a trailing description without a mask is not counted. For
  // "Text|*.txt|All|*.*", ".txt" gives 1 and ".doc" falls through to 2. An empty filter has no
  // pair and gives 0.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    ++pairs;
    if (parts[i + 1].contains(ext, Qt::CaseInsensitive))
      return pairs;
  }
  return pairs;
}

int CountLines(const QString& text)
{
  // Counting LF alone covers CR LF too. Empty text is one line, and a break at the end adds an
  // empty last line.
  return 1 + static_cast<int>(text.count(u'\n'));
}

// ----------------------------------------------------------- placement

void SetMainForm(QWidget* form)
{
  gMainForm = form;
}

QWidget* MainForm()
{
  return gMainForm ? gMainForm.data() : QApplication::activeWindow();
}

int ScreenPpi(const QScreen* screen)
{
  return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

// Can still return null when there is no screen at all; ScreenPpi accepts that and answers 96.
QScreen* ScreenOf(const QWidget* widget)
{
  if (widget && widget->screen())
    return widget->screen();
  return QGuiApplication::primaryScreen();
}

QScreen* ScreenNearest(const QPoint& p)
{
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty())
    return nullptr;
  QVector<QRect> rects;
  for (const QScreen* s : screens)
    rects.append(s->geometry());
  return screens[NearestRect(p, rects)];
}

// Each case that finds no window leaves the switch and ends at the primary screen. The active
// window is preferred for dmActiveForm, with the main form as second choice.
QScreen* MonitorScreen(TDefaultMonitor monitor)
{
  switch (monitor) {
  case TDefaultMonitor::dmMainForm:
    if (gMainForm)
      return ScreenOf(gMainForm);
    break;
  case TDefaultMonitor::dmActiveForm:
    if (QWidget* w = QApplication::activeWindow())
      return ScreenOf(w);
    if (gMainForm)
      return ScreenOf(gMainForm);
    break;
  case TDefaultMonitor::dmDesktop:
  case TDefaultMonitor::dmPrimary:
    break;
  }
  return QGuiApplication::primaryScreen();
}

void FitToWorkArea(int& left, int& top, int width, int height)
{
  // The top-left corner alone decides the screen, even if most of the window lies on another.
  // Without screens the position stays unchanged.
  const QScreen* s = ScreenNearest(QPoint(left, top));
  if (!s)
    return;
  FitRectToWorkArea(left, top, width, height, s->availableGeometry(), ScreenPpi(s));
}

void FitFormToWorkArea(QWidget* form)
{
  // The frame is measured, not the client area, because move() positions a window including its
  // decoration.
  const QRect frame = form->frameGeometry();
  int left = frame.x(), top = frame.y();
  FitToWorkArea(left, top, frame.width(), frame.height());
  form->move(left, top);
}

// An open modal dialog comes first, as a message owned by a window behind it would belong to a
// blocked one. The result can be null.
QWidget* MessageOwner()
{
  if (QWidget* modal = QApplication::activeModalWidget())
    return modal;
  if (QWidget* active = QApplication::activeWindow())
    return active;
  return MainForm();
}

// Tries the parent's window, then the active window, then the main form, and accepts only a
// visible one other than the form itself. False means nothing was moved, so that SetFormPosition
// can centre on a screen instead.
bool CentreOnOwner(QWidget* form)
{
  QWidget* owner = form->parentWidget() ? form->parentWidget()->window() : nullptr;
  if (!owner || !owner->isVisible())
    owner = QApplication::activeWindow();
  if (!owner || owner == form || !owner->isVisible())
    owner = MainForm();
  if (!owner || owner == form || !owner->isVisible())
    return false;
  const QSize size = form->frameGeometry().size();
  const QPoint centre = owner->frameGeometry().center();
  // An owner centred at (960, 540) and a form of 400 × 300 give (760, 390); the fit afterwards
  // matters when the owner sits near a screen edge.
  int left = centre.x() - size.width() / 2, top = centre.y() - size.height() / 2;
  FitToWorkArea(left, top, size.width(), size.height());
  form->move(left, top);
  return true;
}

void SetFormPosition(QWidget* form, const QPoint& pos, bool above, TDefaultMonitor monitor)
{
  // "Centre of the main window" means the window the form belongs to.
  if (pos == MainFormCenter && CentreOnOwner(form))
    return;
  const QSize size = form->frameGeometry().size();
  QRect area;
  if (pos == MainFormCenter || pos == ScreenCenter) {
    if (const QScreen* s = MonitorScreen(monitor))
      area = s->availableGeometry();
  }
  // The area stays invalid for an ordinary point, which then goes on to the corner placement
  // below.
  if (area.isValid()) {
    form->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    return;
  }
  int left = pos.x() < 0 ? form->x() : pos.x();
  int top = pos.y() < 0 ? form->y() : pos.y();
  // Lifts the form by its own height so that its bottom meets the point: y = 500 with a height of
  // 200 gives 300. This precedes the fit, which then corrects a form pushed over the top.
  if (above)
    top -= size.height();
  FitToWorkArea(left, top, size.width(), size.height());
  form->move(left, top);
}

namespace {

// A child's pos() is relative to its parent and has to be mapped through it, whereas a window's
// pos() is already in screen coordinates, even if it has a parent.
QPoint ToScreen(const QWidget* c, const QPoint& local)
{
  const QWidget* parent = c->parentWidget();
  return parent && !c->isWindow() ? parent->mapToGlobal(local) : local;
}

}  // namespace

QPoint GetTopLeftPosOffset(const QWidget* control, const QPoint& offset)
{
  return ToScreen(control, control->pos()) + offset;
}

QPoint GetTopLeftPos(const QWidget* control)
{
  return GetTopLeftPosOffset(control, QPoint());
}

// Adding the full height gives the first row below the control, so a popup opened there touches it
// without covering it. The right-hand variants do the same with the width.
QPoint GetBottomLeftPosOffset(const QWidget* control, const QPoint& offset)
{
  return ToScreen(control, control->pos() + QPoint(0, control->height())) + offset;
}

QPoint GetBottomLeftPos(const QWidget* control)
{
  return GetBottomLeftPosOffset(control, QPoint());
}

QPoint GetBottomLeftPosXY(const QWidget* control, int dx, int dy)
{
  return GetBottomLeftPosOffset(control, QPoint(dx, dy));
}

QPoint GetTopRightPosOffset(const QWidget* control, const QPoint& offset)
{
  return ToScreen(control, control->pos() + QPoint(control->width(), 0)) + offset;
}

QPoint GetTopRightPos(const QWidget* control)
{
  return GetTopRightPosOffset(control, QPoint());
}

QPoint GetTopRightPosXY(const QWidget* control, int dx, int dy)
{
  return GetTopRightPosOffset(control, QPoint(dx, dy));
}

QPoint GetBottomRightPosOffset(const QWidget* control, const QPoint& offset)
{
  return ToScreen(control, control->pos() + QPoint(control->width(), control->height())) + offset;
}

QPoint GetBottomRightPos(const QWidget* control)
{
  return GetBottomRightPosOffset(control, QPoint());
}

QPoint GetCursorPoint()
{
  return QCursor::pos();
}

QPoint GetCursorPointOffset(const QPoint& offset)
{
  return QCursor::pos() + offset;
}

// ------------------------------------------------------------- scaling

int ScaleByMonitorDpi(int value, const QScreen* monitor)
{
  return Scale(value, ScreenPpi(monitor));
}

int ScaleForForm(int value, const QWidget* form)
{
  return ScaleByMonitorDpi(value, ScreenOf(form));
}

QPoint ScalePointForForm(int x, int y, const QWidget* form)
{
  return QPoint(ScaleForForm(x, form), ScaleForForm(y, form));
}

QPoint ScalePointForForm(const QPoint& p, const QWidget* form)
{
  return ScalePointForForm(p.x(), p.y(), form);
}

// Kept as a dynamic property of the application object, so a call made before that object exists
// has no effect. The scaling functions below do not read the switch themselves.
void SetScalingSwitchedOff(bool off)
{
  if (qApp)
    qApp->setProperty(NoScaleProperty, off ? 1 : 0);
}

bool ScalingSwitchedOff()
{
  return qApp && qApp->property(NoScaleProperty).toInt() != 0;
}

void ScaleButtonGlyph(QWidget* control, int oldPPI, int newPPI)
{
  if (!NeedsBitmapRescale(oldPPI, newPPI))
    return;
  auto* button = qobject_cast<QAbstractButton*>(control);
  if (!button || button->icon().isNull())
    return;
  // Scales the current icon size, so each call builds on the last: 16 becomes 24 from 96 to 144,
  // and a second identical call would make it 36.
  const QSize s = button->iconSize();
  button->setIconSize(QSize(MulDiv(s.width(), newPPI, oldPPI), MulDiv(s.height(), newPPI, oldPPI)));
}

void ScaleGlyphs(QWidget* control, int oldPPI, int newPPI)
{
  if (!NeedsBitmapRescale(oldPPI, newPPI))
    return;
  // The search covers all levels below the control but not the control itself.
  for (QAbstractButton* b : control->findChildren<QAbstractButton*>())
    ScaleButtonGlyph(b, oldPPI, newPPI);
}

// The resolutions only decide whether to act; the new size is the label's, so the label must have
// its final size before this call. Proportions are not preserved.
void ScaleImage(QLabel* image, int oldPPI, int newPPI)
{
  if (!NeedsBitmapRescale(oldPPI, newPPI))
    return;
  const QPixmap pm = image->pixmap();
  if (!pm.isNull())
    image->setPixmap(pm.scaled(image->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void ScaleImageList(TImageList* imageList, int oldPPI, int newPPI)
{
  if (!imageList || !NeedsBitmapRescale(oldPPI, newPPI))
    return;
  // The pictures are collected before the size changes and added back in their old order, which
  // keeps the indexes that users of the list hold. This counts on SetSize leaving the list empty.
  QVector<QPixmap> images;
  for (int i = 0; i < imageList->Count(); ++i)
    images << imageList->Image(i);
  const QSize s = imageList->Size();
  imageList->SetSize(QSize(MulDiv(s.width(), newPPI, oldPPI), MulDiv(s.height(), newPPI, oldPPI)));
  for (const QPixmap& image : images)
    imageList->Add(image);
}

void ScaleComboItemHeights(QWidget* control, int oldPPI, int newPPI)
{
  if (!control || oldPPI <= 0 || oldPPI == newPPI)
    return;
  for (QComboBox* combo : control->findChildren<QComboBox*>())
    if (auto* drawn = dynamic_cast<TOwnerDrawDelegate*>(combo->itemDelegate())) {
      drawn->SetItemHeight(MulDiv(drawn->ItemHeight(), newPPI, oldPPI));
      // The view caches its row layout, so it must be laid out again to show the new height.
      combo->view()->doItemsLayout();
    }
}

// --------------------------------------------------------------- texts

int GetTextWidth(const QString& text, const QFont& font)
{
  return QFontMetrics(font).horizontalAdvance(text);
}

int GetMaxLineWidth(const QString& text, const QFont& font)
{
  if (text.isEmpty())
    return 0;
  const QFontMetrics fm(font);
  int width = 0;
  for (QStringView line : QStringView(text).split(u'\n')) {
    // The CR of a CR LF break would otherwise be measured as part of the line.
    if (line.endsWith(u'\r'))
      line.chop(1);
    width = std::max(width, fm.horizontalAdvance(line.toString()));
  }
  return width;
}

int GetMaxItemWidth(const QStringList& strings, const QFont& font)
{
  const QFontMetrics fm(font);
  int width = 0;
  for (const QString& s : strings)
    width = std::max(width, fm.horizontalAdvance(s));
  return width;
}

// Empty text yields width 0 but the height of one line, because CountLines starts at 1.
QSize GetMultiLineTextSize(const QString& text, const QFont& font)
{
  // The height of a line of text as a label lays it out.
  return QSize(GetMaxLineWidth(text, font), CountLines(text) * QFontMetrics(font).lineSpacing());
}

QString ShortenText(const QString& text, const QFont& font, int maxWidth)
{
  if (text.size() <= 3)
    return text;
  const QFontMetrics fm(font);
  const QString dots = QStringLiteral("...");
  // The shortest form ever produced by cutting: three characters and the dots. It is returned even
  // where it is wider than MaxWidth, as are texts of up to three characters.
  const QString minimal = text.left(3) + dots;
  if (fm.horizontalAdvance(minimal) >= maxWidth)
    return minimal;
  if (fm.horizontalAdvance(text) <= maxWidth)
    return text;
  QString s = text;
  // With 10 pixels per character and a limit of 80, "abcdefghij" is cut to "abcde...", since the
  // dots count towards the width.
  while (s.size() > 3 && fm.horizontalAdvance(s + dots) > maxWidth)
    s.chop(1);
  return s + dots;
}

namespace {

// "/a/b/" -> "/.../b/" -> "/.../" -> ".../" -> "".
QString CutFirstDirectory(const QString& dir)
{
  const QString dots = QStringLiteral("...");
  // This case ends the sequence for absolute paths: the general steps below would turn "/.../"
  // into itself again, and the loop in MinimizeName would not finish.
  if (dir == u'/' + dots + u'/')
    return dots + u'/';
  const bool root = dir.startsWith(u'/');
  QString rest = root ? dir.mid(1) : dir;
  // Dots from an earlier round are dropped first, so they are replaced rather than piled up and
  // the next real folder is the one cut.
  if (rest.startsWith(dots + u'/'))
    rest = rest.mid(dots.size() + 1);
  const qsizetype slash = rest.indexOf(u'/');
  rest = slash < 0 ? QString() : rest.mid(slash + 1);
  // A relative path has no root to keep, so it goes from "a/b/" to ".../b/" and then straight to
  // nothing.
  if (rest.isEmpty() && !root)
    return QString();
  return (root ? QStringLiteral("/") : QString()) + dots + u'/' + rest;
}

}  // namespace

QString MinimizeName(const QString& fileName, const QFont& font, int maxWidth)
{
  const QFontMetrics fm(font);
  // The folder part keeps its closing slash. Without any slash the index is -1, the folder part is
  // empty and the name comes back whole.
  const qsizetype slash = fileName.lastIndexOf(u'/');
  QString dir = fileName.left(slash + 1);
  const QString name = fileName.mid(slash + 1);
  QString result = fileName;
  // Each round removes one more folder, so "/home/docs/a.txt" passes through "/.../docs/a.txt",
  // "/.../a.txt" and ".../a.txt" to "a.txt", stopping at the first that fits.
  while (!dir.isEmpty() && fm.horizontalAdvance(result) > maxWidth) {
    dir = CutFirstDirectory(dir);
    result = dir + name;
  }
  return result;
}

// ---------------------------------------------------------------- misc

void SetReadOnlyTabStops(QWidget* control, bool tabStop)
{
  // Without a tab stop, read-only edits still take focus by mouse click, so their text can be
  // selected and copied; labels lose focus altogether. Editable fields are left alone.
  const Qt::FocusPolicy policy = tabStop ? Qt::StrongFocus : Qt::ClickFocus;
  for (QLabel* l : control->findChildren<QLabel*>())
    l->setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
  for (QLineEdit* e : control->findChildren<QLineEdit*>())
    if (e->isReadOnly())
      e->setFocusPolicy(policy);
  for (QPlainTextEdit* e : control->findChildren<QPlainTextEdit*>())
    if (e->isReadOnly())
      e->setFocusPolicy(policy);
  for (QTextEdit* e : control->findChildren<QTextEdit*>())
    if (e->isReadOnly())
      e->setFocusPolicy(policy);
}

void SetClientSizeToControl(QWidget* form, const QWidget* control, int margin)
{
  // The geometry is relative to the control's parent, so the control should be a direct child of
  // the form. At x = 10 and 200 wide, a margin of 8 gives a form width of 218.
  const QRect g = control->geometry();
  form->resize(g.x() + g.width() + margin, g.y() + g.height() + margin);
}

void SetClientWidthToControl(QWidget* form, const QWidget* control, int margin)
{
  const QRect g = control->geometry();
  form->resize(g.x() + g.width() + margin, form->height());
}

void PressSpeedButton(QAbstractButton* button)
{
  if (button->isCheckable())
    button->setChecked(true);
  else
    button->setDown(true);
  button->click();
}

namespace {

// Code pages that the suite's texts may come in, with the names the
// converters know them by.
struct TCodePageName {
  // Key for CodePageCodecName, which takes the first match, so numbers must be unique in the
  // table.
  int Number;
  // Handed to QStringDecoder, so it must be spelled as the converter knows it; otherwise the entry
  // drops out of the list.
  const char* Codec;
  const char* Name;
};
const TCodePageName CodePages[] = {
    {437, "IBM437", "OEM United States"},          {737, "IBM737", "OEM Greek"},
    {775, "IBM775", "OEM Baltic"},                 {850, "IBM850", "OEM Multilingual Latin 1"},
    {852, "IBM852", "OEM Latin 2"},                {855, "IBM855", "OEM Cyrillic"},
    {857, "IBM857", "OEM Turkish"},                {860, "IBM860", "OEM Portuguese"},
    {861, "IBM861", "OEM Icelandic"},              {862, "IBM862", "OEM Hebrew"},
    {863, "IBM863", "OEM French Canadian"},        {865, "IBM865", "OEM Nordic"},
    {866, "IBM866", "OEM Russian"},                {869, "IBM869", "OEM Modern Greek"},
    {874, "windows-874", "Thai"},                  {932, "Shift_JIS", "Japanese (Shift-JIS)"},
    {936, "GBK", "Chinese Simplified (GBK)"},      {949, "EUC-KR", "Korean"},
    {950, "Big5", "Chinese Traditional (Big5)"},   {1250, "windows-1250", "Central European (Windows)"},
    {1251, "windows-1251", "Cyrillic (Windows)"},  {1252, "windows-1252", "Western European (Windows)"},
    {1253, "windows-1253", "Greek (Windows)"},     {1254, "windows-1254", "Turkish (Windows)"},
    {1255, "windows-1255", "Hebrew (Windows)"},    {1256, "windows-1256", "Arabic (Windows)"},
    {1257, "windows-1257", "Baltic (Windows)"},    {1258, "windows-1258", "Vietnamese (Windows)"},
    {20127, "US-ASCII", "US-ASCII"},               {20866, "KOI8-R", "Cyrillic (KOI8-R)"},
    {21866, "KOI8-U", "Cyrillic (KOI8-U)"},        {28591, "ISO-8859-1", "ISO 8859-1 Latin 1"},
    {28592, "ISO-8859-2", "ISO 8859-2 Central European"}, {28595, "ISO-8859-5", "ISO 8859-5 Cyrillic"},
    {28597, "ISO-8859-7", "ISO 8859-7 Greek"},     {28599, "ISO-8859-9", "ISO 8859-9 Turkish"},
    {28605, "ISO-8859-15", "ISO 8859-15 Latin 9"}, {65001, "UTF-8", "Unicode (UTF-8)"},
};

}  // namespace

// Number 0, carried by the extra first entry of the list, is not in the table and so gives an
// empty name.
QString CodePageCodecName(int codePage)
{
  for (const auto& p : CodePages)
    if (p.Number == codePage)
      return QString::fromLatin1(p.Codec);
  return {};
}

bool GetCodePageList(QVector<TCodePageEntry>& list, const QString& firstEntry)
{
  // Built separately so that the caller's list stays untouched when the function returns false.
  QVector<TCodePageEntry> entries;
  for (const auto& p : CodePages)
    if (QStringDecoder(p.Codec).isValid())
      entries.append({SafeFormat(QStringLiteral("%s - (%u)"), {QString::fromLatin1(p.Name), p.Number}), p.Number});
  if (entries.isEmpty())
    return false;
  std::sort(entries.begin(), entries.end(), [](const TCodePageEntry& a, const TCodePageEntry& b) {
    return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
  });
  // Added after sorting, or it would be sorted in among the names.
  if (!firstEntry.isEmpty())
    entries.prepend({u' ' + firstEntry, 0});
  list = entries;
  return true;
}

// ------------------------------------------------------------- end actions

namespace {

// A refusal is only logged with its reason; the user sees no message from here, so callers have to
// act on the result.
bool PowerRequest(TPowerAction action)
{
  QString error;
  if (LogindPowerAction(action, false, &error))
    return true;
  qCWarning(lcFoundation).noquote() << "power request refused:" << error;
  return false;
}

// An empty prompt counts as consent and shows no dialog. Any answer other than Yes is a refusal.
bool Confirmed(const QString& prompt)
{
  return prompt.isEmpty()
         || TimedMessageDialog(QString(), prompt, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                               TMsgDlgBtn::mbYes, ScreenCenter, 0, TDefaultMonitor::dmActiveForm)
                == TModalResult::mrYes;
}

}  // namespace

bool EndSessionPrompted(const QString& prompt, unsigned flags, unsigned /*Reason*/)
{
  if (!Confirmed(prompt))
    return false;
  // Restart is tested before power off and so wins when both bits are set. With none of the tested
  // bits the session is logged off.
  if (flags & EndReboot)
    return PowerRequest(TPowerAction::Reboot);
  if (flags & (EndPowerOff | EndShutdown))
    return PowerRequest(TPowerAction::PowerOff);
  return PowerRequest(TPowerAction::LogOff);
}

bool ShutdownSystemPrompted(const QString& prompt, bool reboot, unsigned /*Reason*/)
{
  if (!Confirmed(prompt))
    return false;
  return PowerRequest(reboot ? TPowerAction::Reboot : TPowerAction::PowerOff);
}

// Asks nothing itself, so any confirmation has to come before the call.
bool SuspendComputer(bool hibernate)
{
  return SuspendSystem(hibernate, false, false);
}
