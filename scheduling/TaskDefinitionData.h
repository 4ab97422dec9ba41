#pragma once
// A task definition as the task store keeps it: the content of one task
// file in the task scheduler's XML schema (TaskXml.h), with the texts of
// its boundaries and durations as they stand in the file. The wrappers of
// TaskDefinition.h and TaskTriggers.h convert them for their users.
//
// Triggers and actions are shared objects: a wrapper keeps the one it
// stands for after the definition dropped it, as a reference to a service
// object would. Parts of a file the model has no field for are kept as XML
// (Extra) and written back unchanged, so a task imported from elsewhere
// loses nothing.
//
// Plain data; one thread at a time.

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// An element of the file without a field in the model, kept as it was read.
struct TXmlNode {
  QString Name;
  std::vector<std::pair<QString, QString>> Attributes;
  QString Text;
  std::vector<TXmlNode> Children;
};
using TXmlNodes = std::vector<TXmlNode>;

// The service's numbers of trigger kinds.
namespace TriggerKind {
inline constexpr int Event = 0;
inline constexpr int Time = 1;
inline constexpr int Daily = 2;
inline constexpr int Weekly = 3;
inline constexpr int Monthly = 4;
inline constexpr int MonthlyDow = 5;
inline constexpr int Idle = 6;
inline constexpr int Registration = 7;
inline constexpr int Boot = 8;
inline constexpr int Logon = 9;
inline constexpr int SessionStateChange = 11;
inline constexpr int Custom = 12;
}  // namespace TriggerKind

// The service's numbers of action kinds.
namespace ActionKind {
inline constexpr int Exec = 0;
inline constexpr int ComHandler = 5;
inline constexpr int SendEmail = 6;
inline constexpr int ShowMessage = 7;
// An element of a kind this system does not know, kept as it was read.
inline constexpr int Unknown = -1;
}  // namespace ActionKind

struct TTriggerData {
  int Type = TriggerKind::Time;
  QString Id;
  bool Enabled = true;
  QString StartBoundary;
  QString EndBoundary;
  QString ExecutionTimeLimit;
  QString RepetitionInterval;
  QString RepetitionDuration;
  bool StopAtDurationEnd = false;
  QString RandomDelay;   // time and calendar triggers
  QString Delay;         // event, registration, boot, logon, session state
  int DaysInterval = 1;  // daily
  int WeeksInterval = 1; // weekly
  int DaysOfWeek = 0;    // weekly, monthly by weeks: bit 0 Sunday .. bit 6 Saturday
  int WeeksOfMonth = 0;  // monthly by weeks: bit 0 first .. bit 3 fourth
  bool RunOnLastWeekOfMonth = false;
  quint32 DaysOfMonth = 0;  // monthly: bit 0 day 1 .. bit 30 day 31
  bool RunOnLastDayOfMonth = false;
  int MonthsOfYear = 0;     // monthly kinds: bit 0 January .. bit 11 December
  QString UserId;           // logon, session state
  QString Subscription;     // event
  QString StateChange;      // session state
  QString ElementName;      // the element a custom trigger was read from
  TXmlNodes Extra;          // children without a field
};

struct TActionData {
  int Type = ActionKind::Exec;
  QString Id;
  QString Command;          // exec: the program
  QString Arguments;        // exec: the argument text (ArgumentText.h)
  QString WorkingDirectory; // exec
  QString ElementName;      // the element an unknown kind was read from
  TXmlNodes Extra;          // the children of other kinds
};

struct TPrincipalData {
  QString Id = QStringLiteral("Author");
  QString UserId;
  QString GroupId;
  QString DisplayName;
  int LogonType = 3;        // interactive token
  int RunLevel = 0;         // 0 least privilege, 1 highest
  TXmlNodes Extra;
};

struct TIdleSettingsData {
  QString Duration = QStringLiteral("PT10M");
  QString WaitTimeout = QStringLiteral("PT1H");
  bool StopOnIdleEnd = true;
  bool RestartOnIdle = false;
};

struct TTaskSettingsData {
  bool AllowDemandStart = true;
  bool AllowHardTerminate = true;
  int Compatibility = 4;
  QString DeleteExpiredTaskAfter;
  QString ExecutionTimeLimit = QStringLiteral("PT72H");
  bool StartWhenAvailable = false;
  bool RunOnlyIfIdle = false;
  bool RunOnlyIfNetworkAvailable = false;
  bool Hidden = false;
  bool Enabled = true;
  int MultipleInstances = 2;  // ignore new
  int Priority = 7;
  int RestartCount = 0;
  QString RestartInterval;
  bool WakeToRun = false;
  bool DisallowStartIfOnBatteries = true;
  bool StopIfGoingOnBatteries = true;
  TIdleSettingsData Idle;
  TXmlNodes Extra;
};

struct TRegistrationInfoData {
  QString Description;
  QString Author;
  QString Documentation;
  QString Date;
  QString Uri;
  QString Version;
  QString Source;
  TXmlNodes Extra;
};

struct TTaskDefinitionData {
  TRegistrationInfoData RegistrationInfo;
  TPrincipalData Principal;
  TTaskSettingsData Settings;
  std::vector<std::shared_ptr<TTriggerData>> Triggers;
  std::vector<std::shared_ptr<TActionData>> Actions;
  QString ActionsContext = QStringLiteral("Author");
  QString Data;             // the user data
  TXmlNodes Extra;          // children of the task without a field
};
