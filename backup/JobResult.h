#pragma once
// The result of a job and the exit codes a program returns for it.

#include "backup/RunEnums.h"

#include <QString>

// Exit codes of a run, as the program returns them.
namespace TRunExit {
inline constexpr int Success = 0;
inline constexpr int TaskMissing = 1;
inline constexpr int DestNotReady = 2;
inline constexpr int SourceMissing = 3;
inline constexpr int Errors = 4;
inline constexpr int Cancelled = 5;
inline constexpr int InvalidTask = 6;
}  // namespace TRunExit

struct TJobResult {
  TBuResult Result = TBuResult::brError;
  int ExitCode = TRunExit::Success;
  // What went wrong in the job's own words, when it has them (the last
  // line of a command-line job); empty: the exit code's text says it.
  QString Message = {};
};
