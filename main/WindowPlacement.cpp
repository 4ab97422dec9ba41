#include "main/WindowPlacement.h"

#include "foundation/IniFileUtils.h"

namespace {

const QString Config = QStringLiteral("Config");

}  // namespace

TFormPos ReadMainWindowPlacement(const TMemIniFile& ini, const TFormPos& designed, int minWidth, int minHeight)
{
  TFormPos pos = designed;
  pos.xprim = ini.ReadInteger(Config, QStringLiteral("Left"), designed.xprim);
  pos.xmult = ini.ReadInteger(Config, QStringLiteral("MultLeft"),
                              ini.ReadInteger(Config, QStringLiteral("DualMonPos"), pos.xprim));
  pos.yprim = ini.ReadInteger(Config, QStringLiteral("Top"), designed.yprim);
  pos.ymult = ini.ReadInteger(Config, QStringLiteral("MultTop"), pos.yprim);
  pos.w = ini.ReadInteger(Config, QStringLiteral("Width"), designed.w);
  pos.h = ini.ReadInteger(Config, QStringLiteral("Height"), designed.h);
  if (pos.w < minWidth)
    pos.w = designed.w;
  if (pos.h < minHeight)
    pos.h = designed.h;
  pos.dpi = ini.ReadInteger(Config, QStringLiteral("PixelsPerInch"), designed.dpi);
  return pos;
}

void WriteMainWindowPlacement(TMemIniFile& ini, const TFormPos& pos)
{
  ini.WriteInteger(Config, QStringLiteral("PixelsPerInch"), pos.dpi);
  ini.DeleteKey(Config, QStringLiteral("DualMonPos"));
  ini.WriteInteger(Config, QStringLiteral("Left"), pos.xprim);
  ini.WriteInteger(Config, QStringLiteral("MultLeft"), pos.xmult);
  ini.WriteInteger(Config, QStringLiteral("Top"), pos.yprim);
  ini.WriteInteger(Config, QStringLiteral("MultTop"), pos.ymult);
  ini.WriteInteger(Config, QStringLiteral("Width"), pos.w - pos.wdiff);
  ini.WriteInteger(Config, QStringLiteral("Height"), pos.h);
}
