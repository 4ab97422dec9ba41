/*
 * Builds and drives the window that reports on a running operation. ShowStatus sets the title, the
 * text and the Cancel button and, for a window not yet visible, prepares the bar and the place;
 * SetStatus, SetInfo and SetProgress then change single parts. Cancel and Esc only raise FStopped,
 * which the operation has to poll and act on itself. Hiding the window stops the bar.
 */
#include "ui/StatusWindow.h"

#include "foundation/LangUtils.h"
#include "foundation/LogCategories.h"
#include "ui/DialogKit.h"
#include "ui/ProgressBar.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Design sizes at 96 pixels per inch.
constexpr int ClientWidth = 380;
constexpr int Margin = 10;
constexpr int LineHeight = 17;
constexpr int BarTop = 52, BarHeight = 16;
constexpr int CancelTop = 76, CancelWidth = 90, CancelHeight = 25;

}  // namespace

TStatusWindow::TStatusWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      StatusLabel(new QLabel(this)),
      ProgLabel(new QLabel(this)),
      ProgressBar(new TNewProgressBar(this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("StatusWindow"));
  setWindowTitle(QStringLiteral("Status"));
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  ProgLabel->setObjectName(QStringLiteral("ProgLabel"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  for (QLabel* label : {StatusLabel, ProgLabel}) {
    // Plain text, so that a name with angle brackets is not taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setProperty("tn_notranslate", true);  // the caller's texts come translated
  }
  ProgressBar->SetBackColor(clBtnHighlight);
  ProgressBar->SetTransparent(false);
  ProgressBar->SetBarWidth(50);
  ProgressBar->SetBorder(0);
  ProgressBar->SetInterval(10);
  ProgressBar->SetStyle(TNewProgressBarStyle::npsNormal);
  ProgressBar->SetPosition(0);
  btnCancel->setAutoDefault(false);
  connect(btnCancel, &QPushButton::clicked, this, &TStatusWindow::btnCancelClick);

  const int w = ScaleForForm(ClientWidth, this);
  const int m = ScaleForForm(Margin, this);
  StatusLabel->setGeometry(m, m, w - 2 * m, ScaleForForm(LineHeight, this));
  ProgLabel->setGeometry(m, ScaleForForm(30, this), w - 2 * m, ScaleForForm(LineHeight, this));
  ProgressBar->setGeometry(m, ScaleForForm(BarTop, this), w - 2 * m, ScaleForForm(BarHeight, this));
  btnCancel->setGeometry(0, ScaleForForm(CancelTop, this), ScaleForForm(CancelWidth, this),
                         ScaleForForm(CancelHeight, this));
  // bottom() is the last row inside the button, hence the 1: unscaled, 76 + 25 gives 101, and 5
  // pixels of margin make a height of 106.
  resize(w, btnCancel->geometry().bottom() + 1 + ScaleForForm(5, this));
  CenterCancelButton();
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
}

void TStatusWindow::ShowStatus(const QPoint& pos, const QString& titel, const QString& stat, bool allowBreak,
                               int interval)
{
  const bool wasVisible = isVisible();
  // A Cancel not yet read is forgotten here, so Stopped() has to be asked before the next
  // ShowStatus.
  FStopped = false;
  const int buttonBottom = btnCancel->geometry().bottom() + 1;
  // Without Cancel the window ends at the button's top edge, unscaled at 76 instead of 106.
  setFixedHeight(allowBreak ? buttonBottom + ScaleForForm(5, this) : btnCancel->y());
  btnCancel->setVisible(allowBreak);
  if (!wasVisible || !titel.isEmpty())
    setWindowTitle(titel);
  ProgLabel->clear();
  StatusLabel->setText(stat);

  if (!WindowMessagesInUse()) {
    qCInfo(lcMessages).noquote() << "status" << (titel.isEmpty() ? QString() : titel + u':') << stat;
    return;
  }
  if (!wasVisible) {
    if (interval > 0) {
      ProgressBar->SetStyle(TNewProgressBarStyle::npsContinuous);
      ProgressBar->SetInterval(interval);
      ProgressBar->Start();
      ProgressBar->show();
    } else if (interval < 0) {
      ProgressBar->SetStyle(TNewProgressBarStyle::npsNormal);
      ProgressBar->SetPosition(0);
    } else {
      ProgressBar->hide();
    }
    SetFormPosition(this, pos, false);
    // Qt holds back the resize event of a hidden window until it is shown, so the button is
    // centred here directly.
    CenterCancelButton();
  }
  if (wasVisible) {
    // repaint draws at once, where update would wait for the event loop.
    repaint();
  } else {
    show();
    raise();
  }
}

// The labels are as wide as the bar, so one measure serves both. The text given to ShowStatus does
// not pass through here and is not shortened.
void TStatusWindow::SetPathLine(QLabel* label, const QString& text)
{
  label->setText(MinimizeName(text, label->font(), ProgressBar->width()));
}

void TStatusWindow::SetStatus(const QString& text)
{
  SetPathLine(StatusLabel, text);
}

void TStatusWindow::SetInfo(const QString& text)
{
  SetPathLine(ProgLabel, text);
}

void TStatusWindow::SetProgress(int position)
{
  ProgressBar->SetPosition(qBound(ProgressBar->Min(), position, ProgressBar->Max()));
}

void TStatusWindow::btnCancelClick()
{
  FStopped = true;
}

void TStatusWindow::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Escape && btnCancel->isVisible()) {
    btnCancel->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TStatusWindow::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  CenterCancelButton();
}

void TStatusWindow::hideEvent(QHideEvent* event)
{
  // A hidden moving block would go on waking the program every few ms.
  ProgressBar->Stop();
  QWidget::hideEvent(event);
}

// Only x changes, because ShowStatus takes the window height from the button's y. With the design
// sizes x becomes (380 - 90) / 2 = 145.
void TStatusWindow::CenterCancelButton()
{
  btnCancel->move((width() - btnCancel->width()) / 2, btnCancel->y());
}
