#pragma once
// The figures of the machine that the Linux layer reads from /proc and the control
// groups' files, read under a root folder: "" for the machine itself, or a folder laid
// out as / is, so that every way those files can read is tried on files.

#include <cstdint>
#include <string>

namespace maskpair {

// The memory the process may still take by the system and its control groups: what
// the system has available, or less where a group's limit less what the group uses
// now leaves less, at any level above it too (cgroup v1 and v2).
std::uint64_t memoryRoomUnder(const std::string& root);

// The CPUs a quota of the process's control groups grants (the least of all levels,
// v1 and v2), fractional as the quota is; 0 when none does.
double cpuQuotaUnder(const std::string& root);

}  // namespace maskpair
