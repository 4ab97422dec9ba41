// The definition, its settings, triggers and actions, and task XML read
// from elsewhere.

#include "scheduling/SchedErrors.h"
#include "scheduling/TaskXml.h"
#include "scheduling/TaskDefinition.h"
#include "transfer/WorkerThread.h"

#include <gtest/gtest.h>

namespace {

// Gives a task over a new, empty definition. Tests set values through the task and look at the raw
// fields through Definition(), or the other way round, to check the mapping between the two.
std::unique_ptr<TScheduledTask> NewTask()
{
  auto task = std::make_unique<TScheduledTask>(std::make_shared<TTaskDefinitionData>());
  task->Refresh();
  return task;
}

TEST(TaskSettings, HoursAreKeptAndTheSpecialValuesMapToTheirTexts)
{
  auto task = NewTask();
  TTaskSettings& s = task->Settings();
  // Zero and -1 are different settings here: 0 is stored as PT0S and -1 as an empty text. For the
  // execution limit below, 0 itself is stored as the empty text.
  s.SetDeleteExpiredTaskAfter(0);
  EXPECT_EQ(task->Definition()->Settings.DeleteExpiredTaskAfter, QStringLiteral("PT0S"));
  EXPECT_EQ(s.DeleteExpiredTaskAfter(), 0);
  s.SetDeleteExpiredTaskAfter(-1);
  EXPECT_EQ(task->Definition()->Settings.DeleteExpiredTaskAfter, QString());
  EXPECT_EQ(s.DeleteExpiredTaskAfter(), -1);
  // 30 hours is more than a day and must come back as 30, not as the 6 hours left after whole
  // days.
  s.SetDeleteExpiredTaskAfter(30);
  EXPECT_EQ(s.DeleteExpiredTaskAfter(), 30);
  s.SetExecutionTimeLimit(0);
  EXPECT_EQ(task->Definition()->Settings.ExecutionTimeLimit, QString());
}

TEST(TaskSettings, PriorityEightReadsLowerAndIsWrittenAsSeven)
{
  auto task = NewTask();
  // The raw number is set directly because the setter takes only the enum. Both 8 and 7 stand for
  // tpLower, so reading and writing back turns 8 into 7. A number outside the scale, such as 42,
  // reads as tpNormal.
  task->Definition()->Settings.Priority = 8;
  EXPECT_EQ(task->Settings().Priority(), TThreadPriority::tpLower);
  task->Settings().SetPriority(task->Settings().Priority());
  EXPECT_EQ(task->Definition()->Settings.Priority, 7);
  task->Definition()->Settings.Priority = 42;
  EXPECT_EQ(task->Settings().Priority(), TThreadPriority::tpNormal);
}

TEST(TaskSettings, CompatibilityAndInstanceRulesOutsideTheRangeReadAsTheLast)
{
  auto task = NewTask();
  // Raw numbers beyond the known values must still give a valid enum value, since a definition can
  // hold them.
  task->Definition()->Settings.Compatibility = 6;
  EXPECT_EQ(task->Settings().Compatibility(), TTaskCompatibility::tcWin10);
  task->Definition()->Settings.MultipleInstances = 9;
  EXPECT_EQ(task->Settings().MultipleInstances(), TMultipleInstances::miParallel);
  task->Definition()->Principal.LogonType = 9;
  EXPECT_EQ(task->LogonType(), TLogonType::ltNone);
}

TEST(TaskTriggers, ValuesOutsideTheirRangeOrKindChangeNothing)
{
  auto task = NewTask();
  TTaskTrigger* weekly = task->NewTrigger(TTaskTriggerType::ttWeekly);
  // The days are a mask of seven bits, 1 to 64, so valid values run from 1 to 127. Both 0 and 128
  // are ignored and the earlier 4 stays.
  weekly->SetDaysOfWeek(4);
  weekly->SetDaysOfWeek(0);
  weekly->SetDaysOfWeek(128);
  EXPECT_EQ(weekly->DaysOfWeek(), 4);
  TTaskTrigger* daily = task->NewTrigger(TTaskTriggerType::ttDaily);
  // A daily trigger has no days of the week: the setter does nothing and the getter gives 0.
  daily->SetDaysOfWeek(4);
  EXPECT_EQ(daily->DaysOfWeek(), 0);
  TTaskTrigger* registration = task->NewTrigger(TTaskTriggerType::ttRegistration);
  // A delay does not apply to this kind either; the raw field is checked too, so that nothing
  // reaches the XML unseen by the getter.
  registration->SetDelay(60);
  EXPECT_EQ(registration->Delay(), 0);
  EXPECT_EQ(task->Definition()->Triggers[2]->Delay, QString());
}

TEST(TaskTriggers, LastDayAndLastWeekTravelInTheirFlags)
{
  auto task = NewTask();
  TTaskTrigger* monthly = task->NewTrigger(TTaskTriggerType::ttMonthly);
  // Bit 31 means the last day of the month. The definition keeps it as a separate flag, leaving a
  // day mask of 0, and the getter joins the two again.
  monthly->SetDaysOfMonth(0x80000000u);
  EXPECT_TRUE(task->Definition()->Triggers[0]->RunOnLastDayOfMonth);
  EXPECT_EQ(task->Definition()->Triggers[0]->DaysOfMonth, 0u);
  EXPECT_EQ(monthly->DaysOfMonth(), 0x80000000u);
  // A mask without bit 31 must also clear the flag, or the last day would stay set from the call
  // before.
  monthly->SetDaysOfMonth(2);
  EXPECT_FALSE(monthly->RunOnLastDayOfMonth());
  TTaskTrigger* byWeek = task->NewTrigger(TTaskTriggerType::ttMonthlyDow);
  // Bit 16 is the last week: 16 | 2 is stored as the flag plus 2 and read back as 18. The 32 below
  // is outside the mask and leaves that 18 alone.
  byWeek->SetWeeksOfMonth(16 | 2);
  EXPECT_TRUE(byWeek->RunOnLastWeekOfMonth());
  EXPECT_EQ(task->Definition()->Triggers[1]->WeeksOfMonth, 2);
  byWeek->SetWeeksOfMonth(32);
  EXPECT_EQ(byWeek->WeeksOfMonth(), 18);
}

TEST(TaskLists, DeletingOutsideTheListDoesNothingAndIndexZeroIsTheFirst)
{
  auto task = NewTask();
  task->NewTrigger(TTaskTriggerType::ttDaily);
  task->NewTrigger(TTaskTriggerType::ttWeekly);
  // The index one past the end is not an error: the call reports success and both triggers stay.
  EXPECT_TRUE(task->DeleteTrigger(task->TriggerCount()));
  EXPECT_EQ(task->TriggerCount(), 2);
  // Removing the daily trigger moves the weekly one to index 0. The definition and the task's own
  // list are both checked because they must stay in step.
  EXPECT_TRUE(task->DeleteTrigger(0));
  ASSERT_EQ(task->Definition()->Triggers.size(), 1u);
  EXPECT_EQ(task->Definition()->Triggers[0]->Type, TriggerKind::Weekly);
  EXPECT_EQ(task->Triggers(0)->TriggerType(), TTaskTriggerType::ttWeekly);
}

TEST(TaskActions, IndexOfAppFindsTheProgramByItsWholeNameInAnyCase)
{
  auto task = NewTask();
  task->NewAction(TTaskActionType::taMessage);
  // The name ends in tarnwick but is a longer one, so it must not match. The next path does match,
  // in spite of its quotes, the space in its folder and the capital T.
  task->NewAction(TTaskActionType::taExec)->SetPath(QStringLiteral("/usr/bin/nottarnwick"));
  task->NewAction(TTaskActionType::taExec)->SetPath(QStringLiteral("\"/opt/My Apps/Tarnwick\""));
  EXPECT_EQ(task->IndexOfApp(QStringLiteral("tarnwick")), 2);
  // IndexOfApp also moves the selected action: to the match when there is one, to -1 when there is
  // none.
  EXPECT_EQ(task->SelectedAction(), 2);
  EXPECT_EQ(task->IndexOfApp(QStringLiteral("ravelin")), -1);
  EXPECT_EQ(task->SelectedAction(), -1);
  EXPECT_EQ(task->IndexOfNextExecAction(0), 1);
  // A message action has no program path, and asking for it raises instead of giving an empty
  // text.
  EXPECT_THROW(task->Actions(0)->Path(), ETaskSchedulerError);
}

TEST(TaskActions, PathLosesOnePairOfEnclosingQuotes)
{
  auto task = NewTask();
  TTaskAction* a = task->NewAction(TTaskActionType::taExec);
  // Quotes come off only as a pair, so the unclosed one keeps its quote. Inside an enclosed path a
  // doubled quote stands for one: "say ""hi""" reads as say "hi".
  const std::pair<const char*, const char*> cases[] = {{"\"/opt/my dir/tarnwick\"", "/opt/my dir/tarnwick"},
                                                       {"/opt/tarnwick", "/opt/tarnwick"},
                                                       {"\"say \"\"hi\"\"\"", "say \"hi\""},
                                                       {"\"unclosed", "\"unclosed"}};
  for (const auto& [stored, read] : cases) {
    a->SetPath(QString::fromUtf8(stored));
    EXPECT_EQ(a->Path(), QString::fromUtf8(read)) << stored;
  }
}

TEST(TaskActions, AnArgumentListComesBackAsTheSameList)
{
  auto task = NewTask();
  TTaskAction* a = task->NewAction(TTaskActionType::taExec);
  // The list is stored as one line of text, so each item has to keep its borders there. An item
  // such as x" /end:shutdown.buj would fall apart into two arguments if its quote were not
  // escaped. Lone, leading, trailing and repeated quotes, line breaks and a final backslash cover
  // the other places where splitting could go wrong.
  const QStringList lists[] = {
      {"/tmp/a b.buj", "/force"},
      {"x\" /end:shutdown.buj", "\"", "\"\"", "\"lead", "trail\"", "in\"\"\"side"},
      {"line\nbreak", "tab\there", "100%", "$HOME", "back\\slash\\", "'single'"},
      {"ü ñ 日本"}};
  for (const QStringList& list : lists) {
    a->SetArgumentList(list);
    EXPECT_EQ(a->ArgumentList(), list) << a->Arguments().toStdString();
  }
}

TEST(TaskXml, WritingNoTaskOrABadValueRaisesAndLeavesTheDefinition)
{
  auto task = NewTask();
  task->SetDescription(QStringLiteral("kept"));
  // Text that is no XML, a wrong root element, a date that cannot be read and a duration that
  // cannot be read. The last two are well-formed XML, so the values have to be checked too.
  for (const char* text : {"not xml", "<Other/>", "<Task><Triggers><TimeTrigger><StartBoundary>tomorrow"
                                                   "</StartBoundary></TimeTrigger></Triggers></Task>",
                           "<Task><Settings><ExecutionTimeLimit>3 days</ExecutionTimeLimit></Settings></Task>"}) {
    // A try block instead of EXPECT_THROW, because the error code has to be looked at as well.
    try {
      task->SetXmlText(QString::fromLatin1(text));
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ETaskSchedulerError& e) {
      EXPECT_TRUE(e.ErrorCode() == SchedResult::MalformedXml || e.ErrorCode() == SchedResult::InvalidValue) << text;
    }
  }
  // None of the failed reads may have changed the definition, not even in part.
  EXPECT_EQ(task->Description(), QStringLiteral("kept"));
  // XML 1.0 does not allow the character 0x07, so writing has to raise rather than produce a text
  // that no parser accepts.
  task->SetDescription(QStringLiteral("bell\x07"));
  EXPECT_THROW(task->XmlText(), ETaskSchedulerError);
}

// A task file of the system scheduler in UTF-16 with parts this model has
// no field for: read, nothing lost on writing it again.
TEST(TaskXml, ForeignFileKeepsWhatTheModelDoesNotKnow)
{
  const QString xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      "  <RegistrationInfo><Date>2021-05-01T10:00:00.1234567</Date><Author>PC\\admin</Author>"
      "<SecurityDescriptor>D:P</SecurityDescriptor></RegistrationInfo>\n"
      "  <Triggers><CalendarTrigger><StartBoundary>2021-05-01T22:00:00+02:00</StartBoundary>"
      "<ScheduleByWeek><DaysOfWeek><Sunday /><Saturday /></DaysOfWeek><WeeksInterval>1</WeeksInterval>"
      "</ScheduleByWeek></CalendarTrigger><WnfStateChangeTrigger><StateName>abc</StateName>"
      "</WnfStateChangeTrigger></Triggers>\n"
      "  <Settings><MaintenanceSettings><Period>P1D</Period></MaintenanceSettings>"
      "<UseUnifiedSchedulingEngine>true</UseUnifiedSchedulingEngine></Settings>\n"
      "  <Actions Context=\"Author\"><ComHandler><ClassId>{123}</ClassId><Data>x</Data></ComHandler>"
      "<Exec><Command>C:\\Tools\\other.exe</Command><Arguments>-q</Arguments></Exec></Actions>\n"
      "</Task>\n");
  // FF FE is the byte order mark of little-endian UTF-16. utf16() gives the units in the host's
  // order, so mark and text agree on a little-endian machine. The length is passed as size * 2
  // because the zero bytes in the data would otherwise end it early.
  QByteArray utf16("\xFF\xFE", 2);
  utf16 += QByteArray(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
  TScheduledTask task(std::make_shared<TTaskDefinitionData>(TaskDefinitionFromXmlBytes(utf16)));
  task.Refresh();
  // This comes from version="1.2" on the Task element.
  EXPECT_EQ(task.Settings().Compatibility(), TTaskCompatibility::tcVista);
  EXPECT_EQ(task.Author(), QStringLiteral("PC\\admin"));
  ASSERT_EQ(task.TriggerCount(), 2);
  // Sunday is bit 1 and Saturday bit 64, so the mask is 65.
  EXPECT_EQ(task.Triggers(0)->DaysOfWeek(), 1 | 64);
  // The +02:00 in StartBoundary is what switches this on.
  EXPECT_TRUE(task.Triggers(0)->UseTimeZone());
  // An unknown trigger element still takes its place in the list as a custom trigger, so the count
  // and the indexes match the file.
  EXPECT_EQ(task.Triggers(1)->TriggerType(), TTaskTriggerType::ttCustom);
  ASSERT_EQ(task.ActionCount(), 2);
  EXPECT_EQ(task.Actions(0)->ActionType(), TTaskActionType::taCom);
  EXPECT_EQ(task.Actions(1)->Path(), QStringLiteral("C:\\Tools\\other.exe"));

  // Besides the unknown elements, the start time must keep its own +02:00 and not be converted to
  // the local zone.
  const QString again = task.XmlText();
  for (const char* kept : {"<SecurityDescriptor>D:P</SecurityDescriptor>", "<StateName>abc</StateName>",
                           "<WnfStateChangeTrigger>", "<Period>P1D</Period>", "<ClassId>{123}</ClassId>",
                           "<UseUnifiedSchedulingEngine>true</UseUnifiedSchedulingEngine>",
                           "<StartBoundary>2021-05-01T22:00:00+02:00</StartBoundary>"})
    EXPECT_TRUE(again.contains(QString::fromLatin1(kept))) << kept;
  // The second writing is compared with the first, not with the source, whose layout may differ.
  // Equal texts show that reading and writing again changes nothing more.
  TScheduledTask reread(std::make_shared<TTaskDefinitionData>(TaskDefinitionFromXml(again)));
  EXPECT_EQ(reread.XmlText(), again);
}

}  // namespace

namespace {

TEST(TaskXml, LineBreaksAndTabsInTextsSurviveTheFile)
{
  auto task = NewTask();
  // An XML parser turns a raw CR or CR LF into a single LF, so these texts survive only if the
  // writer puts the CR down as a character reference. The arguments also pass through the quoting
  // of the argument line.
  const QStringList args{QStringLiteral("cr\rlf\r\nend"), QStringLiteral("tab\t")};
  task->NewAction(TTaskActionType::taExec)->SetArgumentList(args);
  task->SetDescription(QStringLiteral("line one\r\nline two"));
  TScheduledTask back(std::make_shared<TTaskDefinitionData>(TaskDefinitionFromXml(task->XmlText())));
  back.Refresh();
  EXPECT_EQ(back.Actions(0)->ArgumentList(), args);
  EXPECT_EQ(back.Description(), task->Description());
}

}  // namespace
