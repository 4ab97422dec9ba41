#pragma once
// The printer settings of the text viewer: printer, margins in tenths of a
// millimetre, font and orientation. Kept in the program's settings
// (TTnSettings) and loaded and saved by the viewer (ui/PrinterSettings.h).

#include <QString>

struct TPrinterMargins {
  int Left = 200;
  int Top = 150;
  int Right = 100;
  int Bottom = 150;
  bool operator==(const TPrinterMargins&) const = default;
};

// Font style bits as stored: bold 1, italic 2, underline 4, strike-out 8.
enum TFontStyleBits : quint8 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum class TPrinterOrientation : quint8 { poPortrait, poLandscape };

struct TPrinterSettings {
  QString PrtName;  // empty: none chosen
  TPrinterMargins Margins;
  int Feed = 0;     // kept with the record, not used by the viewer
  QString FontName = QStringLiteral("Courier New");
  int FontSize = 10;
  quint8 FontStyle = 0;
  TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;

  void Init() { *this = TPrinterSettings(); }
  bool operator==(const TPrinterSettings&) const = default;
};
