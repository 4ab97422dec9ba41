#pragma once
// What the tray icon of the main window shows and does, without its
// widgets: the "Start backups" submenu built from the slots with the slot
// selector of each item, the progress text of the icon's tool tip, the icon
// style and the background setting of [Config], the start-flags notice,
// and what a left or right click on the icon does in each state of the
// window and the run. The window carries the decisions out.
//
// Stateless; main thread.

#include "main/StartFlags.h"

#include <QString>
#include <QVector>

class TAutoTaskList;
class TMemIniFile;

// One item of "Start backups": its caption, object name and tag (0 all
// by-request slots, n slot n).
struct TStartMenuItem {
  QString Caption;
  QString Name;
  int Tag = 0;
  bool operator==(const TStartMenuItem&) const = default;
};

struct TStartMenuModel {
  bool Enabled = false;
  QVector<TStartMenuItem> Items;
};

// The items for every slot that names a task, numbered 1 to 16 in decimal
// after the item for all by-request slots; disabled and empty when no slot
// names one.
TStartMenuModel StartMenuModel(const TAutoTaskList& autoTasks);
// The slot selector of an item's tag: "#0", "#n"; empty for a tag that
// names no slot.
QString StartMenuSelector(int tag, int slotCount);
// The name the immediate-start dialog shows: "all" or the slot's task.
QString StartMenuTaskName(int tag, const TAutoTaskList& autoTasks);

// The tool tip's progress text: " - 42%", " - Verify - 42%",
// " - Backup\nDocuments - 42%".
QString ProgressInfoText(const QString& action, const QString& name, int percent);

// "Startoptions: 0003": what a click on the icon of a batch start shows.
QString StartFlagsNotice(TStartFlags flags);
// A batch start without an end action: the icon offers no menu and no notice.
bool IsBatchWithoutEnd(TStartFlags flags);

// The icon styles, stored by ordinal as Config/OldIcon.
enum class TTrayIconStyle { White = 0, Yellow = 1, OldStyle = 2 };
inline constexpr int TrayIconStyleCount = 3;

struct TTraySettings {
  bool SysTray = false;  // keep running in the background
  TTrayIconStyle IconStyle = TTrayIconStyle::White;
};
// Reads SysTray and OldIcon; an unknown style is the white arrow. A slot
// that needs the program to wait ticks SysTray.
TTraySettings ReadTraySettings(const TMemIniFile& ini, bool waitActive);
void WriteTraySettings(TMemIniFile& ini, const TTraySettings& settings);
// The style written at once, as the tray's style items do; raises EWriteError.
void SaveTrayIconStyle(const QString& iniName, TTrayIconStyle style);

// ---- clicks on the icon

struct TTrayClickState {
  bool RunShown = false;           // the progress window shows an active run
  bool QuietRun = false;           // the run's interaction is quiet
  bool ProgressMinimized = false;
  bool MainVisible = false;
  bool MainOnTop = false;          // no other window of the desktop is in front of it
  bool KeepInBackground = false;   // "Keep running in background" is ticked
  bool ModalShowing = false;
  bool BatchWithoutEnd = false;
  bool NoticeOpen = false;         // the schedule notice
};

enum class TTrayClickAction {
  None,
  ToggleProgress,      // show or hide the progress window
  RestoreApplication,  // the minimised program comes back
  ShowProgress,        // the progress window in front
  CloseIntoTray,
  BringToFront,
  CloseNotice,
  OpenNotice,
  ShowStartFlags,
  OpenMenu,
};

TTrayClickAction LeftClickAction(const TTrayClickState& state);
TTrayClickAction RightClickAction(const TTrayClickState& state);
