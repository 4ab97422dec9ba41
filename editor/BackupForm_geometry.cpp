// The editor window's mechanics: its remembered place, size and splitters,
// the keys of its pages and commands, help by page, and the drawing and
// hint of the source list.
#include "editor/BackupForm.h"

#include "backup/EntryDescription.h"
#include "backup/forms/FormPlacement.h"
#include "editor/DestinationPanel.h"
#include "editor/TaskTitleBar.h"
#include "editor/ToolsPanel.h"
#include "editor/pages/FileLimitsPage.h"
#include "editor/pages/SubDirPage.h"
#include "editor/pages/TypesPage.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/SettingRows.h"
#include "foundation/Translation.h"
#include "ui/ProgWinUtils.h"
#include "ui/ShowMessageDlg.h"
#include "ui/ViewEnums.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

namespace {

const QString MainWindow = QStringLiteral("MainWindow");
const QChar PerMille(0x2030);

using TLayoutRow = TSettingRow<TEditorLayout>;

// The stored share: the number before "‰"; 0 (the design share) without it.
template <int TEditorLayout::*Share>
void ReadPerMille(const TSettingSource& in, const TRowPlace& at, TEditorLayout& layout)
{
  // "400‰" gives 400, and blanks before the sign are trimmed. A missing key, a value without the
  // sign or one that is no number gives 0. ToolsPanelWidth and SelectionPagesHeight find 0 too
  // small and fall back to the design share.
  const QString text = in.Text(at.Section, at.Key, QString());
  const qsizetype sign = text.indexOf(PerMille);
  layout.*Share = sign < 0 ? 0 : text.left(sign).trimmed().toInt();
}

template <int TEditorLayout::*Share>
void WritePerMille(const TSettingSink& out, const TRowPlace& at, const TEditorLayout& layout)
{
  // The sign must be written with the number, because ReadPerMille takes a bare number as 0.
  out.Text(at.Section, at.Key, QString::number(layout.*Share) + PerMille);
}

// 2 maximized, 0 not.
void ReadWindowState(const TSettingSource& in, const TRowPlace& at, TEditorLayout& layout)
{
  // LoadFromIni and SaveToIni of the form use the same section, key and coding, so a change of the
  // 2 has to be made there as well.
  layout.Maximized = in.Number(at.Section, at.Key, 0) == 2;
}

void WriteWindowState(const TSettingSink& out, const TRowPlace& at, const TEditorLayout& layout)
{
  out.Number(at.Section, at.Key, layout.Maximized ? 2 : 0);
}

// The place is read apart, with the editor's designed size and minimum.
void WritePlace(const TSettingSink& out, const TRowPlace& at, const TEditorLayout& layout)
{
  // The row's key "[Place]" is not used here. It marks where among the other keys the placement is
  // written.
  WriteFormPlacement(out.Out, at.Section, layout.FormPos);
}

// The keys of [MainWindow] in the order they are written.
const std::vector<TLayoutRow>& LayoutRows()
{
  namespace R = SettingRows;
  using L = TEditorLayout;
  // One table serves LoadLayout and SaveLayout, so a new row is both read and written. The place
  // row has no reader, because LoadLayout fills FormPos itself before it goes through the rows.
  static const std::vector<TLayoutRow> rows{
      R::Custom<TLayoutRow>(QStringLiteral("WindowState"), ReadWindowState, WriteWindowState),
      R::Custom<TLayoutRow>(QStringLiteral("[Place]"), nullptr, WritePlace),
      R::Custom<TLayoutRow>(QStringLiteral("AutoWidth"), ReadPerMille<&L::CWidth>, WritePerMille<&L::CWidth>),
      R::Custom<TLayoutRow>(QStringLiteral("SelectionsHeight"), ReadPerMille<&L::SHeight>,
                            WritePerMille<&L::SHeight>),
  };
  return rows;
}

// Selected items in the style's pressed-button colours, unavailable ones
// greyed; the text starts 5 pixels in from the item's edge.
class TSourceListDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    // The base class fills the option from the model first; called later, it could overwrite the
    // colours and the text offset set below.
    QStyledItemDelegate::initStyleOption(option, index);
    option->palette.setColor(QPalette::Highlight, QColor(0xA6, 0xCA, 0xF0));
    option->palette.setColor(QPalette::HighlightedText, QColor(0x00, 0x00, 0x80));
    if (!(index.flags() & Qt::ItemIsEnabled))
      option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    option->rect.adjust(5, 0, 0, 0);
  }
};

