#include "platform/ProcessLimits.h"

#include <sys/resource.h>

void RaiseOpenFileLimit()
{
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
    return;
  const rlim_t wanted = limit.rlim_max;
  limit.rlim_cur = wanted;
  if (setrlimit(RLIMIT_NOFILE, &limit) == 0 || wanted != RLIM_INFINITY)
    return;
  // An unlimited hard limit is still capped by the kernel's nr_open.
  limit.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_NOFILE, &limit);
}
