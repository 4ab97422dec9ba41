/*
 * Shows one check box per error class and turns a bit mask into check marks and back. The
 * constructor builds the boxes once; Execute fills them from the caller's mask, runs the dialog
 * modally and rebuilds the mask from the boxes when it is accepted. Box i stands for bit 1 << i in
 * both directions, so the order of the captions is part of the mask's meaning.
 */
#include "scheduling/forms/ErrorActionDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "ui/DialogKit.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

TErrorActionDialog::TErrorActionDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      gbSettings(new QGroupBox(this)), OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("ErrorActionDialog"));
  setWindowTitle(QStringLiteral("Subsequent action"));
  gbSettings->setObjectName(QStringLiteral("gbSettings"));
  const char* captions[ErrorActionCount] = {"Task file not found", "Destination not accessible",
                                            "Source directory not found", "Invalid task configuration",
                                            "Other errors during backup"};
  auto* boxes = new QVBoxLayout(gbSettings);
  for (int i = 0; i < ErrorActionCount; ++i) {
    cbErr[i] = new QCheckBox(QString::fromLatin1(captions[i]), gbSettings);
    // Object names carry the bit value rather than the index: i = 3 gives cbErr8.
    cbErr[i]->setObjectName(QStringLiteral("cbErr%1").arg(1 << i));
    boxes->addWidget(cbErr[i]);
  }
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbSettings);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
}

bool TErrorActionDialog::Execute(const QPoint& pos, const QString& subAction, int& checkMask)
{
  // The title changes the size the layout needs, so it is set before adjustSize, and the dialog
  // has its final size before it is positioned.
  gbSettings->setTitle(SafeFormat(_("No %s on these errors"), {subAction}));
  for (int i = 0; i < ErrorActionCount; ++i)
    cbErr[i]->setChecked((checkMask & (1 << i)) != 0);
  adjustSize();
  SetFormPosition(this, pos, false);
  if (!KitDialogMayShow(windowTitle()) || exec() != QDialog::Accepted)
    return false;
  // Built from zero, so bits without a box are dropped: 33 shows only the first box checked and
  // comes back as 1.
  checkMask = 0;
  for (int i = 0; i < ErrorActionCount; ++i)
    if (cbErr[i]->isChecked())
      checkMask |= 1 << i;
  return true;
}

void TErrorActionDialog::keyPressEvent(QKeyEvent* event)
{
  if (HandleKitHintKey(this, event, false))
    return;
  QDialog::keyPressEvent(event);
}

bool EditErrorActions(const QPoint& pos, const QString& subAction, int& checkMask)
{
  TErrorActionDialog dialog;
  return dialog.Execute(pos, subAction, checkMask);
}
