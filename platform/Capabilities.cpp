/*
 * Reads and changes the calling thread's capability sets through the raw capget and capset system
 * calls. Both queries go through InSet, which takes the set to test as a member pointer; a change
 * reads all sets, alters one effective bit and writes them back.
 */
#include "platform/Capabilities.h"

#include "platform/SysErrors.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct TCapSets {
  // Pid 0 means the calling thread.
  __user_cap_header_struct Header {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] {};
};

bool ReadSets(TCapSets* sets)
{
  return ::syscall(SYS_capget, &sets->Header, sets->Data) == 0;
}

bool InSet(int cap, __u32 __user_cap_data_struct::*set)
{
  TCapSets sets;
  if (cap < 0 || cap > CAP_LAST_CAP || !ReadSets(&sets))
    return false;
  // Each word holds 32 capabilities: number 33 is bit 1 of Data[1].
  return (sets.Data[cap / 32].*set & (1u << (cap % 32))) != 0;
}

}  // namespace

bool HasEffectiveCapability(int cap)
{
  return InSet(cap, &__user_cap_data_struct::effective);
}

bool HasPermittedCapability(int cap)
{
  return InSet(cap, &__user_cap_data_struct::permitted);
}

int SetEffectiveCapability(int cap, bool enable)
{
  if (cap < 0 || cap > CAP_LAST_CAP)
    return SysErr::InvalidParameter;
  TCapSets sets;
  if (!ReadSets(&sets))
    return LastSysError();
  const __u32 bit = 1u << (cap % 32);
  __u32& effective = sets.Data[cap / 32].effective;
  effective = enable ? (effective | bit) : (effective & ~bit);
  // capset replaces all the sets at once, so the others go back as they were read.
  if (::syscall(SYS_capset, &sets.Header, sets.Data) != 0)
    return LastSysError();
  return SysErr::Success;
}
