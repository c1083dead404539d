#include "platform/machine_resources.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/machine_readings.h"

namespace maskpair {
namespace {

// Where the process's control group of `controller` lies ("" for the unified
// hierarchy of cgroup v2), from /proc/self/cgroup under `root`; empty when it has none.
std::string groupOf(const std::string& root, const std::string& controller) {
  std::ifstream groups(root + "/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::stringstream names(controllers);
    std::string name;
    bool matches = controller.empty() && controllers.empty();
    while (!matches && std::getline(names, name, ',')) matches = name == controller;
    if (matches) return line.substr(second + 1);
  }
  return {};
}

// The first line of `path`, or "" when it cannot be read.
std::string firstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Calls `visit` with each folder of the group at `group` under each place the
// hierarchy may be mounted, from the group up to the top: a limit above applies too.
template <typename Visit>
void forEachLevel(const std::string& root, const std::string& group,
                  std::initializer_list<const char*> mounts, Visit visit) {
  if (group.empty() || group[0] != '/') return;
  for (const char* mount : mounts) {
    std::string level = group;
    for (;;) {
      visit(root + mount + (level == "/" ? "" : level));
      if (level == "/") break;
      const std::size_t slash = level.rfind('/');
      level = slash == 0 ? "/" : level.substr(0, slash);
    }
  }
}

double cpuQuota(const std::string& root) {
  double quota = 0;  // 0: none
  const auto take = [&quota](double cpus) {
    if (cpus > 0 && (quota == 0 || cpus < quota)) quota = cpus;
  };
  forEachLevel(root, groupOf(root, ""), {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"},
               [&](const std::string& folder) {
                 std::istringstream line(firstLine(folder + "/cpu.max"));
                 std::string limit;
                 double period = 0;
                 if (line >> limit >> period && limit != "max" && period > 0) take(std::stod(limit) / period);
               });
  forEachLevel(root, groupOf(root, "cpu"), {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"},
               [&](const std::string& folder) {
                 const std::string limit = firstLine(folder + "/cpu.cfs_quota_us");
                 const std::string period = firstLine(folder + "/cpu.cfs_period_us");
                 if (!limit.empty() && !period.empty() && std::stod(limit) > 0 && std::stod(period) > 0)
                   take(std::stod(limit) / std::stod(period));
               });
  return quota;
}

// A count of bytes in a control group's file; `none` for "max", a missing or empty
// file, or one that does not read as a number.
std::uint64_t bytesIn(const std::string& text, std::uint64_t none) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return none;
  errno = 0;
  const unsigned long long bytes = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0 ? bytes : none;
}

// The figure `wanted` of a control group's memory.stat; 0 when it has none.
std::uint64_t statFigure(const std::string& path, const std::string& wanted) {
  std::ifstream stat(path);
  std::string name;
  std::uint64_t value = 0;
  while (stat >> name >> value) {
    if (name == wanted) return value;
  }
  return 0;
}

// The room a control group's limit leaves, at every level of every hierarchy the
// memory controller is in: the limit less what the group (the tool and its
// neighbours) uses now. Files' pages that nobody has used for a while are not counted
// as used: the group gives them up before it runs short, and a group that has read
// many files holds them up to its limit.
std::uint64_t groupRoom(const std::string& root) {
  std::uint64_t room = UINT64_MAX;
  const auto take = [&room](const std::string& limitText, const std::string& usageText, std::uint64_t idle) {
    const std::uint64_t limit = bytesIn(limitText, UINT64_MAX);
    if (limit == UINT64_MAX) return;
    std::uint64_t usage = bytesIn(usageText, 0);
    usage -= std::min(usage, idle);
    room = std::min(room, limit > usage ? limit - usage : 0);
  };
  forEachLevel(root, groupOf(root, ""), {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"},
               [&](const std::string& folder) {
                 take(firstLine(folder + "/memory.max"), firstLine(folder + "/memory.current"),
                      statFigure(folder + "/memory.stat", "inactive_file"));
               });
  forEachLevel(root, groupOf(root, "memory"), {"/sys/fs/cgroup/memory"}, [&](const std::string& folder) {
    take(firstLine(folder + "/memory.limit_in_bytes"), firstLine(folder + "/memory.usage_in_bytes"),
         statFigure(folder + "/memory.stat", "total_inactive_file"));
  });
  return room;
}

// A "Name:   1234 kB" figure of a /proc file, in bytes; UINT64_MAX when it has none.
std::uint64_t kilobytesFigure(const std::string& path, const std::string& wanted) {
  std::ifstream information(path);
  std::string name;
  std::uint64_t kilobytes = 0;
  std::string unit;
  while (information >> name >> kilobytes >> unit) {
    if (name == wanted) return kilobytes * 1024;
  }
  return UINT64_MAX;
}

// What a limit of the process leaves beside `used`.
std::uint64_t limitRoom(int resource, std::uint64_t used) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  if (used == UINT64_MAX) return UINT64_MAX;
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::size_t openFileLimit() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return limit.rlim_cur < SIZE_MAX ? static_cast<std::size_t>(limit.rlim_cur) : SIZE_MAX;
}

std::size_t raiseOpenFileLimit() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);  // where refused, the limit stays as it was
  }
  return openFileLimit();
}

std::size_t usableProcessors() noexcept {
  try {
    std::size_t processors = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) processors = std::max(1, CPU_COUNT(&set));
    const double quota = cpuQuota("");
    if (quota > 0)
      processors = std::min(processors, static_cast<std::size_t>(std::max(1.0, std::ceil(quota))));
    return processors;
  } catch (...) {
    return 1;  // a control group's file that does not read as numbers
  }
}

std::uint64_t memoryRoomUnder(const std::string& root) {
  try {
    const std::uint64_t available = kilobytesFigure(root + "/proc/meminfo", "MemAvailable:");
    return std::min(available, groupRoom(root));
  } catch (...) {
    return UINT64_MAX;  // a control group's file that does not read as a number
  }
}

double cpuQuotaUnder(const std::string& root) {
  try {
    return cpuQuota(root);
  } catch (...) {
    return 0;
  }
}

std::uint64_t usableMemory() noexcept {
  try {
    // The limits on the process's address space and data count what it has mapped,
    // threads' stacks and reserved heaps included, not only what it touched.
    const std::uint64_t addressRoom = limitRoom(RLIMIT_AS, kilobytesFigure("/proc/self/status", "VmSize:"));
    const std::uint64_t dataRoom = limitRoom(RLIMIT_DATA, kilobytesFigure("/proc/self/status", "VmData:"));
    return std::min({memoryRoomUnder(""), addressRoom, dataRoom});
  } catch (...) {
    return UINT64_MAX;
  }
}

}  // namespace maskpair
