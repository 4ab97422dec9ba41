#pragma once
// Modal windows of the editor answered as a user answers them, in the order
// they open, while the windowed message boxes are in use.

#include "editor/dialogs/ConfirmDialogs.h"
#include "foundation/MsgTypes.h"
#include "ui/ShowMessageDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <vector>

// Answers every modal window as it opens, from two scripts: the
// source-deletion confirmation (Yes or No) and the message boxes (their
// "Yes" or "No" button); the texts of the boxes are kept. A window with no
// answer left is cancelled, so a test fails instead of hanging. The
// windowed message boxes are in use while it lives.
class TModalScript : public QObject {
public:
  std::vector<bool> Deletion;
  QVector<TModalResult> Boxes;
  QStringList Texts;
  int Unexpected = 0;

  TModalScript()
  {
    UseWindowMessages(true);
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Answer(); });
    FTimer.start();
  }
  ~TModalScript() override { UseWindowMessages(false); }

private:
  void Answer()
  {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible())
      return;
    if (auto* d = qobject_cast<TConfirmDeleteDialog*>(w)) {
      if (Deletion.empty()) {
        ++Unexpected;
        d->reject();
        return;
      }
      const bool yes = Deletion.front();
      Deletion.erase(Deletion.begin());
      (yes ? d->YesBtn : d->NoBtn)->click();
    } else if (auto* m = qobject_cast<TShowMsgDialog*>(w)) {
      Texts << m->stInfo->text();
      const QString want = Boxes.isEmpty() ? QString() : Boxes.takeFirst() == TModalResult::mrYes ? "Yes" : "No";
      for (QPushButton* b : {m->btLeft, m->btCenter, m->btClose})
        if (b->isVisible() && QString(b->text()).remove('&') == want) {
          b->click();
          return;
        }
      ++Unexpected;
      static_cast<QDialog*>(m)->reject();
    } else if (auto* other = qobject_cast<QDialog*>(w)) {
      ++Unexpected;
      other->reject();
    }
  }

  QTimer FTimer;
};
