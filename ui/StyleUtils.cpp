/*
 * Switches the application between its start style and a dark one, and tells which colours to draw
 * with under the style in use. ApplyStartStyle turns the command line and the settings file into a
 * call of SelectDarkMode, which sets style and palette through ActivateStyle. State() keeps the
 * style names and the first palette; the styled colour functions use the names to see whether the
 * start style was left and then read the current application palette. In a TColor a non-zero top
 * byte marks a system colour. The last functions measure contrast and shift a colour until it can
 * be read.
 */
#include "ui/StyleUtils.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/DesktopServices.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>

namespace {

// Start and StartPalette are not written again once State() has filled them: they are what light
// mode goes back to. Active changes only after a style was really set.
struct TStyleState {
  QString Start;
  QString Light;
  QString Dark;
  QString Active;
  QPalette StartPalette;
};

// The style names, recorded when first needed (after the application exists).
TStyleState& State()
{
  // Runs once, on the first call. That call must come after the application exists and before its
  // style is changed, or "fusion" or the changed style would stay recorded as the start.
  static TStyleState s = [] {
    TStyleState st;
    st.Start = qApp && QApplication::style() ? QApplication::style()->name() : QStringLiteral("fusion");
    st.Light = st.Dark = st.Active = st.Start;
    if (qApp)
      st.StartPalette = QApplication::palette();
    return st;
  }();
  return s;
}

// Fusion under the dark palette draws a checked radio button's dot in a
// dimmed grey of a few pixels that is hard to tell from an empty one: the
// dot is drawn larger and in the full text colour.
class TDarkFusionStyle : public QProxyStyle {
public:
  TDarkFusionStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
  {
    if (element != PE_IndicatorRadioButton || !(option->state & State_On)) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    // The ring is drawn as unchecked, on a copy of the option, so that Fusion leaves out its own
    // dot.
    QStyleOption ring(*option);
    ring.state = (ring.state & ~State_On) | State_Off;
    QProxyStyle::drawPrimitive(element, &ring, painter, widget);
    const QPalette::ColorGroup group = option->state & State_Enabled ? QPalette::Active : QPalette::Disabled;
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // In a 16 by 16 rectangle the box is 15 wide, the radius 3.6 and the dot 7.2 pixels across.
    const qreal radius = qMin(box.width(), box.height()) * 0.24;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->palette.color(group, QPalette::Text));
    painter->drawEllipse(box.center(), radius, radius);
    painter->restore();
  }
};

bool SameName(const QString& a, const QString& b)
{
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The style is created before anything is changed, so an unknown name returns false and leaves
// style, palette and Active as they were. QApplication takes ownership of the style.
bool ActivateStyle(const QString& name)
{
  TStyleState& s = State();
  const bool dark = SameName(name, SuiteDarkStyleName);
  QStyle* style = dark ? new TDarkFusionStyle : QStyleFactory::create(name);
  if (!style)
    return false;
  QApplication::setStyle(style);
  // The palette follows the style, because setStyle may put other colours in place.
  QApplication::setPalette(dark ? DarkPalette() : s.StartPalette);
  s.Active = name;
  return true;
}

QPalette::ColorRole RoleOf(TColor sys, QPalette::ColorGroup* group)
{
  *group = QPalette::Active;
  switch (sys) {
  case clWindow: return QPalette::Base;
  case clWindowText: return QPalette::Text;
  case clHighlight: return QPalette::Highlight;
  case clHighlightText: return QPalette::HighlightedText;
  case clBtnFace: return QPalette::Button;
  case clBtnShadow: return QPalette::Dark;
  case clBtnText: return QPalette::ButtonText;
  case clBtnHighlight: return QPalette::Light;
  case clInfoText: return QPalette::ToolTipText;
  case clInfoBk: return QPalette::ToolTipBase;
  case clScrollBar: return QPalette::Mid;
  case clGrayText:
    *group = QPalette::Disabled;
    return QPalette::Text;
  default: return QPalette::NoRole;
  }
}

TColor PaletteColor(QPalette::ColorGroup group, QPalette::ColorRole role)
{
  return QColorToColor(QApplication::palette().color(group, role));
}

}  // namespace

