#pragma once
// The ordinary user that tests run the tool as when permission bits must count:
// root, which CI runs as, ignores them.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace maskpair::testing {

inline uid_t nobodyUid() {
  const passwd* entry = ::getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

inline gid_t nogroupGid() {
  const group* entry = ::getgrnam("nogroup");
  return entry != nullptr ? entry->gr_gid : 65534;
}

// The command that a program run as nobody is started under (needs root).
inline std::vector<std::string> asNobody() {
  return {"setpriv", "--reuid=" + std::to_string(nobodyUid()), "--regid=" + std::to_string(nogroupGid()),
          "--clear-groups"};
}

}  // namespace maskpair::testing
