/*
 * Decides what becomes of a task file when another instance is already running, and sends that
 * instance at most one task request and one show request. A missing file, a cancel, a local run or
 * a failed hand-over returns early, so the show request is not sent then.
 */
#include "main/SecondStart.h"

#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "main/CommandLineJobs.h"
#include "main/InstanceChannel.h"

#include <QFileInfo>

namespace {

constexpr int HandOverTimeoutMs = 5000;


// False, with the reason in result, when the instance did not take the request.
bool Send(const QString& socketPath, const TInstanceMessage& message, TSecondStart& result)
{
  QString error;
  if (SendToInstance(socketPath, message, HandOverTimeoutMs, &error, &result.Note))
    return true;
  result.Error = _("The task could not be handed to the running Tarnwick: %1").arg(error);
  result.ExitCode = 5;
  return false;
}

}  // namespace

TSecondStart HandOverToInstance(const QString& socketPath, const QString& taskFile, bool plainStart,
                                const TStartChooser& choose)
{
  TSecondStart result;
  if (!taskFile.isEmpty()) {
    // Checked before the chooser runs, so the user is not asked about a file that is missing.
    if (!QFileInfo(taskFile).isFile()) {
      result.Error = FileNotFoundText(taskFile);
      result.ExitCode = 1;
      return result;
    }
    TInstanceRequest request = TInstanceRequest::Open;
    if (!IsToolTaskFile(taskFile)) {
      // Without a chooser the task goes to the control panel. Edit keeps the Open request set
      // above, as tool tasks do.
      switch (choose ? choose(taskFile) : TStartChoice::ControlPanel) {
      case TStartChoice::Cancel: return result;
      case TStartChoice::Start: result.RunHere = true; return result;
      case TStartChoice::Edit: break;
      case TStartChoice::ControlPanel: request = TInstanceRequest::Panel; break;
      }
    }
    if (!Send(socketPath, {request, taskFile}, result))
      return result;
  }
  if (plainStart)
    SendToInstance(socketPath, TInstanceMessage{TInstanceRequest::Show, QString()}, HandOverTimeoutMs);
  return result;
}