bool ReadDarkModeSetting(const QString& cfgFileName)
{
  if (cfgFileName.isEmpty())
    return false;
  try {
    return ReadIniBool(cfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false);
  } catch (const Exception&) {
    return false;  // an unreadable file keeps the default, light
  }
}

// Plain colours hold red in the lowest byte: 0x0080FF is red 255, green 128, blue 0. A system
// colour without a role falls through to the same reading, its top byte ignored.
QColor ColorToQColor(TColor color)
{
  if (color >> 24) {
    QPalette::ColorGroup group;
    const QPalette::ColorRole role = RoleOf(color, &group);
    if (role != QPalette::NoRole)
      return QApplication::palette().color(group, role);
  }
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color)
{
  return TColor(color.red()) | TColor(color.green()) << 8 | TColor(color.blue()) << 16;
}

QString StartStyle() { return State().Start; }
QString LightStyle() { return State().Light; }
QString DarkStyle() { return State().Dark; }
QString ActiveStyle() { return State().Active; }

void SetDarkStyle(const QString& styleName)
{
  TStyleState& s = State();
  s.Light = s.Start;
  s.Dark = styleName;
}

void SelectDarkMode(bool dark)
{
  const QString wanted = dark ? DarkStyle() : LightStyle();
  if (SameName(wanted, ActiveStyle()))
    return;
  if (!ActivateStyle(wanted))
    ErrorMessage(SafeFormat(_("The style \"%s\" cannot be set."), {wanted}));
}

bool UseDarkAppsTheme()
{
  return DesktopPrefersDark();
}

void ApplySystemDarkMode()
{
  SelectDarkMode(UseDarkAppsTheme());
}

bool IsStyled()
{
  return !SameName(ActiveStyle(), StartStyle());
}

// Under the start style the caller's own colour comes back, so only another style overrides it.
// The kinds that break out of the switch share the Base role.
TColor GetStyledColor(TStyleColor styleColor, TColor fallback)
{
  if (!IsStyled())
    return fallback;
  switch (styleColor) {
  case TStyleColor::scBorder: return PaletteColor(QPalette::Active, QPalette::Mid);
  case TStyleColor::scButtonNormal: return PaletteColor(QPalette::Active, QPalette::Button);
  case TStyleColor::scEditDisabled: return PaletteColor(QPalette::Disabled, QPalette::Base);
  case TStyleColor::scPanel:
  case TStyleColor::scWindow: return PaletteColor(QPalette::Active, QPalette::Window);
  case TStyleColor::scComboBox:
  case TStyleColor::scEdit:
  case TStyleColor::scGrid:
  case TStyleColor::scListBox:
  case TStyleColor::scTreeView: break;
  }
  return PaletteColor(QPalette::Active, QPalette::Base);
}

TColor GetStyledFontColor(TStyleFont styleFont, TColor fallback)
{
  if (!IsStyled())
    return fallback;
  switch (styleFont) {
  case TStyleFont::sfButtonTextNormal: return PaletteColor(QPalette::Active, QPalette::ButtonText);
  case TStyleFont::sfButtonTextDisabled: return PaletteColor(QPalette::Disabled, QPalette::ButtonText);
  case TStyleFont::sfEditBoxTextDisabled: return PaletteColor(QPalette::Disabled, QPalette::Text);
  case TStyleFont::sfEditBoxTextNormal:
  case TStyleFont::sfListItemTextNormal: return PaletteColor(QPalette::Active, QPalette::Text);
  case TStyleFont::sfPanelTextNormal:
  case TStyleFont::sfTextLabelNormal:
  case TStyleFont::sfWindowTextNormal: break;
  }
  return PaletteColor(QPalette::Active, QPalette::WindowText);
}

