#pragma once
// A window's stored place in a section of the program settings file: Left,
// MultLeft (older files: DualMonPos), Top, MultTop, Width, Height and
// PixelsPerInch. Only these keys are written; the rest of the section stays.
// The main window keeps its place in [Config], the task editor in [MainWindow].

#include "ui/ViewEnums.h"

#include <QString>

class TMemIniFile;

// The stored place; a size below the minimum gives the designed size.
TFormPos ReadFormPlacement(const TMemIniFile& ini, const QString& section, const TFormPos& designed, int minWidth,
                           int minHeight);
void WriteFormPlacement(TMemIniFile& ini, const QString& section, const TFormPos& pos);
