/*
 * Ties the main window's placement to one section name, so that reading and writing through the
 * shared form placement helpers meet at the same keys.
 */
#include "main/WindowPlacement.h"

#include "backup/forms/FormPlacement.h"
#include "ui/ViewEnums.h"

namespace {

const QString Config = QStringLiteral("Config");

}  // namespace

TFormPos ReadMainWindowPlacement(const TMemIniFile& ini, const TFormPos& designed, int minWidth, int minHeight)
{
  return ReadFormPlacement(ini, Config, designed, minWidth, minHeight);
}

void WriteMainWindowPlacement(TMemIniFile& ini, const TFormPos& pos)
{
  WriteFormPlacement(ini, Config, pos);
}
