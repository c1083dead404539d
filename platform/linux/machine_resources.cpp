#include "platform/machine_resources.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace maskpair {
namespace {

// Where the process's control group of `controller` lies ("" for the unified
// hierarchy of cgroup v2), from /proc/self/cgroup; empty when it has none.
std::string groupOf(const std::string& controller) {
  std::ifstream groups("/proc/self/cgroup");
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
void forEachLevel(const std::string& group, std::initializer_list<const char*> mounts, Visit visit) {
  if (group.empty() || group[0] != '/') return;
  for (const char* mount : mounts) {
    std::string level = group;
    for (;;) {
      visit(std::string(mount) + (level == "/" ? "" : level));
      if (level == "/") break;
      const std::size_t slash = level.rfind('/');
      level = slash == 0 ? "/" : level.substr(0, slash);
    }
  }
}

double cpuQuota() {
  double quota = 0;  // 0: none
  const auto take = [&quota](double cpus) {
    if (cpus > 0 && (quota == 0 || cpus < quota)) quota = cpus;
  };
  forEachLevel(groupOf(""), {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}, [&](const std::string& folder) {
    std::istringstream line(firstLine(folder + "/cpu.max"));
    std::string limit;
    double period = 0;
    if (line >> limit >> period && limit != "max" && period > 0) take(std::stod(limit) / period);
  });
  forEachLevel(groupOf("cpu"), {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"},
               [&](const std::string& folder) {
                 const std::string limit = firstLine(folder + "/cpu.cfs_quota_us");
                 const std::string period = firstLine(folder + "/cpu.cfs_period_us");
                 if (!limit.empty() && !period.empty() && std::stod(limit) > 0 && std::stod(period) > 0)
                   take(std::stod(limit) / std::stod(period));
               });
  return quota;
}

std::uint64_t memoryLimit() {
  std::uint64_t limit = UINT64_MAX;
  const auto take = [&limit](const std::string& text) {
    if (text.empty() || text == "max") return;
    const std::uint64_t bytes = std::stoull(text);
    limit = std::min(limit, bytes);
  };
  forEachLevel(groupOf(""), {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"},
               [&](const std::string& folder) { take(firstLine(folder + "/memory.max")); });
  forEachLevel(groupOf("memory"), {"/sys/fs/cgroup/memory"},
               [&](const std::string& folder) { take(firstLine(folder + "/memory.limit_in_bytes")); });
  return limit;
}

// What the tool holds open besides the pictures: the standard streams, the folders,
// an output on its way, and whatever libraries open.
constexpr rlim_t kDescriptorsForTheRest = 24;

}  // namespace

std::size_t spareFileDescriptors() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return limit.rlim_cur > kDescriptorsForTheRest
             ? static_cast<std::size_t>(limit.rlim_cur - kDescriptorsForTheRest)
             : 0;
}

std::size_t usableProcessors() noexcept {
  try {
    std::size_t processors = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) processors = std::max(1, CPU_COUNT(&set));
    const double quota = cpuQuota();
    if (quota > 0)
      processors = std::min(processors, static_cast<std::size_t>(std::max(1.0, std::ceil(quota))));
    return processors;
  } catch (...) {
    return 1;  // a control group's file that does not read as numbers
  }
}

std::uint64_t usableMemory() noexcept {
  try {
    std::uint64_t available = UINT64_MAX;
    std::ifstream information("/proc/meminfo");
    std::string name;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (information >> name >> kilobytes >> unit) {
      if (name == "MemAvailable:") available = kilobytes * 1024;
    }
    return std::min(available, memoryLimit());
  } catch (...) {
    return UINT64_MAX;
  }
}

}  // namespace maskpair
