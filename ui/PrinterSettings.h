#pragma once
// The printer settings of the text viewer: printer, margins in tenths of a
// millimetre, font and orientation, kept in a section of the main program's
// settings file (the companion programs read them too).

#include "foundation/PrinterSettings.h"

#include <QString>

// Both remember iniName as the viewer's settings file (ViewIniName). With an
// empty name or section the defaults come back and nothing is written.
TPrinterSettings LoadPrinterSettings(const QString& iniName, const QString& section);
void SavePrinterSettings(const QString& iniName, const QString& section, const TPrinterSettings& settings);
const QString& ViewIniName();
