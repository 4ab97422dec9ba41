/*
 * Builds what the editor's dialogs have in common: the kit set-up with its shortcut keys, the row
 * of OK and Cancel, and number fields with a fixed range. RangeField creates such a field,
 * WithUpDown wraps it for a layout and RangeValue reads it back. The name of the settings file is
 * held in one string that all callers share.
 */
#include "editor/dialogs/DialogBase.h"

#include "foundation/LangUtils.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"

#include "foundation/InitProg.h"
#include "ui/ShowMessageDlg.h"

#include <QDialog>
#include <QShortcut>
#include <QHBoxLayout>
#include <QPushButton>

void SetupEditorDialog(QDialog* dialog)
{
  SetupKitDialog(dialog, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
  auto* hint = new QShortcut(QKeySequence(Qt::Key_F11), dialog);
  QObject::connect(hint, &QShortcut::activated, dialog, [dialog] { ShowFocusedControlHint(dialog); });
}

void SetDialogHelpTopic(QDialog* dialog, const QString& topic)
{
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
  // The topic is captured by value, because the caller's string may be gone when F1 is pressed.
  QObject::connect(help, &QShortcut::activated, dialog, [topic] { ShowHelpTopic(topic); });
}

QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
  ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(QStringLiteral("OKBtn"));
  cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return KitButtonRow({ok, cancel}, ok);
}

TRangeEdit* RangeField(QWidget* parent, int minValue, int maxValue, int value)
{
  auto* edit = new TRangeEdit(parent);
  edit->SetMinValue(minValue);
  edit->SetMaxValue(maxValue);
  edit->SetValue(value);
  edit->setMaximumWidth(80);
  return edit;
}

int RangeValue(TRangeEdit* edit)
{
  // A typed 9000 in a field of 1 to 7200 reads as 7200, a typed 0 as 1.
  return int(qBound(edit->MinValue(), edit->Value(), edit->MaxValue()));
}

QWidget* WithUpDown(TRangeEdit* edit)
{
  auto* box = new QWidget(edit->parentWidget());
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // From here on the box owns the field, so its old parent has to be read before this, when the
  // box is created.
  edit->setParent(box);
  row->addWidget(edit);
  auto* upDown = new TNumUpDown(box);
  upDown->SetAssociate(edit);
  upDown->setFixedWidth(16);
  upDown->setMinimumHeight(edit->sizeHint().height());
  row->addWidget(upDown);
  row->addStretch(1);
  return box;
}

namespace {
QString gEditorDialogsIni;
}

void SetEditorDialogsIni(const QString& iniName)
{
  gEditorDialogsIni = iniName;
}

const QString& EditorDialogsIni()
{
  return gEditorDialogsIni;
}
