/*
 * Shows a result text with an icon and a list of details that folds in and out below it. The
 * constructor builds the widgets and image lists once; Execute fills them, folds the list and runs
 * the dialog modally. SetDetailsShown is the one place that changes the fold, and it keeps the
 * button's arrow, the list and the height limits in step. ShowDetailInfo wraps all this in a
 * single call.
 */
#include "programs/ravelin/forms/DetailInfoDlg.h"

#include "foundation/LangUtils.h"
#include "ui/DialogKit.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ravelin {

namespace {

// Design sizes at 96 pixels per inch.
constexpr int TopHeight = 91;
constexpr int DetailsHeight = 94;
constexpr int DesignWidth = 440;

QPixmap StandardPixmap(QStyle::StandardPixmap which, int size)
{
  return QApplication::style()->standardIcon(which).pixmap(size, size);
}

}  // namespace

TDetailInfoDialog::TDetailInfoDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      pnTop(new QWidget(this)),
      imIcon(new QLabel(pnTop)),
      laInfo(new QLabel(pnTop)),
      btDetails(new QPushButton(QStringLiteral("Details"), pnTop)),
      OKBtn(new QPushButton(QStringLiteral("OK"), pnTop)),
      lbDetails(new QListWidget(this)),
      ilIcon(QSize(32, 32)),
      ilButton(QSize(16, 16))
{
  setObjectName(QStringLiteral("DetailInfoDialog"));
  setWindowTitle(QStringLiteral("Information"));
  pnTop->setObjectName(QStringLiteral("pnTop"));
  imIcon->setObjectName(QStringLiteral("imIcon"));
  laInfo->setObjectName(QStringLiteral("laInfo"));
  btDetails->setObjectName(QStringLiteral("btDetails"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  lbDetails->setObjectName(QStringLiteral("lbDetails"));
  // The caller's texts come translated.
  laInfo->setProperty("tn_notranslate", true);
  lbDetails->setProperty("tn_notranslate", true);
  lbDetails->setTextElideMode(Qt::ElideNone);
  lbDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  laInfo->setWordWrap(true);
  // Plain text, so that angle brackets in a message are shown and not taken as markup.
  laInfo->setTextFormat(Qt::PlainText);
  laInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  imIcon->setFixedSize(ilIcon.Size());

  // The order must match TInfoIcon, whose value Execute uses as the index.
  ilIcon.Add(StandardPixmap(QStyle::SP_MessageBoxInformation, 32));
  ilIcon.Add(StandardPixmap(QStyle::SP_MessageBoxCritical, 32));
  // Index 0 is the arrow for shown details, 1 for folded ones; SetDetailsShown relies on this
  // order.
  ilButton.Add(StandardPixmap(QStyle::SP_ArrowUp, 16));
  ilButton.Add(StandardPixmap(QStyle::SP_ArrowDown, 16));
  btDetails->setIconSize(ilButton.Size());
  // With this off, Enter presses OK even while the Details button has the focus.
  btDetails->setAutoDefault(false);
  OKBtn->setDefault(true);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(btDetails);
  buttons->addStretch();
  auto* top = new QHBoxLayout(pnTop);
  top->addWidget(imIcon, 0, Qt::AlignTop);
  top->addWidget(laInfo, 1);
  top->addLayout(buttons);
  // SetDetailsShown takes this height as that of the folded dialog.
  pnTop->setFixedHeight(ScaleForForm(TopHeight, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnTop);
  layout->addWidget(lbDetails, 1);

  connect(btDetails, &QPushButton::clicked, this, &TDetailInfoDialog::btDetailsClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
  resize(ScaleForForm(DesignWidth, this), pnTop->height());
}

void TDetailInfoDialog::Execute(const QPoint& pos, const QString& title, const QString& info, TInfoIcon icon,
                                const QStringList& details)
{
  // The title stays on the object: a later call with an empty title keeps the one set before.
  if (!title.isEmpty())
    setWindowTitle(title);
  if (!KitDialogMayShow(windowTitle()))
    return;
  imIcon->setPixmap(ilIcon.Image(static_cast<int>(icon)));
  laInfo->setText(info);
  lbDetails->clear();
  lbDetails->addItems(details);
  // Whole lines, scrolled sideways; each also as its tooltip.
  for (int i = 0; i < lbDetails->count(); ++i)
    lbDetails->item(i)->setToolTip(details[i]);
  // Folded before it is placed, so that the dialog already has its small height then.
  SetDetailsShown(false);
  SetFormPosition(this, pos, false);
  OKBtn->setFocus();
  exec();
}

void TDetailInfoDialog::btDetailsClick()
{
  SetDetailsShown(!FShowDetails);
}

void TDetailInfoDialog::SetDetailsShown(bool shown)
{
  FShowDetails = shown;
  btDetails->setIcon(ilButton.Icon(shown ? 0 : 1));
  lbDetails->setVisible(shown);
  const int top = pnTop->height();
  if (shown) {
    // Folding fixed both height limits, so both must be lifted before the resize can take effect.
    // At 96 pixels per inch the dialog grows from 91 to 91 + 94 = 185 pixels, and the user can
    // drag it taller but not lower.
    setMinimumHeight(top + ScaleForForm(DetailsHeight, this));
    setMaximumHeight(QWIDGETSIZE_MAX);
    resize(width(), top + ScaleForForm(DetailsHeight, this));
  } else {
    setFixedHeight(top);
  }
}

// Keys the hint handler does not take go on to QDialog, which keeps Escape and Enter working.
void TDetailInfoDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

void ShowDetailInfo(const QPoint& pos, const QString& title, const QString& info, TInfoIcon icon,
                    const QStringList& details)
{
  TDetailInfoDialog dialog(MainForm());
  dialog.Execute(pos, title, info, icon, details);
}

}  // namespace ravelin
