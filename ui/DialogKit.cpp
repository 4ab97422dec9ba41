/*
 * Collects the set-up steps and small widgets that dialogs share. SetupKitDialog applies the steps
 * chosen by flags; work that depends on the final layout is left to an event filter that runs at
 * each Show. KitDialogMayShow is a separate test that the caller makes before running a dialog.
 */
#include "ui/DialogKit.h"

#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "ui/FormTranslation.h"
#include "ui/ListControls.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace {

// A layout with wrapped texts needs more height at its least width than
// its minimum size says: the window may not shrink below that height, or
// the texts and the buttons under them are cut.
void KeepWrappedTextsWhole(QWidget* form)
{
  QLayout* layout = form->layout();
  if (!layout || !layout->hasHeightForWidth())
    return;
  // Only ever raises the minimum: if the least width needs 220 and the minimum height is 180, it
  // becomes 220.
  const int least = layout->totalHeightForWidth(form->minimumSizeHint().width());
  if (least > form->minimumHeight())
    form->setMinimumHeight(least);
}

// Must be created with the watched form as its parent: the parent is what it compares events with,
// and it is deleted with the form. The minimum height is raised before fitting, so the fit works
// with the final limit. Returning false lets the form handle its Show event as usual.
class TWorkAreaFitter : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::Show && watched == parent()) {
      KeepWrappedTextsWhole(static_cast<QWidget*>(watched));
      FitFormToWorkArea(static_cast<QWidget*>(watched));
    }
    return false;
  }
};

}  // namespace

void SetupKitDialog(QWidget* form, unsigned flags, const char* domain)
{
  if (flags & kdFitWorkArea)
    form->installEventFilter(new TWorkAreaFitter(form));
  if (flags & kdTranslate)
    TranslateComponent(form, domain);
  // kdAlwaysScale wins over the switch; kdScaleGlyphs alone gives way to it.
  if ((flags & kdAlwaysScale) || ((flags & kdScaleGlyphs) && !ScalingSwitchedOff()))
    ScaleGlyphs(form, 96, ScreenPpi(ScreenOf(form)));
  if (flags & kdReaderTabStops)
    SetReadOnlyTabStops(form, ScreenReaderActive);
}

bool KitDialogMayShow(const QString& title)
{
  if (WindowMessagesInUse())
    return true;
  qCInfo(lcMessages).noquote() << "dialog" << title << "-> cancelled, no windows in use";
  return false;
}

bool HandleKitHintKey(QWidget* form, const QKeyEvent* event, bool textHintFirst)
{
  if (event->key() != Qt::Key_F11 || event->modifiers() != Qt::NoModifier)
    return false;
  // Null when nothing has the focus or it is no line edit; the control's hint is then used.
  const auto* edit = qobject_cast<const QLineEdit*>(form->focusWidget());
  if (textHintFirst && edit && !edit->placeholderText().isEmpty())
    ShowMessageByType(edit->placeholderText(), TMsgDialogType::mdtCustom);
  else
    ShowFocusedControlHint(form);
  return true;
}

QLabel* KitBoldLabel(const QString& text, QWidget* parent)
{
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

// Created without a parent, so the caller must place it in a layout or give it one.
QToolButton* KitSmallButton(const QString& text, const QString& hint, const char* name)
{
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

// Does nothing if either name is empty. A std::exception ends here as a warning, so the closing
// dialog goes on.
void SaveKitComboHistory(const QString& iniName, const QString& section, QComboBox* combo)
{
  if (iniName.isEmpty() || section.isEmpty())
    return;
  try {
    SaveComboHistory(iniName, section, true, combo, -1, false);
  } catch (const std::exception& e) {
    qCWarning(lcFoundation).noquote() << "history of" << combo->objectName() << "not saved:" << e.what();
  }
}

// The row has no parent until the caller adds it to a layout. defaultButton must not be null; it
// is made default after the loop has taken auto-default from the listed buttons, so focus on
// another one does not move the default.
QHBoxLayout* KitButtonRow(std::initializer_list<QPushButton*> buttons, QPushButton* defaultButton)
{
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  defaultButton->setDefault(true);
  return row;
}
