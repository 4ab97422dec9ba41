#include "backup/forms/FormPlacement.h"

#include "foundation/IniFileUtils.h"
#include "foundation/SettingRows.h"
#include "ui/ViewEnums.h"

namespace {

namespace R = SettingRows;
using P = TFormPos;
using TRow = TSettingRow<P>;

// Older files hold MultLeft as "DualMonPos"; missing, it is Left.
const QString OldMultLeft = QStringLiteral("DualMonPos");

void ReadMultLeft(const TSettingSource& in, const TRowPlace& at, P& pos)
{
  pos.xmult = in.Number(at.Section, at.Key, in.Number(at.Section, OldMultLeft, pos.xprim));
}

void WriteMultLeft(const TSettingSink& out, const TRowPlace& at, const P& pos)
{
  out.Number(at.Section, at.Key, pos.xmult);
}

// Written before Left, as it always was.
void DropOldMultLeft(const TSettingSink& out, const TRowPlace& at, const P&)
{
  out.Out.DeleteKey(at.Section, at.Key);
}

// Missing, MultTop is Top.
void ReadMultTop(const TSettingSource& in, const TRowPlace& at, P& pos)
{
  pos.ymult = in.Number(at.Section, at.Key, pos.yprim);
}

void WriteMultTop(const TSettingSink& out, const TRowPlace& at, const P& pos)
{
  out.Number(at.Section, at.Key, pos.ymult);
}

// The width without the window's frame.
void ReadWidth(const TSettingSource& in, const TRowPlace& at, P& pos)
{
  pos.w = in.Number(at.Section, at.Key, pos.w);
}

void WriteWidth(const TSettingSink& out, const TRowPlace& at, const P& pos)
{
  out.Number(at.Section, at.Key, pos.w - pos.wdiff);
}

// The keys in the order they are written; a missing key keeps the designed
// value. Left and Top are read before the keys that default to them.
const std::vector<TRow>& PlacementRows()
{
  static const std::vector<TRow> rows{
      R::Kept(R::Number<TRow, &P::dpi>(QStringLiteral("PixelsPerInch"), 0)),
      R::Custom<TRow>(OldMultLeft, nullptr, DropOldMultLeft),
      R::Kept(R::Number<TRow, &P::xprim>(QStringLiteral("Left"), 0)),
      R::Custom<TRow>(QStringLiteral("MultLeft"), ReadMultLeft, WriteMultLeft),
      R::Kept(R::Number<TRow, &P::yprim>(QStringLiteral("Top"), 0)),
      R::Custom<TRow>(QStringLiteral("MultTop"), ReadMultTop, WriteMultTop),
      R::Custom<TRow>(QStringLiteral("Width"), ReadWidth, WriteWidth),
      R::Kept(R::Number<TRow, &P::h>(QStringLiteral("Height"), 0)),
  };
  return rows;
}

}  // namespace

TFormPos ReadFormPlacement(const TMemIniFile& ini, const QString& section, const TFormPos& designed, int minWidth,
                           int minHeight)
{
  TFormPos pos = designed;
  ReadSettingRows(PlacementRows(), TIniSettingSource(ini), section, pos);
  if (pos.w < minWidth)
    pos.w = designed.w;
  if (pos.h < minHeight)
    pos.h = designed.h;
  return pos;
}

void WriteFormPlacement(TMemIniFile& ini, const QString& section, const TFormPos& pos)
{
  WriteSettingRows(PlacementRows(), TSettingSink(ini), section, pos);
}
