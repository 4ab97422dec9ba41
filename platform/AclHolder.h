#pragma once
// An access list of libacl, freed when it goes; for the platform's own
// files only.

#include <sys/acl.h>

struct TAclHolder {
  acl_t Acl = nullptr;
  TAclHolder() = default;
  explicit TAclHolder(acl_t acl) : Acl(acl) {}
  TAclHolder(const TAclHolder&) = delete;
  TAclHolder& operator=(const TAclHolder&) = delete;
  ~TAclHolder()
  {
    if (Acl)
      acl_free(Acl);
  }
};