// The list's hint events go to the form, which places the hint itself.
class THintFilter : public QObject {
public:
  THintFilter(QObject* parent, std::function<bool(QHelpEvent*)> show) : QObject(parent), FShow(std::move(show)) {}

protected:
  // A tooltip event counts as handled when FShow says so, which keeps the list from showing a tip
  // of its own. Leave hides the tip but is passed on, as the viewport needs that event too.
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::ToolTip)
      return FShow(static_cast<QHelpEvent*>(event));
    if (event->type() == QEvent::Leave)
      QToolTip::hideText();
    return false;
  }

private:
  std::function<bool(QHelpEvent*)> FShow;
};

}  // namespace

// Accepts the share when the panel gets between a fifth and four fifths of what is left for the
// other side. Of 1000 pixels, widths from 166 to 444 pass; a share of 100 gives 100 pixels, less
// than 900 / 5 = 180, so the design share is used instead.
int ToolsPanelWidth(int perMille, int total, int designPerMille)
{
  const int a = MulDiv(perMille, total, 1000);
  if (a < (total - a) / 5 || a > (total - a) * 4 / 5)
    return MulDiv(designPerMille, total, 1000);
  return a;
}

// Here the limits are a quarter and three quarters of the whole height. With 600 pixels, 150 to
// 450 pass; a share of 800 would give 480, so a design share of 567 is used and gives 340.
int SelectionPagesHeight(int perMille, int total, int designPerMille)
{
  const int b = MulDiv(perMille, total, 1000);
  if (b < total / 4 || b > MulDiv(total, 3, 4))
    return MulDiv(designPerMille, total, 1000);
  return b;
}

