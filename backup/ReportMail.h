#pragma once
// TReportMail: the report mail of a run. The run collects report lines
// (InitMail, AddToMail) and SendMail mails them when the task asks for it,
// with the run's log attached as it is, zipped or zipped with AES, and
// writes the outcome to the run log. A failed mail never changes the
// run's result.

#include "backup/MailData.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Interaction.h"

#include <QString>

#include <functional>
#include <memory>

class TmMailer;
class TRunLog;

// The values of the placeholders of a mail subject.
struct TMailSubjectValues {
  QString TaskName;      // without folder and extension
  QString UserName;
  QString ComputerName;
  TDateTime Start = 0;
  TDateTime End = 0;
  QString Status;
};

// Subject with "%taskname%", "%username%", "%computername%", "%start%",
// "%end%", "%duration%", "%status%" and "%computer%" replaced (any case).
// The duration counts hours beyond a day ("27:03:10").
QString ExpandMailSubject(const QString& subject, const TMailSubjectValues& values);
// The recipients a mail goes to: "*" entries are off, "#" entries only
// after errors; "%username%" becomes userName. Joined with ",".
QString FilterRecipients(const QString& recipients, bool error, const QString& userName);

class TReportMail {
public:
  TReportMail(TmMailer& mailer, TRunLog& log);

  // The small status window of the delivery, unless the run is quiet.
  std::function<void(const QString& text)> OnShowStatus;
  std::function<void(int percent)> OnStatusProgress;
  std::function<void()> OnCloseStatus;
  // Asked at each progress step: true stops the delivery (Cancel pressed).
  std::function<bool()> OnStatusCancelled;
  // The error box of a failed delivery in the prompting modes.
  std::function<void(const QString& text)> OnErrorBox;
  // The program setting "SMTPLog": the connection log "TnSmtp.log".
  bool SmtpLog = false;
  // The log folder, with "/" (default: the program's).
  QString LogDir;
  QString UserName;
  QString ComputerName;

  void InitMail(TMailMode mm, TDateTime dt, const QString& action, const QString& text);
  void AddToMail(TMailMode mm, const QString& text);
  void SendMail(TMailMode mm, const TMailData& mailData, TDateTime startTime, TDateTime endTime, const QString& task,
                const QString& subj, const QString& text, const QString& stat, bool error, TInteraction iaMode);
  void SendMail(TMailMode mm, const TMailData& mailData, TDateTime startTime, TDateTime endTime, const QString& task,
                const QString& subj, const QString& text, const QString& stat, bool error, bool prompt);

private:
  void PrepareMailer(const TMailData& data, const QString& recipients, bool error);
  QString AttachLog(const TMailData& data);
  void LogOutcome(bool sent, const TMailData& data, const QString& recipients, TInteraction mode);

  TmMailer& FMailer;
  TRunLog& FLog;
  qint64 FSize = 0;
};
