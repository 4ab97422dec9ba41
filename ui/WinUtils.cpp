/*
 * Supports the windows with placement on a monitor, scaling, text measurement, a code page list
 * and power actions. Placement ends in a centred move or in FitToWorkArea, which finds the nearest
 * screen and keeps the rectangle inside its work area. Plain sizes are scaled from a base of 96
 * pixels per inch, while the functions for glyphs and images take an old and a new density and act
 * only on a clear enlargement. Shared state is the main form and a no-scaling mark on the
 * application object. Power actions pass an optional question before they reach the login service.
 */
#include "ui/WinUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/WinApiUtils.h"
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

// Turns null by itself when the form is destroyed; MainForm then falls back to the active window.
QPointer<QWidget> gMainForm;
// Name of a dynamic property on the application object, so the mark exists only as long as that
// object does.
const char* const NoScaleProperty = "tn_noscale";

// Sizes are written for 96 pixels per inch: 20 at 144 becomes 30.
int Scale(int v, int ppi)
{
  return MulDiv(v, ppi, 96);
}

}  // namespace

// ------------------------------------------------------------ arithmetic

void FitRectToWorkArea(int& left, int& top, int width, int height, const QRect& wa, int ppi)
{
  // Left plus width is the first pixel outside, unlike QRect::right(), which is the last one
  // inside; the comparisons below need the former.
  const int right = wa.x() + wa.width();
  const int bottom = wa.y() + wa.height();
  // Example at 96 pixels per inch: left 1800 and width 400 on an area ending at 1920 give 1920 -
  // 400 - 20 = 1500.
  if (left + width > right)
    left = right - width - Scale(20, ppi);
  // Tested after the right edge, so a window wider than the area keeps its left side in view and
  // runs over on the right. The vertical pair works the same way and keeps the title bar
  // reachable.
  if (left < wa.x())
    left = wa.x() + Scale(20, ppi);
  if (top + height > bottom)
    top = bottom - height - Scale(30, ppi);
  if (top < wa.y())
    top = wa.y() + Scale(20, ppi);
}