// Has to run before LoadLayout, InitWindow and ApplyLayout: they rely on the design size and
// design shares recorded here.
void TBackupForm::CreateWindowKeys()
{
  OpenHelpTopic = [](const QString& topic) { ShowHelpTopic(topic); };
  // The design measures, taken before any stored size is applied.
  FDefSize = size();
  // The shares CreateDirectoriesPage designs (a hidden splitter reports none).
  FPcw = 400;
  FPsh = 567;
  // SetDefaultPos sets the same four values, so the two places must be changed together.
  FLayout.FormPos.xprim = FLayout.FormPos.xmult = FLayout.FormPos.yprim = FLayout.FormPos.ymult = 50;
  FLayout.FormPos.w = FDefSize.width();
  FLayout.FormPos.h = FDefSize.height();
  FLayout.CWidth = FPcw;
  FLayout.SHeight = FPsh;

  // The shortcut belongs to the form and works wherever the focus is inside its window, not just
  // on one control.
  auto key = [this](const QKeySequence& seq, std::function<void()> action) {
    auto* s = new QShortcut(seq, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, std::move(action));
  };
  auto typesVisible = [this] { return pcSelection->isTabVisible(pcSelection->indexOf(tsTypes)); };
  auto selection = [this](QWidget* tab) {
    pcMain->setCurrentWidget(tsDirectories);
    pcSelection->setCurrentWidget(tab);
  };
  // Finds the first page of the wanted class in FPages. The argument is a typed null pointer that
  // serves to name the class and is not read. The result is null when no such page was added, so
  // callers test it before use.
  auto page = [this]<class P>(P*) -> P* {
    for (TTaskPage* p : FPages)
      if (auto* typed = qobject_cast<P*>(p))
        return typed;
    return nullptr;
  };

  key(Qt::Key_F1, [this] { OpenHelpTopic(HelpTopic()); });
  key(Qt::Key_F2, [this] { OpenHelpTopic(QStringLiteral("tn-task.html")); });
  key(Qt::Key_F5, [this] { CheckDirAvailability(); });
  key(Qt::Key_F10, [this] { FTitle->PopUpCommandMenu(); });
  // On the source list the key tells whether the selected entry is checked. Tree views are left
  // out, and other controls show their own hint.
  key(Qt::Key_F11, [this] {
    QWidget* focus = focusWidget();
    if (focus == SelectedDirBox && SelectedIndex() >= 0)
      ShowMessageByType(SelectedDirBox->currentItem()->checkState() == Qt::Checked
                            ? _("Backup of directory enabled")
                            : _("Backup of directory disabled"),
                        TMsgDialogType::mdtCustom);
    else if (!qobject_cast<QTreeView*>(focus))
      ShowFocusedControlHint(this);
  });
  // The jump menu opens at the control the user works in.
  key(Qt::Key_F12, [this] {
    const QWidget* focus = focusWidget();
    pmHelper->popup(focus ? focus->mapToGlobal(QPoint(0, focus->height())) : mapToGlobal(rect().center()));
  });

  // The helpers selection, page and typesVisible are locals of this method, so the key actions
  // capture them by value; references would dangle once the method returns.
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [=, this] {
    selection(tsSubDir);
    // Going through the button keeps the key in step with the mouse: click does nothing while the
    // button is disabled.
    if (auto* p = page(static_cast<TSubDirPage*>(nullptr)))
      p->ApplyDirFilterBtn->click();
  });
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), [=, this] {
    selection(tsSubDir);
    if (SelectedIndex() >= 0)
      pmiBackupPreview->trigger();
  });
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [=, this] {
    selection(tsSubDir);
    if (auto* p = page(static_cast<TSubDirPage*>(nullptr)))
      p->EditDirFilterBtn->click();
  });
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [=, this] {
    selection(tsFiles);
    if (auto* p = page(static_cast<TFileLimitsPage*>(nullptr)))
      p->edFilter->setFocus();
  });
  // The types tab may be hidden, and then the key does nothing at all, not even a change of the
  // main page.
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y), [=, this] {
    if (!typesVisible())
      return;
    selection(tsTypes);
    // Tags set since the last count change what the type lists hold.
    auto* dirs = page(static_cast<TSubDirPage*>(nullptr));
    // A rescan takes place just when the tags changed and an entry is selected. It keeps the order
    // of RescanSelectedEntry, and the tags are marked as counted after the scan has used them.
    if (dirs && dirs->DirsChanged() && SelectedIndex() >= 0) {
      ScanDirEntry(SelectedIndex());
      RenewItem(SelectedIndex());
      ShowPages();
      dirs->SetDirsCounted();
    }
    FTools->ShowTab(TToolsTab::FileTypes);
    if (auto* p = page(static_cast<TTypesPage*>(nullptr)))
      p->IncludeRB->setFocus();
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_B), [=, this] {
    selection(tsSubDir);
    SelectedDirBox->setFocus();
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_D), [=, this] {
    FTools->ShowTab(TToolsTab::Directories);
    selection(tsSubDir);
    FTools->Run(TToolsCommand::ChooseFolder);
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_F), [=, this] { selection(tsFiles); });
  key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    pcMain->setCurrentWidget(tsOptions);
    paSync->setFocus();
  });
  // Ctrl+S saves, as everywhere on the desktop; the settings page moves to Ctrl+Shift+S.
  key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
    // The button is found by its object name, so renaming it would leave the key without effect
    // and without any message.
    if (auto* save = findChild<QPushButton*>(QStringLiteral("sbSaveTask")); save && save->isEnabled())
      save->click();
  });
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] {
    pcMain->setCurrentWidget(tsSettings);
    gbMethod->setFocus();
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
    FTools->ShowTab(TToolsTab::Directories);
    pcMain->setCurrentWidget(tsDirectories);
    FDest->Run(TDestCommand::ChooseFolder);
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_U), [=, this] {
    selection(tsSubDir);
    if (auto* p = page(static_cast<TSubDirPage*>(nullptr)))
      p->rbExcludeDirs->setFocus();
  });
  // Unlike Ctrl+Shift+Y, this key switches to the directories page before it tests the types tab,
  // and it does not rescan.
  key(QKeySequence(Qt::CTRL | Qt::Key_Y), [=, this] {
    pcMain->setCurrentWidget(tsDirectories);
    if (!typesVisible())
      return;
    pcSelection->setCurrentWidget(tsTypes);
    FTools->ShowTab(TToolsTab::FileTypes);
    if (auto* p = page(static_cast<TTypesPage*>(nullptr)))
      p->FilterListe->setFocus();
  });

  // A share the user drags stays when the window is resized.
  connect(spTools, &QSplitter::splitterMoved, this, [this] { FLayout.CWidth = CurrentLayout().CWidth; });
  // Just the dragged share is taken over, and the other stored values stay. QSplitter does not
  // send splitterMoved for setSizes, so a design share that ApplyLayout falls back to in a small
  // window does not replace the user's own.
  connect(spSelection, &QSplitter::splitterMoved, this, [this] { FLayout.SHeight = CurrentLayout().SHeight; });

  SelectedDirBox->setItemDelegate(new TSourceListDelegate(SelectedDirBox));
  // The filter sits on the viewport because that is the widget which receives the mouse and
  // tooltip events of a list; the list owns the filter.
  SelectedDirBox->viewport()->installEventFilter(new THintFilter(SelectedDirBox, [this](QHelpEvent* e) {
    QListWidgetItem* item = SelectedDirBox->itemAt(e->pos());
    const int row = item ? SelectedDirBox->row(item) : -1;
    // List rows and task entries are matched by index. The upper bound guards the access below
    // should the list hold more rows than the task has entries.
    if (row < 0 || row >= FTask.Entries.Count()) {
      QToolTip::hideText();
      return true;
    }
    const TExtensionList& entry = FTask.Entries[row];
    QString text = entry.IsAvailable ? GetEntryDescription(entry, false) : _("not available");
    const QRect r = SelectedDirBox->visualItemRect(item);
    QPoint at(r.left() + 20, r.top() - 2);
    // A shortened path or a placeholder shows in full over the item; else
    // the hint shows the selection below the item.
    if (!item->text().contains(QStringLiteral("...")) && !item->text().contains(u'%')) {
      // The item already shows its text in full, so the first line of the description is left out.
      // Text of a single line, such as "not available", is kept whole.
      const qsizetype br = text.indexOf(u'\n');
      if (br >= 0)
        text = text.mid(br + 1);
      at.ry() += r.height();
    }
    // Passing the item's rectangle makes Qt hide the tip once the mouse leaves that item.
    QToolTip::showText(SelectedDirBox->viewport()->mapToGlobal(at), text, SelectedDirBox->viewport(), r);
    return true;
  }));
}

