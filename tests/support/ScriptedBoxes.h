#pragma once
// A message presenter for tests: records the boxes and answers each with
// the next scripted result (Cancel when the script has run out); OnBox runs
// before the answer. Install it with SetMessagePresenter.

#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"

#include <QStringList>
#include <QVector>

#include <functional>

class TScriptedBoxes : public TMessagePresenter {
public:
  QStringList Hints;
  QVector<TModalResult> Answers;
  std::function<void()> OnBox;

  TModalResult ShowMessageBox(const QPoint&, const QString& hint, int, TMsgDialogType, TMsgDlgBtn,
                              TDefaultMonitor) override
  {
    Hints << hint;
    if (OnBox)
      OnBox();
    return Answers.value(Hints.size() - 1, TModalResult::mrCancel);
  }
  TModalResult TimedMessageDialog(const QString&, const QString& msg, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn,
                                  const QPoint&, int, TDefaultMonitor) override
  {
    Hints << msg;
    return TModalResult::mrCancel;
  }
};