TColor GetStyledSysColor(TColor color)
{
  if (!IsStyled() || (color >> 24) == 0)
    return color;
  QPalette::ColorGroup group;
  const QPalette::ColorRole role = RoleOf(color, &group);
  return role == QPalette::NoRole ? color : PaletteColor(group, role);
}

// The root mean square of the three channel differences, so the result stays within 0 to 255:
// black and white are 255 apart, pure red and black 147 (255 / sqrt(3)). A system colour against a
// plain one counts as the full 255 without looking up the palette.
int ColorDistance(TColor a, TColor b)
{
  if (a == b)
    return 0;
  if (((a >> 24) != 0) != ((b >> 24) != 0))
    return 255;
  const auto d = [&](int shift) { return double(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)); };
  const double red = d(0), green = d(8), blue = d(16);
  return static_cast<int>(std::lround(std::sqrt((red * red + green * green + blue * blue) / 3.0)));
}

QPalette DarkPalette()
{
  const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xe8, 0xe8, 0xe8);
  const QColor disabled(0x80, 0x80, 0x80), highlight(0x2a, 0x82, 0xda);
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
  p.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, highlight);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
  p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
  p.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
  p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
  // setColor without a group writes all groups, so the disabled colours have to come last or they
  // would be overwritten.
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
    p.setColor(QPalette::Disabled, r, disabled);
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
  return p;
}

TStyleOptions ParseStyleOptions(const QStringList& args)
{
  TStyleOptions o;
  for (const QString& word : OptionWords(args)) {
    if (word.contains(u':'))
      continue;
    if (MatchesOption(word, QStringLiteral("dark")))
      o.Dark = true;
    else if (MatchesOption(word, QStringLiteral("noscale")))
      o.NoScale = true;
  }
  return o;
}

void ApplySuiteStyle(bool dark, const QString& cfgFileName)
{
  SetDarkStyle(SuiteDarkStyleName);
  // The option forces dark. The DarkMode setting only permits it: with the setting on and a light
  // desktop the program stays light, and with the setting off no style is applied.
  if (dark)
    SelectDarkMode(true);
  else if (ReadDarkModeSetting(cfgFileName))
    ApplySystemDarkMode();
}

void ApplyStartStyle(const QStringList& args, const QString& cfgFileName)
{
  const TStyleOptions o = ParseStyleOptions(args);
  // Set before the style, since an error box raised there already asks ScalingSwitchedOff() for
  // its sizes.
  SetScalingSwitchedOff(o.NoScale);
  ApplySuiteStyle(o.Dark, cfgFileName);
}

namespace {

double Linear(int channel)
{
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so a grey has the linear value of its single channel: 0x353535 gives
// about 0.036.
double RelativeLuminance(const QColor& c)
{
  return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}

}  // namespace

// The order of the arguments does not matter. Equal colours give 1, black and white 1.05 / 0.05 =
// 21.
double ContrastRatio(const QColor& a, const QColor& b)
{
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor ReadableColor(const QColor& color, const QColor& background, double minRatio)
{
  // At a luminance of 0.18 white and black contrast about equally, 1.05 / 0.23 = 4.57 and 0.23 /
  // 0.05 = 4.6, so the target is the one that can reach the higher ratio.
  const QColor target = RelativeLuminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  QColor c = color;
  // A colour that already passes is returned as it came. Each step mixes anew from the given
  // colour, and step 20 is the target itself, returned even if minRatio is out of reach. Black on
  // 0x353535 with a minRatio of 4.5 stops at step 13, a grey of 65 percent.
  for (int step = 1; step <= 20 && ContrastRatio(c, background) < minRatio; ++step) {
    const double t = step / 20.0;
    c = QColor::fromRgbF(float(color.redF() + (target.redF() - color.redF()) * t),
                         float(color.greenF() + (target.greenF() - color.greenF()) * t),
                         float(color.blueF() + (target.blueF() - color.blueF()) * t));
  }
  return c;
}