// The main page decides first. On the remaining page a selections topic needs the keyboard focus
// inside pcSelection; with the focus elsewhere, the help is about the task, for FTP or for a plain
// backup.
QString TBackupForm::HelpTopic() const
{
  if (pcMain->currentWidget() == tsSettings)
    return QStringLiteral("tn-settings.html");
  if (pcMain->currentWidget() == tsOptions)
    return QStringLiteral("tn-options.html");
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == pcSelection || pcSelection->isAncestorOf(focus))) {
    if (pcSelection->currentWidget() == tsFiles)
      return QStringLiteral("tn-selections.html#filesel");
    if (pcSelection->currentWidget() == tsTypes)
      return QStringLiteral("tn-selections.html#types");
    return QStringLiteral("tn-selections.html#subdir");
  }
  return FTask.BuFtp ? QStringLiteral("tn-task.html#ftp") : QStringLiteral("tn-task.html#budialog");
}

TEditorLayout TBackupForm::CurrentLayout() const
{
  // Starts from the stored layout and replaces what can be measured now, so a value that cannot be
  // read from the window keeps its last known state.
  TEditorLayout layout = FLayout;
  layout.Maximized = isMaximized();
  const QList<int> tools = spTools->sizes();
  const QList<int> sel = spSelection->sizes();
  // Sizes of 600 and 400 give a share of 400. A hidden splitter reports zeros; the test then keeps
  // the stored share and avoids a division by zero.
  if (tools.value(0) + tools.value(1) > 0)
    layout.CWidth = MulDiv(tools.value(1), 1000, tools.value(0) + tools.value(1));
  if (sel.value(0) + sel.value(1) > 0)
    layout.SHeight = MulDiv(sel.value(1), 1000, sel.value(0) + sel.value(1));
  // A maximised or minimised window keeps the place it had as a normal one.
  if (windowState() == Qt::WindowNoState) {
    StoreFormPosition(layout.FormPos, this);
    // The resolution is taken while the window is visible; SaveLayout fills in a value if there is
    // none yet.
    if (isVisible())
      layout.FormPos.dpi = ScreenPpi(ScreenOf(this));
  }
  return layout;
}

void TBackupForm::StoreLayout()
{
  FLayout = CurrentLayout();
}

