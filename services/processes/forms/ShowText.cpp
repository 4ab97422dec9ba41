#include "services/processes/forms/ShowText.h"

#include "services/processes/ProcessRunner.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QThread>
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
  FButtons->setVisible(false);
  show();
  QElapsedTimer shown;
  shown.start();
  while (shown.elapsed() < qint64(delaySeconds) * 1000) {
    QCoreApplication::processEvents();
    QThread::msleep(100);
  }
  close();
}

QString TfrmShow::Text() const
{
  return FMemo->toPlainText();
}

bool TfrmShow::ButtonsVisible() const
{
  return !FButtons->isHidden();
}

void ShowTextWindow(const QString& title, const QString& text, int delaySeconds)
{
  TfrmShow window;
  window.Execute(title, text, delaySeconds);
}

namespace {
void ShowProcessText(const QString& title, const QString& text)
{
  ShowTextWindow(title, text, 0);
}
}  // namespace

void InstallProcessTextWindow()
{
  SetProcessTextViewer(&ShowProcessText);
}
