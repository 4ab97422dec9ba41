#pragma once
// Choices stored in a task: the filters of a source entry, character
// replacement, the edit state, automatic slots and their rotation.
//
// The ordinals are stored in task files: never reorder members, only
// append new ones at the end.

// Whether the file-type list of a source entry includes or excludes.
enum class TIncludeMode { buInclude, buExclude };
// Edit state of the loaded task.
enum class TEditStatus { esNew, esChanged, esSaved };
// File-size limit of a source entry.
enum class TSizeMode { szAll, szSmaller, szLarger, szBetween };
// Trigger of an automatic backup slot.
enum class TAutoStart { asNone, asLogon, asDaily, asDailyAt, asLogoff, asWeekly, asWeekDay, asByRequest };
// Replacement of characters not allowed in target file names.
enum class TCharRepl { cpNot, cpSimple };
// Backup mode of a rotation schedule.
enum class TSchedMode { smNormal, smDiff, smIncr, smDiff2, smIncr2 };

// Rotation schedule of an automatic slot.
struct TSchedule {
  int StepMode = 0;
  int LastZyk = 0;
  int AktZyk = 0;
  int WeekZyk = 0;
  int NumZyk = 0;
  int FullZyk = 0;
  TSchedMode SchedMode = TSchedMode::smNormal;
};
