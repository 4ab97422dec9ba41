/*
 * Puts a program's output into a read-only text window, either modally or for a number of seconds.
 * The process runner is given ShowProcessText, which moves the call to the GUI thread where
 * needed; ShowTextWindow then makes the window and Execute picks the mode. Who frees the window
 * depends on that mode.
 */
#include "services/processes/forms/ShowText.h"

#include "services/processes/ProcessRunner.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TfrmShow::TfrmShow(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmShow"));
  setWindowTitle(tr("Show text"));
  resize(496, 283);
  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("memShow"));
  FMemo->setReadOnly(true);
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Click focus keeps the text out of the Tab order, which leaves the keyboard to the OK button.
  FMemo->setFocusPolicy(Qt::ClickFocus);
  FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  box->setObjectName(QStringLiteral("panButtons"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  FButtons = box;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FMemo);
  layout->addWidget(box);
}

void TfrmShow::Execute(const QString& title, const QString& text, int delaySeconds)
{
  if (text.isEmpty())
    return;
  setWindowTitle(title);
  FMemo->setPlainText(text);
  if (delaySeconds == 0) {
    FButtons->setVisible(true);
    exec();
    return;
  }
  // Shown for a while beside the caller, which goes on meanwhile.
  FButtons->setVisible(false);
  show();
  // The window is the timer's context object, so the pending call is dropped if the window is
  // deleted earlier.
  QTimer::singleShot(delaySeconds * 1000, this, &QWidget::close);
}

QString TfrmShow::Text() const
{
  return FMemo->toPlainText();
}

bool TfrmShow::ButtonsVisible() const
{
  // isHidden reads the box's own flag; isVisible would also be false while the dialog itself is
  // not shown.
  return !FButtons->isHidden();
}

void ShowTextWindow(const QString& title, const QString& text, int delaySeconds)
{
  if (delaySeconds == 0) {
    TfrmShow window;
    window.Execute(title, text, 0);
    return;
  }
  auto* window = new TfrmShow;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->Execute(title, text, delaySeconds);
  // Execute shows nothing for an empty text, so no close would ever free the window.
  if (!window->isVisible())
    delete window;
}

namespace {
// A run on a thread of its own shows the text through the GUI thread and
// goes on once it has been closed.
void ShowProcessText(const QString& title, const QString& text)
{
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call to the current thread would deadlock, hence the direct call.
  if (!app || QThread::currentThread() == app->thread())
    ShowTextWindow(title, text, 0);
  else
    QMetaObject::invokeMethod(app, [&] { ShowTextWindow(title, text, 0); }, Qt::BlockingQueuedConnection);
}
}  // namespace

void InstallProcessTextWindow()
{
  SetProcessTextViewer(&ShowProcessText);
}
