#pragma once
// The text viewer set up for a log of the suite: a run starts at a line
// that begins with the program's marker, errors at "  *** ", the end is
// shown first. Callers change what their log needs beyond that.

#include "ui/ShowMemo.h"

TShowTextDialog::TShowArgs LogViewerArgs(const QString& title, const QString& fileName, const QString& sectionMarker);
