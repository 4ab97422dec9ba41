#pragma once
// The pictures of the tray icon, drawn by the program: the white arrow,
// the yellow arrow and the old style, each at the sizes a panel asks for.
// GUI thread only.

#include "main/TrayState.h"

#include <QIcon>

QIcon TrayStyleIcon(TTrayIconStyle style);
