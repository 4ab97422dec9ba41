/*
 * Finds a run log, opens it in the shared text viewer and deletes logs on request. ProtView
 * settles which file to show, asking when the last log is missing, and ShowOtherLog takes a picked
 * one; both hand it to ShowProt, which opens the viewer with the settings from ViewerArgs.
 * Deleting from the viewer and through ProtDel goes through DeleteLogWithMessage, so both refuse a
 * log in use in the same way. LastLogFile changes here only after ProtDel has deleted a log.
 */
#include "backup/forms/LogViewer.h"

#include "backup/RunLog.h"
#include "backup/RunLogFiles.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Translation.h"
#include "ui/SelectDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// "Log files (*.log);;all (*.*)" for Qt's dialogs from the suite's "a|b|c|d" filter.
QString QtFilter(const QString& filter)
{
  const QStringList parts = filter.split(u'|');
  QStringList out;
  // Parts are taken in pairs of label and pattern; a last label without a pattern is dropped, and
  // an empty filter gives an empty string.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
  return out.join(QStringLiteral(";;"));
}

TMissingLogChoice AskOtherLog(const QString& file)
{
  const int choice = ChooseButton(_("Show log"), _("Log file not found: ") + u'\n' + file + u'\n' + _("Show other log file?"),
                                  TMsgDlgType::mtConfirmation, false, {_("Select"), _("Default")});
  // A result other than the two button indexes becomes None, on which ProtView returns without a
  // message.
  return choice == 0 ? TMissingLogChoice::Select : choice == 1 ? TMissingLogChoice::Default : TMissingLogChoice::None;
}

}  // namespace

bool DeleteLogWithMessage(const QString& fileName)
{
  switch (DeleteLogFile(fileName)) {
  case TLogDeleteResult::Deleted:
  // A log that is already gone counts as deleted, so ProtDel moves LastLogFile on in that case
  // too.
  case TLogDeleteResult::Missing: return true;
  case TLogDeleteResult::InUse:
    ErrorMessage(SafeFormat(_("The log file \"%s\" is in use by a running backup and was not deleted."),
                            {QFileInfo(fileName).fileName()}));
    return false;
  case TLogDeleteResult::Failed: break;
  }
  ErrorMessage(SafeFormat(_("The log file \"%s\" could not be deleted."), {QFileInfo(fileName).fileName()}));
  return false;
}

TShowTextDialog::TShowArgs TLogViewer::ViewerArgs(const QString& fileName, bool allowEdit) const
{
  TShowTextDialog::TShowArgs a;
  a.Title = MakeWindowCaption(_("Show log file"), QString());
  a.FileName = fileName;
  a.PrevCap1 = _("Previous section");
  a.NextCap1 = _("Next section");
  a.SrchText1 = LogSectionMarker(ProgramName);
  a.PrevCap2 = _("Previous error");
  a.NextCap2 = _("Next error");
  a.SrchText2 = TLogMarker::Error;
  a.Filter = LogFileFilter();
  a.DlgType = EditorVisible ? TShowDlgType::stShow : TShowDlgType::stModal;
  // Erase is taken out of the full set first and comes back only with allowEdit.
  a.Buttons = AllShowDlgButtons & ~ShowBtn(sbErase);
  if (allowEdit)
    a.Buttons |= ShowBtn(sbErase);
  a.CodePage = 0;
  a.DeleteFile = DeleteLogWithMessage;
  return a;
}

bool TLogViewer::ShowProt(const QString& logName, bool allowEdit)
{
  const QString file = logName.isEmpty() ? DefaultLogFile : logName;
  if (file.isEmpty() || !QFileInfo(file).isFile())
    return false;
  // Done after the file test, so a request for a missing log leaves the open viewer as it is.
  if (TShowTextDialog* open = SharedTextViewer(); open && open->isVisible())
    open->close();
  ShowTextFile(ViewerArgs(file, allowEdit), Printer);
  return true;
}

QString TLogViewer::AskForLogFile() const
{
  if (SelectLogFile)
    return SelectLogFile();
  return QFileDialog::getOpenFileName(nullptr, _("Load log"), LogDir, QtFilter(LogFileFilter()));
}

void TLogViewer::ProtView(bool checkMode, bool allowEdit, bool runLogOpen)
{
  QString file = LastLogFile;
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    // The choice holds for this call: file is a local copy, and LastLogFile keeps the missing
    // name.
    const TMissingLogChoice choice = (ChooseOtherLog ? ChooseOtherLog : AskOtherLog)(file);
    if (choice == TMissingLogChoice::Select) {
      file = AskForLogFile();
      if (file.isEmpty())
        return;
    } else if (choice == TMissingLogChoice::Default) {
      file = DefaultLogFile;
    } else {
      return;
    }
  }
  // A missing default log and a checkMode call without an open run log both end in the same
  // message.
  const bool shown = (!checkMode || runLogOpen) && ShowProt(file, allowEdit);
  if (!shown)
    InfoMessage(_("No log available!"));
}

void TLogViewer::ProtDel(const QPoint& pos)
{
  const QString file = LogToDelete(LastLogFile, DefaultLogFile);
  if (file.isEmpty()) {
    ErrorMessageAt(pos, _("No log available!"), TDefaultMonitor::dmActiveForm);
    return;
  }
  if (!ConfirmMessageAt(pos, SafeFormat(_("Delete log file \"%s\"?"), {QFileInfo(file).fileName()}),
                        TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm))
    return;
  // LastLogFile keeps its value when the deletion is refused or fails, so the log can still be
  // shown.
  if (DeleteLogWithMessage(file))
    LastLogFile = LastLogAfterDelete(DefaultLogFile);
}

void TLogViewer::ShowOtherLog()
{
  const QString file = AskForLogFile();
  // The test is needed because ShowProt takes an empty name for the default log; a cancelled
  // dialog would open that one.
  if (!file.isEmpty())
    ShowProt(file, true);
}
