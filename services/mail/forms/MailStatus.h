#pragma once
// TMailStatus: the small status window while a mail is sent (the test mail
// of the mail dialog). It shows a caption and a text with a moving bar or
// the share of the message sent, and, where the caller allows it, a Cancel
// button whose press stops the delivery at its next step. The mail goes on
// a thread of its own: its steps reach the window as queued calls, so the
// bar moves and Cancel answers while the mail is sent.
// Made on the GUI thread; the calls may come from any thread.

#include <QString>

class TStatusWindow;

class TMailStatus {
public:
  explicit TMailStatus(TStatusWindow& window) : FWindow(window) {}

  // moving: a moving bar while the size is unknown, else a bar from 0.
  void Show(const QString& caption, const QString& text, bool allowCancel, bool moving);
  // The share of the message sent (0 to 100).
  void SetProgress(int percent);
  // Cancel was pressed since Show.
  bool Cancelled() const;
  void Close();

private:
  TStatusWindow& FWindow;
};