// Works from the stored shares, not from the present sizes, so rounding does not add up over many
// resizes. The first part gets the remainder, which keeps the total unchanged. A splitter without
// a size yet is skipped.
void TBackupForm::ApplyLayout()
{
  const QList<int> tools = spTools->sizes();
  const int tw = tools.value(0) + tools.value(1);
  if (tw > 0) {
    const int a = ToolsPanelWidth(FLayout.CWidth, tw, FPcw);
    spTools->setSizes({tw - a, a});
  }
  const QList<int> sel = spSelection->sizes();
  const int sh = sel.value(0) + sel.value(1);
  if (sh > 0) {
    const int b = SelectionPagesHeight(FLayout.SHeight, sh, FPsh);
    spSelection->setSizes({sh - b, b});
  }
}

void TBackupForm::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  // The children are laid out by now: the splitters keep their shares.
  if (isVisible())
    ApplyLayout();
}

void TBackupForm::InitWindow(bool restore)
{
  // Never below nine tenths of the design size, nor larger than the work
  // area: a smaller screen must still show the whole window.
  QSize least(ScaleForForm(FDefSize.width() * 9 / 10, this), ScaleForForm(FDefSize.height() * 9 / 10, this));
  // The limit leaves 100 pixels of the work area free in both directions, and boundedTo takes the
  // smaller value for width and height separately.
  if (const QScreen* screen = ScreenOf(this))
    least = least.boundedTo(screen->availableGeometry().size() - QSize(100, 100));
  setMinimumSize(least);
  if (restore) {
    // After SetDefaultSize the stored placement is passed over and the window keeps its present
    // size and state.
    if (!FUseDefault) {
      // The normal state comes first so that the stored place applies to the normal window;
      // maximising afterwards leaves that place to return to.
      setWindowState(Qt::WindowNoState);
      RestoreFormPosition(FLayout.FormPos, this);
      if (FLayout.Maximized)
        setWindowState(Qt::WindowMaximized);
    }
  } else {
    setWindowState(Qt::WindowNoState);
    resize(FDefSize);
    FitFormToWorkArea(this);
    FLayout.CWidth = FPcw;
    FLayout.SHeight = FPsh;
  }
  ApplyLayout();
  // Storing after ApplyLayout records what is really in effect, including a design share that
  // replaced an unusable one.
  StoreLayout();
  setWindowTitle(MakeWindowCaption(_("Configure backup task"), QString()));
}

// Changes the stored layout and does not move the window; InitWindow(true) brings it to the
// screen, unless FUseDefault is set.
void TBackupForm::SetDefaultPos()
{
  FLayout.FormPos.xprim = FLayout.FormPos.xmult = FLayout.FormPos.yprim = FLayout.FormPos.ymult = 50;
  FLayout.Maximized = false;
}

void TBackupForm::SetDefaultSize()
{
  FLayout.Maximized = false;
  // Stays set until LoadLayout clears it, and makes InitWindow(true) skip the stored placement.
  FUseDefault = true;
}

void TBackupForm::LoadLayout(const TMemIniFile& ini)
{
  // The copy keeps the position values FLayout already holds and takes size and resolution from
  // the design, to be used as defaults for the reading below.
  TFormPos designed = FLayout.FormPos;
  designed.w = FDefSize.width();
  designed.h = FDefSize.height();
  designed.dpi = logicalDpiX();
  // The last two arguments are the minimum: nine tenths of the design width, but the full design
  // height.
  FLayout.FormPos = ReadFormPlacement(ini, MainWindow, designed, FDefSize.width() * 9 / 10, FDefSize.height());
  FLayout.FormPos.wdiff = 0;
  // The rows fill the window state and the two shares. FormPos, just read, is left alone because
  // its row has no reader.
  ReadSettingRows(LayoutRows(), TIniSettingSource(ini), MainWindow, FLayout);
  resize(FLayout.FormPos.w, FLayout.FormPos.h);
  FUseDefault = false;
}

void TBackupForm::SaveLayout(TMemIniFile& ini) const
{
  // A hidden window has no dependable sizes to measure, so the layout stored last is written
  // instead.
  TEditorLayout layout = isVisible() ? CurrentLayout() : FLayout;
  // The method is const, so the missing resolution is added to the local copy and FLayout stays as
  // it was.
  if (layout.FormPos.dpi <= 0)
    layout.FormPos.dpi = logicalDpiX();
  WriteSettingRows(LayoutRows(), TSettingSink(ini), MainWindow, layout);
}
