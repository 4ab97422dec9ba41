/*
 * Keeps window places across monitor changes, mutes tool tips and runs the file dialogs for task
 * files. A place holds separate coordinates for one and for several monitors but a single size;
 * storing fills the pair that fits the present desktop, and restoring reads that pair and fits it
 * into the work area before moving the form. The task file choosers turn a "name|mask" text into
 * Qt's filter form.
 */
#include "ui/ProgWinUtils.h"

#include "ui/ShowMessageDlg.h"
#include "ui/ViewEnums.h"
#include "ui/WindowUtils.h"

#include "foundation/Translation.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QScreen>
#include <QWidget>

namespace {

bool IsMultiMonitor()
{
  return QGuiApplication::screens().size() > 1;
}

// Swallows the tool-tip events of the controls it watches.
class THintBlocker : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

const char* const HintBlockerName = "tn_hintblocker";

}  // namespace

// Changes pos as well as returning the point: in a work area 1040 high, a stored height of 1000
// exceeds 940 and becomes 940. The position is then fitted with the adjusted size.
QPoint FitStoredPosition(TFormPos& pos, bool multiMonitor, const QRect& wa)
{
  if (wa.width() - 100 < pos.w)
    pos.w = wa.width() - 50;
  if (wa.height() - 100 < pos.h)
    pos.h = wa.height() - 100;
  const QPoint stored = multiMonitor ? QPoint(pos.xmult, pos.ymult) : QPoint(pos.xprim, pos.yprim);
  return KeepInsideWorkArea(stored, QSize(pos.w, pos.h), wa, 50);
}

// A hidden form leaves pos untouched. The coordinates of the other monitor setup are kept, and
// pos.dpi is not set here although RestoreFormPosition compares against it.
void StoreFormPosition(TFormPos& pos, const QWidget* form)
{
  if (!form->isVisible())
    return;
  if (IsMultiMonitor()) {
    pos.xmult = form->x();
    pos.ymult = form->y();
  } else {
    pos.xprim = form->x();
    pos.yprim = form->y();
  }
  pos.w = form->width();
  pos.h = form->height();
}

void RestoreFormPosition(TFormPos& pos, QWidget* form)
{
  const bool multi = IsMultiMonitor();
  const QScreen* screen = multi ? ScreenNearest(QPoint(pos.xmult, pos.ymult)) : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  // Must come before the resize, because FitStoredPosition may alter pos.w and pos.h, which are
  // used there.
  form->move(FitStoredPosition(pos, multi, screen->availableGeometry()));
  if (ScreenPpi(screen) == pos.dpi) {
    form->resize(pos.w, pos.h);
  } else {
    pos.w = form->width();
    pos.h = form->height();
  }
  // Not zero when the form did not take the stored width, for instance because of its minimum or
  // maximum size.
  pos.wdiff = form->width() - pos.w;
}

void SetShowHints(QWidget* control, bool show)
{
  // THintBlocker has no Q_OBJECT, so the type alone does not single it out; the object name does.
  // One blocker per control is reused, and the control owns it.
  auto* blocker = control->findChild<THintBlocker*>(QLatin1String(HintBlockerName), Qt::FindDirectChildrenOnly);
  if (!blocker) {
    blocker = new THintBlocker(control);
    blocker->setObjectName(QLatin1String(HintBlockerName));
  }
  // Covers the descendants that exist now, not the control itself or children added later.
  for (QWidget* w : control->findChildren<QWidget*>()) {
    if (show)
      w->removeEventFilter(blocker);
    else
      w->installEventFilter(blocker);
  }
}

int ScaleForMonitor(int value, const QWidget* form)
{
  return ScaleForForm(value, form);
}

void SetDialogFileTypes(QFileDialog* fileTypes, const QString& filter)
{
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  // "Text|*.txt;*.log|All|*" gives "Text (*.txt *.log)" and "All (*)"; a last name without a mask
  // is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString masks = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
    filters.append(parts[i] + QStringLiteral(" (") + masks + u')');
  }
  fileTypes->setNameFilters(filters);
}

QString ChooseTaskFileOfType(QWidget* parent, const QString& title, const QString& dir, bool save,
                             const QString& typeText, const QString& ext)
{
  if (!WindowMessagesInUse())
    return QString();
  // "Backup tasks|*.%s" with "buj" becomes "Backup tasks (*.buj);;" followed by the entry for all
  // files. The closing bracket is added once, so typeText must hold exactly one "|".
  const QString filter = QString(typeText).replace(QStringLiteral("%s"), ext).replace(u'|', QStringLiteral(" (")) +
                         QStringLiteral(");;") + _("all") + QStringLiteral(" (*)");
  QFileDialog dialog(parent, title, dir, filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(ext);
  // When saving, a path that is not a folder counts as a proposed file name even if no such file
  // exists yet.
  if (QFileInfo(dir).isFile() || (save && !QFileInfo(dir).isDir()))
    dialog.selectFile(dir);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString ChooseBackupTaskFile(QWidget* parent, const QString& title, const QString& dir, bool save)
{
  return ChooseTaskFileOfType(parent, title, dir, save, _("Backup tasks|*.%s"), QStringLiteral("buj"));
}
