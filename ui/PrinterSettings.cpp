#include "PrinterSettings.h"

#include "foundation/IniFileUtils.h"

namespace {

QString& ViewIni()
{
  static QString name;
  return name;
}

}  // namespace

const QString& ViewIniName()
{
  return ViewIni();
}

TPrinterSettings LoadPrinterSettings(const QString& iniName, const QString& section)
{
  ViewIni() = iniName;
  TPrinterSettings s;
  if (iniName.isEmpty() || section.isEmpty())
    return s;
  const TUnicodeIniFile ini(iniName, TIniOpen::ForRead);
  s.PrtName = ini.ReadString(section, "Printer", s.PrtName);
  s.Margins.Top = ini.ReadInteger(section, "TopMargin", s.Margins.Top);
  s.Margins.Bottom = ini.ReadInteger(section, "BottomMargin", s.Margins.Bottom);
  s.Margins.Left = ini.ReadInteger(section, "LeftMargin", s.Margins.Left);
  s.Margins.Right = ini.ReadInteger(section, "RightMargin", s.Margins.Right);
  s.FontName = ini.ReadString(section, "FontName", s.FontName);
  s.FontSize = ini.ReadInteger(section, "FontSize", s.FontSize);
  s.FontStyle = quint8(ini.ReadInteger(section, "FontStyle", 0) & 0x0F);
  s.Orientation = ini.ReadInteger(section, "Orientation", 0) == 1 ? TPrinterOrientation::poLandscape
                                                                   : TPrinterOrientation::poPortrait;
  return s;
}

void SavePrinterSettings(const QString& iniName, const QString& section, const TPrinterSettings& s)
{
  ViewIni() = iniName;
  if (iniName.isEmpty() || section.isEmpty())
    return;
  TUnicodeIniFile ini(iniName, TIniOpen::ForWrite);
  ini.WriteString(section, "Printer", s.PrtName);
  ini.WriteInteger(section, "TopMargin", s.Margins.Top);
  ini.WriteInteger(section, "BottomMargin", s.Margins.Bottom);
  ini.WriteInteger(section, "LeftMargin", s.Margins.Left);
  ini.WriteInteger(section, "RightMargin", s.Margins.Right);
  ini.WriteString(section, "FontName", s.FontName);
  ini.WriteInteger(section, "FontSize", s.FontSize);
  ini.WriteInteger(section, "FontStyle", s.FontStyle);
  ini.WriteInteger(section, "Orientation", int(s.Orientation));
  ini.Save();
}
