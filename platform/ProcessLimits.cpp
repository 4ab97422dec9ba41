/*
 * Raises and reads the process's soft RLIMIT_NOFILE, leaving the hard limit as it is.
 */
#include "platform/ProcessLimits.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>

void RaiseOpenFileLimit()
{
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
    return;
  const rlim_t wanted = limit.rlim_max;
  limit.rlim_cur = wanted;
  // A refused finite limit is final; only an unlimited one is tried again, with 1048576.
  if (setrlimit(RLIMIT_NOFILE, &limit) == 0 || wanted != RLIM_INFINITY)
    return;
  // An unlimited hard limit is still capped by the kernel's nr_open.
  limit.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_NOFILE, &limit);
}

long OpenFileLimit()
{
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 0;
  // rlim_t is unsigned, so larger values are capped before the cast.
  return long(std::min<rlim_t>(limit.rlim_cur, LONG_MAX));
}
