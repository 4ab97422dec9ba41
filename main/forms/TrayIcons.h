#pragma once
// The pictures of the tray icon, drawn by the program: the white arrow,
// the yellow arrow and the old style, each at the sizes a panel asks for.
// GUI thread only.

#include "main/TrayState.h"

#include <QIcon>

QIcon TrayStyleIcon(TTrayIconStyle style);

// The frames of the icon while a job runs: the style's picture with a
// segment going round its rim, in the colour of the job ('B' backup,
// 'R' restore, 'V' verify, 'C' cleanup).
inline constexpr int TrayAnimationFrames = 6;
QIcon TrayAnimationIcon(TTrayIconStyle style, QChar job, int frame);
