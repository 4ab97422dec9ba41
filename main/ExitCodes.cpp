/*
 * Merges the exit codes of several runs by two different rules and turns a job's result into an
 * end action. CombineExitCodes depends on the order of its arguments; MostSevereExitCode ranks
 * both through Severity and keeps the higher one. EndActionOfResult consults EndActionAllowed
 * before it looks at which action the result names.
 */
#include "backup/RunEnums.h"
#include "foundation/ShutdownModes.h"
#include "main/ExitCodes.h"

#include <cstdlib>
#include <iterator>

int CombineExitCodes(int current, int next)
{
  if (next == 0)
    return current;
  if (next == 4)
    return current == 0 ? 4 : current;
  // A later failure wins even over a graver one: 2 followed by 3 gives 3.
  return next;
}

namespace {

int Severity(int code)
{
  // The index is the rank: 4 has rank 1 and 2 has rank 5, so of these two MostSevereExitCode picks
  // 2. An unlisted 9 ranks 7 + 9 = 16.
  static const int order[] = {0, 4, 3, 5, 1, 2, 6};
  for (int i = 0; i < int(std::size(order)); ++i)
    if (order[i] == code)
      return i;
  // Unknown values: above every known one, the larger the worse.
  return int(std::size(order)) + std::abs(code);
}

}  // namespace

int MostSevereExitCode(int a, int b)
{
  return Severity(b) > Severity(a) ? b : a;
}

bool EndActionAllowed(int exitCode, int noActionOnError)
{
  if (exitCode == 5 || noActionOnError == 0)
    return true;
  int bit = 0;
  switch (exitCode) {
    case 1: bit = 0x01; break;
    case 2: bit = 0x02; break;
    case 3: bit = 0x04; break;
    case 6: bit = 0x08; break;
    case 4: bit = 0x10; break;
    default: return true;
  }
  // With noActionOnError 0x05 the codes 1 and 3 block the action, while 2, 4 and 6 let it through.
  return (noActionOnError & bit) == 0;
}

TEndAction EndActionOfResult(TBuResult result, int exitCode, int noActionOnError, bool allowAction, bool idleOffAsked)
{
  // Both members start as none, and at most one of them is set below.
  TEndAction action;
  if (!allowAction || result == TBuResult::brOK || !EndActionAllowed(exitCode, noActionOnError))
    return action;
  switch (result) {
    case TBuResult::brShutdown: action.Down = idleOffAsked ? TDownMode::dmIdleOff : TDownMode::dmShutdown; break;
    case TBuResult::brLogOff: action.Down = TDownMode::dmLogOff; break;
    case TBuResult::brStandby: action.Suspend = TSuspendMode::smStandby; break;
    case TBuResult::brHibernate: action.Suspend = TSuspendMode::smHibernate; break;
    default: break;
  }
  return action;
}
