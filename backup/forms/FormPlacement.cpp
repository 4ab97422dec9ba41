#include "backup/forms/FormPlacement.h"

#include "foundation/IniFileUtils.h"
#include "ui/ViewEnums.h"

TFormPos ReadFormPlacement(const TMemIniFile& ini, const QString& section, const TFormPos& designed, int minWidth,
                           int minHeight)
{
  TFormPos pos = designed;
  pos.xprim = ini.ReadInteger(section, QStringLiteral("Left"), designed.xprim);
  pos.xmult = ini.ReadInteger(section, QStringLiteral("MultLeft"),
                              ini.ReadInteger(section, QStringLiteral("DualMonPos"), pos.xprim));
  pos.yprim = ini.ReadInteger(section, QStringLiteral("Top"), designed.yprim);
  pos.ymult = ini.ReadInteger(section, QStringLiteral("MultTop"), pos.yprim);
  pos.w = ini.ReadInteger(section, QStringLiteral("Width"), designed.w);
  pos.h = ini.ReadInteger(section, QStringLiteral("Height"), designed.h);
  if (pos.w < minWidth)
    pos.w = designed.w;
  if (pos.h < minHeight)
    pos.h = designed.h;
  pos.dpi = ini.ReadInteger(section, QStringLiteral("PixelsPerInch"), designed.dpi);
  return pos;
}

void WriteFormPlacement(TMemIniFile& ini, const QString& section, const TFormPos& pos)
{
  ini.WriteInteger(section, QStringLiteral("PixelsPerInch"), pos.dpi);
  ini.DeleteKey(section, QStringLiteral("DualMonPos"));
  ini.WriteInteger(section, QStringLiteral("Left"), pos.xprim);
  ini.WriteInteger(section, QStringLiteral("MultLeft"), pos.xmult);
  ini.WriteInteger(section, QStringLiteral("Top"), pos.yprim);
  ini.WriteInteger(section, QStringLiteral("MultTop"), pos.ymult);
  ini.WriteInteger(section, QStringLiteral("Width"), pos.w - pos.wdiff);
  ini.WriteInteger(section, QStringLiteral("Height"), pos.h);
}
