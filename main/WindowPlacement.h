#pragma once
// Where the main window stands: the placement keys of [Config] in the
// program settings file (Left, MultLeft or its older name DualMonPos, Top,
// MultTop, Width, Height, PixelsPerInch). Only these keys are written; the
// rest of the section stays.
//
// Main thread only.

#include "ui/ViewEnums.h"

class TMemIniFile;

// The stored place; a size below the minimum gives the designed size.
TFormPos ReadMainWindowPlacement(const TMemIniFile& ini, const TFormPos& designed, int minWidth, int minHeight);
void WriteMainWindowPlacement(TMemIniFile& ini, const TFormPos& pos);
