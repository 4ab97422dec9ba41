#pragma once
// TMailStatus: the small status window while a mail is sent (the test mail
// of the mail dialog, the report mail of a run). It shows a caption and a
// text with a moving bar or the share of the message sent, and, where the
// caller allows it, a Cancel button whose press stops the delivery at its
// next step. The window's events are processed at every step, so the bar
// moves and Cancel is seen while the mailer blocks the GUI thread.
// GUI thread only.

#include <QString>

class TStatusWindow;

class TMailStatus {
public:
  explicit TMailStatus(TStatusWindow& window) : FWindow(window) {}

  // moving: a moving bar while the size is unknown, else a bar from 0.
  void Show(const QString& caption, const QString& text, bool allowCancel, bool moving);
  // The share of the message sent (0 to 100); processes the window's events.
  void SetProgress(int percent);
  // Cancel was pressed since Show.
  bool Cancelled() const;
  void Close();

private:
  TStatusWindow& FWindow;
};