// Compares squared distances, which order the same as real ones; a point inside a rectangle has
// distance 0. The first of equal rectangles wins. An empty list also yields 0, so a caller must
// rule that out before using the result as an index.
int NearestRect(const QPoint& p, const QVector<QRect>& rects)
{
  int best = 0;
  qint64 bestDist = std::numeric_limits<qint64>::max();
  for (int i = 0; i < rects.size(); ++i) {
    const QRect& r = rects[i];
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    const qint64 d = dx * dx + dy * dy;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

// Bitmaps are touched only from 120 percent up, since small steps would blur them for little gain:
// 96 to 144 gives 150 and counts, 96 to 110 does not, nor does any reduction. The first test also
// keeps a zero out of the division.
bool NeedsBitmapRescale(int OldPPI, int NewPPI)
{
  return OldPPI > 0 && MulDiv(100, NewPPI, OldPPI) >= 120;
}

// The filter alternates descriptions and patterns, and the result counts pairs from 1. With
// "Text|*.txt|All|*.*", ".txt" gives 1, while ".doc" matches nothing and gets the last pair, 2. A
// filter without a complete pair gives 0.
int GetFilterIndex(const QString& Filter, const QString& Ext)
{
  const QStringList parts = Filter.split(u'|');
  int pairs = 0;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    ++pairs;
    if (parts[i + 1].contains(Ext, Qt::CaseInsensitive))
      return pairs;
  }
  return pairs;
}

// Counts line breaks plus one, so empty text is one line and a trailing break adds another.
int CountLines(const QString& Text)
{
  return 1 + static_cast<int>(Text.count(u'\n'));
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

// Without a screen the base density is returned, which leaves scaled values unchanged.
int ScreenPpi(const QScreen* screen)
{
  return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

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
  // The rectangles were collected in the order of the screens, so the index fits both lists; the
  // empty case has already returned.
  return screens[NearestRect(p, rects)];
}

// Each case that finds no window leaves the switch and ends at the primary screen. For
// dmActiveForm the main form is tried in between.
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

void FitToWorkArea(int& Left, int& Top, int Width, int Height)
{
  // The top left corner alone selects the screen, so a window across two monitors is fitted to the
  // one nearest that corner.
  const QScreen* s = ScreenNearest(QPoint(Left, Top));
  if (!s)
    return;
  FitRectToWorkArea(Left, Top, Width, Height, s->availableGeometry(), ScreenPpi(s));
}

void FitFormToWorkArea(QWidget* Form)
{
  // QWidget::move places a window by its frame, so position and size are both taken with title bar
  // and borders.
  const QRect frame = Form->frameGeometry();
  int left = frame.x(), top = frame.y();
  FitToWorkArea(left, top, frame.width(), frame.height());
  Form->move(left, top);
}

// Centres the form on the main form or a monitor for the two special positions, and otherwise
// treats Pos as coordinates fitted to the work area. The main form cannot be centred on itself, so
// MainFormCenter then means the centre of the monitor.
void SetFormPosition(QWidget* Form, const QPoint& Pos, bool Above, TDefaultMonitor Monitor)
{
  const QSize size = Form->frameGeometry().size();
  QRect area;
  if (Pos == MainFormCenter && MainForm() && MainForm() != Form) {
    area = MainForm()->frameGeometry();
  } else if (Pos == MainFormCenter || Pos == ScreenCenter) {
    if (const QScreen* s = MonitorScreen(Monitor))
      area = s->availableGeometry();
  }
  // The area stays invalid for plain coordinates and also when no screen was found; both go on
  // below.
  if (area.isValid()) {
    Form->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    return;
  }
  // A negative coordinate keeps the form's present one on that axis.
  int left = Pos.x() < 0 ? Form->x() : Pos.x();
  int top = Pos.y() < 0 ? Form->y() : Pos.y();
  // With Above, the vertical position is where the bottom of the form should be, so its height is
  // taken off before fitting.
  if (Above)
    top -= size.height();
  FitToWorkArea(left, top, size.width(), size.height());
  Form->move(left, top);
}

namespace {

// The position of a child is relative to its parent and must be mapped through the parent, not
// through the control itself. A window's position is in screen coordinates already, even when it
// has a parent, and is passed unchanged.
QPoint ToScreen(const QWidget* c, const QPoint& local)
{
  const QWidget* parent = c->parentWidget();
  return parent && !c->isWindow() ? parent->mapToGlobal(local) : local;
}

}  // namespace

QPoint GetTopLeftPosOffset(const QWidget* Control, const QPoint& Offset)
{
  return ToScreen(Control, Control->pos()) + Offset;
}

QPoint GetTopLeftPos(const QWidget* Control)
{
  return GetTopLeftPosOffset(Control, QPoint());
}

// Adding the full height gives the first row below the control, so a popup placed there touches it
// without covering it. The offset is added after mapping and counts in screen pixels.
QPoint GetBottomLeftPosOffset(const QWidget* Control, const QPoint& Offset)
{
  return ToScreen(Control, Control->pos() + QPoint(0, Control->height())) + Offset;
}

QPoint GetBottomLeftPos(const QWidget* Control)
{
  return GetBottomLeftPosOffset(Control, QPoint());
}

QPoint GetBottomLeftPosXY(const QWidget* Control, int DX, int DY)
{
  return GetBottomLeftPosOffset(Control, QPoint(DX, DY));
}

QPoint GetTopRightPosOffset(const QWidget* Control, const QPoint& Offset)
{
  return ToScreen(Control, Control->pos() + QPoint(Control->width(), 0)) + Offset;
}

QPoint GetTopRightPos(const QWidget* Control)
{
  return GetTopRightPosOffset(Control, QPoint());
}

QPoint GetTopRightPosXY(const QWidget* Control, int DX, int DY)
{
  return GetTopRightPosOffset(Control, QPoint(DX, DY));
}

QPoint GetBottomRightPosOffset(const QWidget* Control, const QPoint& Offset)
{
  return ToScreen(Control, Control->pos() + QPoint(Control->width(), Control->height())) + Offset;
}

QPoint GetBottomRightPos(const QWidget* Control)
{
  return GetBottomRightPosOffset(Control, QPoint());
}

QPoint GetCursorPoint()
{
  return QCursor::pos();
}

QPoint GetCursorPointOffset(const QPoint& Offset)
{
  return QCursor::pos() + Offset;
}

// ------------------------------------------------------------- scaling

int ScaleByMonitorDpi(int Value, const QScreen* Monitor)
{
  return Scale(Value, ScreenPpi(Monitor));
}

// The density comes from the screen the form is on now, so a value computed before the form moves
// to another monitor may no longer fit.
int ScaleForForm(int Value, const QWidget* Form)
{
  return ScaleByMonitorDpi(Value, ScreenOf(Form));
}

QPoint ScalePointForForm(int X, int Y, const QWidget* Form)
{
  return QPoint(ScaleForForm(X, Form), ScaleForForm(Y, Form));
}

QPoint ScalePointForForm(const QPoint& P, const QWidget* Form)
{
  return ScalePointForForm(P.x(), P.y(), Form);
}

// Needs the application object: before it exists the call has no effect, and ScalingSwitchedOff
// answers false.
void SetScalingSwitchedOff(bool off)
{
  if (qApp)
    qApp->setProperty(NoScaleProperty, off ? 1 : 0);
}

bool ScalingSwitchedOff()
{
  return qApp && qApp->property(NoScaleProperty).toInt() != 0;
}

void ScaleButtonGlyph(QWidget* Control, int OldPPI, int NewPPI)
{
  if (!NeedsBitmapRescale(OldPPI, NewPPI))
    return;
  auto* button = qobject_cast<QAbstractButton*>(Control);
  if (!button || button->icon().isNull())
    return;
  const QSize s = button->iconSize();
  // Only the size at which the icon is drawn changes, 16 becoming 24 from 96 to 144; the icon
  // itself stays the same.
  button->setIconSize(QSize(MulDiv(s.width(), NewPPI, OldPPI), MulDiv(s.height(), NewPPI, OldPPI)));
}

// Reaches the buttons at any depth below Control, but not Control itself.
void ScaleGlyphs(QWidget* Control, int OldPPI, int NewPPI)
{
  if (!NeedsBitmapRescale(OldPPI, NewPPI))
    return;
  for (QAbstractButton* b : Control->findChildren<QAbstractButton*>())
    ScaleButtonGlyph(b, OldPPI, NewPPI);
}

void ScaleImage(QLabel* Image, int OldPPI, int NewPPI)
{
  if (!NeedsBitmapRescale(OldPPI, NewPPI))
    return;
  const QPixmap pm = Image->pixmap();
  // The target is the label's present size, so the label must have been resized before. The two
  // densities only decide whether anything happens.
  if (!pm.isNull())
    Image->setPixmap(pm.scaled(Image->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void ScaleImageList(TImageList* ImageList, int OldPPI, int NewPPI)
{
  if (!ImageList || !NeedsBitmapRescale(OldPPI, NewPPI))
    return;
  // The images are copied out before the size changes and added again in the same order, which
  // keeps each index valid as long as SetSize empties the list.
  QVector<QPixmap> images;
  for (int i = 0; i < ImageList->Count(); ++i)
    images << ImageList->Image(i);
  const QSize s = ImageList->Size();
  ImageList->SetSize(QSize(MulDiv(s.width(), NewPPI, OldPPI), MulDiv(s.height(), NewPPI, OldPPI)));
  for (const QPixmap& image : images)
    ImageList->Add(image);
}

void ScaleComboItemHeights(QWidget* Control, int OldPPI, int NewPPI)
{
  // Row heights are plain numbers and lose no quality, so unlike bitmaps they follow any change of
  // density, downwards too.
  if (!Control || OldPPI <= 0 || OldPPI == NewPPI)
    return;
  for (QComboBox* combo : Control->findChildren<QComboBox*>())
    if (auto* drawn = dynamic_cast<TOwnerDrawDelegate*>(combo->itemDelegate())) {
      drawn->SetItemHeight(MulDiv(drawn->ItemHeight(), NewPPI, OldPPI));
      // The list view keeps the positions it worked out for its rows, so it has to lay them out
      // again for the new height.
      combo->view()->doItemsLayout();
    }
}

// --------------------------------------------------------------- texts

int GetTextWidth(const QString& Text, const QFont& Font)
{
  return QFontMetrics(Font).horizontalAdvance(Text);
}

int GetMaxLineWidth(const QString& Text, const QFont& Font)
{
  if (Text.isEmpty())
    return 0;
  const QFontMetrics fm(Font);
  int width = 0;
  for (QStringView line : QStringView(Text).split(u'\n')) {
    // Text with CR LF line ends leaves the CR at the end of each piece, where it would count
    // towards the width.
    if (line.endsWith(u'\r'))
      line.chop(1);
    width = std::max(width, fm.horizontalAdvance(line.toString()));
  }
  return width;
}

int GetMaxItemWidth(const QStringList& Strings, const QFont& Font)
{
  const QFontMetrics fm(Font);
  int width = 0;
  for (const QString& s : Strings)
    width = std::max(width, fm.horizontalAdvance(s));
  return width;
}

QSize GetMultiLineTextSize(const QString& Text, const QFont& Font)
{
  // The height of a line of text as a label lays it out.
  return QSize(GetMaxLineWidth(Text, Font), CountLines(Text) * QFontMetrics(Font).lineSpacing());
}

// Keeps at least the first three characters plus the dots, even when that is wider than MaxWidth;
// texts of up to three characters come back whole. Otherwise characters are dropped from the end
// until the rest and the dots fit together.
QString ShortenText(const QString& Text, const QFont& Font, int MaxWidth)
{
  if (Text.size() <= 3)
    return Text;
  const QFontMetrics fm(Font);
  const QString dots = QStringLiteral("...");
  const QString minimal = Text.left(3) + dots;
  if (fm.horizontalAdvance(minimal) >= MaxWidth)
    return minimal;
  if (fm.horizontalAdvance(Text) <= MaxWidth)
    return Text;
  QString s = Text;
  while (s.size() > 3 && fm.horizontalAdvance(s + dots) > MaxWidth)
    s.chop(1);
  return s + dots;
}

namespace {

// "/a/b/" -> "/.../b/" -> "/.../" -> ".../" -> "".
QString CutFirstDirectory(const QString& dir)
{
  const QString dots = QStringLiteral("...");
  if (dir == u'/' + dots + u'/')
    return dots + u'/';
  const bool root = dir.startsWith(u'/');
  QString rest = root ? dir.mid(1) : dir;
  // Dots left by an earlier pass are skipped, so that the next real directory is removed:
  // "/.../b/" leaves "b/", which is then cut to nothing, and "/.../" is put together again.
  if (rest.startsWith(dots + u'/'))
    rest = rest.mid(dots.size() + 1);
  const qsizetype slash = rest.indexOf(u'/');
  rest = slash < 0 ? QString() : rest.mid(slash + 1);
  if (rest.isEmpty() && !root)
    return QString();
  return (root ? QStringLiteral("/") : QString()) + dots + u'/' + rest;
}

}  // namespace

// Drops directories from the left until the name fits: "/home/user/a.txt" becomes
// "/.../user/a.txt", then "/.../a.txt". The loop ends because CutFirstDirectory finally returns an
// empty directory. The file name itself is not cut, so the result can still be wider than
// MaxWidth.
QString MinimizeName(const QString& FileName, const QFont& Font, int MaxWidth)
{
  const QFontMetrics fm(Font);
  const qsizetype slash = FileName.lastIndexOf(u'/');
  QString dir = FileName.left(slash + 1);
  const QString name = FileName.mid(slash + 1);
  QString result = FileName;
  while (!dir.isEmpty() && fm.horizontalAdvance(result) > MaxWidth) {
    dir = CutFirstDirectory(dir);
    result = dir + name;
  }
  return result;
}

// ---------------------------------------------------------------- misc

void SetReadOnlyTabStops(QWidget* Control, bool TabStop)
{
  // Read-only fields stay reachable by mouse when they leave the tab order, so their text can
  // still be selected; labels lose the focus entirely. Editable fields are not touched.
  const Qt::FocusPolicy policy = TabStop ? Qt::StrongFocus : Qt::ClickFocus;
  for (QLabel* l : Control->findChildren<QLabel*>())
    l->setFocusPolicy(TabStop ? Qt::TabFocus : Qt::NoFocus);
  for (QLineEdit* e : Control->findChildren<QLineEdit*>())
    if (e->isReadOnly())
      e->setFocusPolicy(policy);
  for (QPlainTextEdit* e : Control->findChildren<QPlainTextEdit*>())
    if (e->isReadOnly())
      e->setFocusPolicy(policy);
  for (QTextEdit* e : Control->findChildren<QTextEdit*>())
    if (e->isReadOnly())
      e->setFocusPolicy(policy);
}

// The control's geometry is relative to its parent, so the result fits when Control is a direct
// child of Form. The size given to resize excludes the window frame.
void SetClientSizeToControl(QWidget* Form, const QWidget* Control, int Margin)
{
  const QRect g = Control->geometry();
  Form->resize(g.x() + g.width() + Margin, g.y() + g.height() + Margin);
}

void SetClientWidthToControl(QWidget* Form, const QWidget* Control, int Margin)
{
  const QRect g = Control->geometry();
  Form->resize(g.x() + g.width() + Margin, Form->height());
}

void PressSpeedButton(QAbstractButton* Button)
{
  if (Button->isCheckable())
    Button->setChecked(true);
  else
    Button->setDown(true);
  Button->click();
}

namespace {

// Code pages that the suite's texts may come in, with the names the
// converters know them by.
struct TCodePageName {
  int Number;
  // Handed to QStringDecoder as it stands, so it must be a name the converters know; Name is only
  // for display.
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

// A number that is not in the table gives a null string.
QString CodePageCodecName(int CodePage)
{
  for (const auto& p : CodePages)
    if (p.Number == CodePage)
      return QString::fromLatin1(p.Codec);
  return {};
}

bool GetCodePageList(QVector<TCodePageEntry>& List, const QString& FirstEntry)
{
  QVector<TCodePageEntry> entries;
  // Which entries appear depends on the converters present at run time: a code page without a
  // working decoder is left out.
  for (const auto& p : CodePages)
    if (QStringDecoder(p.Codec).isValid())
      entries.append({SafeFormat(QStringLiteral("%s - (%u)"), {QString::fromLatin1(p.Name), p.Number}), p.Number});
  // The caller's list is replaced only on success, so it keeps its contents here.
  if (entries.isEmpty())
    return false;
  std::sort(entries.begin(), entries.end(), [](const TCodePageEntry& a, const TCodePageEntry& b) {
    return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
  });
  // Added after sorting so that it stays on top; its number 0 tells it apart from the code pages
  // of the table.
  if (!FirstEntry.isEmpty())
    entries.prepend({u' ' + FirstEntry, 0});
  List = entries;
  return true;
}

// ------------------------------------------------------------- end actions

namespace {

// A refusal is logged with the reason and returned as false, so callers need no message of their
// own for the log.
bool PowerRequest(TPowerAction action)
{
  QString error;
  if (LogindPowerAction(action, false, &error))
    return true;
  qCWarning(lcFoundation).noquote() << "power request refused:" << error;
  return false;
}

// An empty prompt counts as consent and shows no dialog. Otherwise only Yes agrees; any other way
// of closing the dialog refuses.
bool Confirmed(const QString& prompt)
{
  return prompt.isEmpty()
         || TimedMessageDialog(QString(), prompt, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                               TMsgDlgBtn::mbYes, ScreenCenter, 0, TDefaultMonitor::dmActiveForm)
                == TModalResult::mrYes;
}

}  // namespace

// Nothing is acquired here; whether a request is allowed shows only when PowerRequest gets its
// answer.
bool EnableShutdownPrivilege()
{
  return true;
}

bool ExitWindowsPrompted(const QString& Prompt, unsigned Flags, unsigned /*Reason*/)
{
  if (!Confirmed(Prompt) || !EnableShutdownPrivilege())
    return false;
  // The order ranks the flags: a restart wins over switching off when both are set, and with none
  // of the three the session is logged off.
  if (Flags & EWX_REBOOT)
    return PowerRequest(TPowerAction::Reboot);
  if (Flags & (EWX_POWEROFF | EWX_SHUTDOWN))
    return PowerRequest(TPowerAction::PowerOff);
  return PowerRequest(TPowerAction::LogOff);
}

bool ShutdownSystemPrompted(const QString& Prompt, bool Reboot, unsigned /*Reason*/)
{
  if (!Confirmed(Prompt) || !EnableShutdownPrivilege())
    return false;
  return PowerRequest(Reboot ? TPowerAction::Reboot : TPowerAction::PowerOff);
}

// Asks no question, unlike the two functions above, so a caller that wants consent must get it
// first.
bool SuspendComputer(bool Hibernate)
{
  return EnableShutdownPrivilege() && SuspendSystem(Hibernate, false, false);
}
