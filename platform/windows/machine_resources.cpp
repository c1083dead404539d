#include "platform/machine_resources.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <cstdint>

namespace maskpair {

std::size_t usableProcessors() noexcept {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0 || process == 0) return 1;
  return std::bitset<sizeof(DWORD_PTR) * 8>(process).count();
}

std::uint64_t usableMemory() noexcept {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  std::uint64_t available = ::GlobalMemoryStatusEx(&status) != 0 ? status.ullAvailPhys : UINT64_MAX;
  // A job object (a container, a build service) may hold the process to less.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr) !=
      0) {
    if ((job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0)
      available = std::min<std::uint64_t>(available, job.ProcessMemoryLimit);
    if ((job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0)
      available = std::min<std::uint64_t>(available, job.JobMemoryLimit);
  }
  return available;
}

// Handles have no limit of the kind that a process of many pictures could meet.
std::size_t openFileLimit() noexcept {
  return SIZE_MAX;
}

std::size_t raiseOpenFileLimit() noexcept {
  return openFileLimit();
}

}  // namespace maskpair
