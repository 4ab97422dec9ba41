#include "main/TrayState.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/Translation.h"
#include "main/AutoTasks.h"

namespace {

const QString kConfig = QStringLiteral("Config");

namespace R = SettingRows;
using TTrayRow = TSettingRow<TTraySettings>;

// An unknown style is the white arrow.
const TTrayRow IconRow = R::InRange<TTrayRow, &TTraySettings::IconStyle>(
    QStringLiteral("OldIcon"), TTrayIconStyle::White, TTrayIconStyle::White, TTrayIconStyle::OldStyle);

const std::vector<TTrayRow>& TrayRows()
{
  static const std::vector<TTrayRow> rows{R::Flag<TTrayRow>(QStringLiteral("SysTray"), &TTraySettings::SysTray, false),
                                          IconRow};
  return rows;
}

// What a left click does while the progress window shows a run: the
// progress window comes forward.
TTrayClickAction RunClickAction(const TTrayClickState& s)
{
  if (s.QuietRun)
    return TTrayClickAction::ToggleProgress;
  if (s.ProgressMinimized)
    return TTrayClickAction::RestoreApplication;
  return TTrayClickAction::ShowProgress;
}

}  // namespace

TStartMenuModel StartMenuModel(const TAutoTaskList& autoTasks)
{
  TStartMenuModel model;
  for (int i = 0; i < autoTasks.Count(); ++i) {
    const QString& name = autoTasks[i].TaskName;
    if (name.isEmpty())
      continue;
    // Decimal numbers, as the slots are numbered everywhere else.
    model.Items << TStartMenuItem{SafeFormat(QStringLiteral("%u - %s"), {i + 1, name}),
                                  QStringLiteral("itmAuto") + QString::number(i + 1), i + 1};
  }
  if (model.Items.isEmpty())
    return model;
  model.Enabled = true;
  model.Items.prepend(TStartMenuItem{_("All \"By request\""), QStringLiteral("itmAll"), 0});
  return model;
}

QString StartMenuSelector(int tag, int slotCount)
{
  if (tag < 0 || tag > slotCount)
    return QString();
  return QStringLiteral("#") + QString::number(tag);
}

QString StartMenuTaskName(int tag, const TAutoTaskList& autoTasks)
{
  if (tag == 0)
    return _("all");
  return tag > 0 && tag <= autoTasks.Count() ? autoTasks[tag - 1].TaskName : QString();
}

QString ProgressInfoText(const QString& action, const QString& name, int percent)
{
  QString info = QStringLiteral(" - ") + QString::number(percent) + u'%';
  if (!name.isEmpty())
    info.prepend(u'\n' + name);
  if (!action.isEmpty())
    info.prepend(QStringLiteral(" - ") + action);
  return info;
}

QString StartFlagsNotice(TStartFlags flags)
{
  return QStringLiteral("Startoptions: ") + QStringLiteral("%1").arg(flags.Mask(), 4, 16, QLatin1Char('0')).toUpper();
}

bool IsBatchWithoutEnd(TStartFlags flags)
{
  return flags.Contains(TStartFlag::sfBatch) && !flags.Contains(TStartFlag::sfEnd);
}

TTraySettings ReadTraySettings(const TMemIniFile& ini, bool waitActive)
{
  TTraySettings s;
  ReadSettingRows(TrayRows(), TIniSettingSource(ini), kConfig, s);
  s.SysTray = s.SysTray || waitActive;
  return s;
}

void WriteTraySettings(TMemIniFile& ini, const TTraySettings& settings)
{
  WriteSettingRows(TrayRows(), TSettingSink(ini), kConfig, settings);
}

void SaveTrayIconStyle(const QString& iniName, TTrayIconStyle style)
{
  TTraySettings s;
  s.IconStyle = style;
  TMemIniFile ini(iniName);
  WriteSettingRow(IconRow, TSettingSink(ini), kConfig, s);
  ini.UpdateFile();
}

TTrayClickAction LeftClickAction(const TTrayClickState& s)
{
  if (s.RunShown)
    return RunClickAction(s);
  if (s.MainVisible && (s.ModalShowing || s.BatchWithoutEnd))
    return TTrayClickAction::BringToFront;
  if (s.MainVisible && s.MainOnTop && s.KeepInBackground)
    return TTrayClickAction::CloseIntoTray;
  if (s.BatchWithoutEnd)
    return TTrayClickAction::ShowStartFlags;
  // The schedules with their button to the window, whether the window is
  // hidden or open: a click that only raised an open window showed nothing.
  return s.NoticeOpen ? TTrayClickAction::CloseNotice : TTrayClickAction::OpenNotice;
}

TTrayClickAction RightClickAction(const TTrayClickState& s)
{
  // The menu, with the window first in it, whatever is open; resetting the
  // windows' places is one of its items.
  return s.BatchWithoutEnd ? TTrayClickAction::None : TTrayClickAction::OpenMenu;
}
