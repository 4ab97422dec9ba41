#pragma once
// Light and dark appearance of the suite's windows.
//
// The light style is the style the program started with; the dark one is
// Qt's Fusion style with a dark palette, registered under a name by
// SetDarkStyle. Colours are TColor values in the classic form 0x00BBGGRR; a
// non-zero high byte marks a system colour (clWindow, clBtnFace, ...), which
// the active style resolves. GUI thread only.

#include <QPalette>
#include <QString>
#include <QStringList>

using TColor = quint32;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clScrollBar = 0xFF000000;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clHighlight = 0xFF00000D;
inline constexpr TColor clHighlightText = 0xFF00000E;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clBtnShadow = 0xFF000010;
inline constexpr TColor clGrayText = 0xFF000011;
inline constexpr TColor clBtnText = 0xFF000012;
inline constexpr TColor clBtnHighlight = 0xFF000014;
inline constexpr TColor clInfoText = 0xFF000017;
inline constexpr TColor clInfoBk = 0xFF000018;

QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

// Parts of controls and texts whose colour the style decides. Append only.
enum class TStyleColor { scBorder, scButtonNormal, scComboBox, scEdit, scEditDisabled, scGrid, scListBox, scPanel, scTreeView, scWindow };
enum class TStyleFont { sfButtonTextNormal, sfButtonTextDisabled, sfEditBoxTextNormal, sfEditBoxTextDisabled, sfListItemTextNormal, sfPanelTextNormal, sfTextLabelNormal, sfWindowTextNormal };

// The name under which the suite registers its dark style.
inline const QString SuiteDarkStyleName = QStringLiteral("Fusion Dark");

QString StartStyle();
QString LightStyle();
QString DarkStyle();
QString ActiveStyle();

// LightStyle := StartStyle; DarkStyle := styleName.
void SetDarkStyle(const QString& styleName);
// Activates DarkStyle or LightStyle; a style that cannot be set is reported
// and the previous one stays.
void SelectDarkMode(bool dark);
// The desktop prefers a dark appearance.
bool UseDarkAppsTheme();
void ApplySystemDarkMode();
// A style other than the start style is active.
bool IsStyled();

TColor GetStyledColor(TStyleColor styleColor, TColor fallback);
TColor GetStyledFontColor(TStyleFont styleFont, TColor fallback);
TColor GetStyledSysColor(TColor color);
// 0 to 255: 255 between a system colour and a plain one, else the root mean
// square of the differences of red, green and blue.
int ColorDistance(TColor a, TColor b);

QPalette DarkPalette();

// The contrast of two colours as the accessibility guidelines measure it,
// from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// color moved towards white on a dark background (towards black on a light
// one) as far as needed to reach minRatio against background: a status
// colour made for one style stays readable in the other.
QColor ReadableColor(const QColor& color, const QColor& background, double minRatio = 4.5);

// The start options of the style: "/dark" and "/noscale".
struct TStyleOptions {
  bool Dark = false;
  bool NoScale = false;
};
TStyleOptions ParseStyleOptions(const QStringList& args);
// "DarkMode" of section "Config" in the configuration file; false when the
// file is missing or cannot be read.
bool ReadDarkModeSetting(const QString& cfgFileName);
// Registers the dark style; dark selects it, else the shared setting
// "DarkMode" of section "Config" in the configuration file follows the
// desktop.
void ApplySuiteStyle(bool dark, const QString& cfgFileName);
// A program's start: marks "/noscale", then ApplySuiteStyle with "/dark".
void ApplyStartStyle(const QStringList& args, const QString& cfgFileName);
