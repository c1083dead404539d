// What the Linux layer reads of the machine's memory and processors, on folders laid
// out as / is: /proc/self/cgroup, /proc/meminfo and the control groups' files of
// cgroup v1 and v2, nested, unlimited, missing and garbled.

#include "platform/linux/machine_readings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;

// Readings are compared in bytes, so the expected rooms below are written as multiples of this; it
// is 64 bits wide so that no product of it is cut short.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Writes each file (a path below the root, and its text), making its folders.
void lay(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files) {
  // A path must start with a slash, since it is appended to the root as it stands. An empty list
  // writes nothing, which leaves a root with no readings at all.
  for (const auto& [path, text] : files) {
    // The search starts at 1 to pass over the leading slash, then makes a folder for the part
    // before each later one: "/proc/self/cgroup" makes "/proc" and then "/proc/self". What follows
    // the last slash is the file's name and gets no folder. The result of mkdir is not looked at,
    // because files of one case share folders and the later ones find them already there.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      ::mkdir((root + path.substr(0, slash)).c_str(), 0755);
    }
    t::writeText(root + path, text);
  }
}

// The kernel gives these figures in units of 1024 bytes, hence the factor: 900 MiB becomes 921600
// kB. The total and the free memory are set far from the available figure, so that taking either
// line for it would change the result where the system's own memory decides.
std::string meminfo(std::uint64_t availableMiB) {
  return "MemTotal:       99999999 kB\nMemFree:         1000 kB\nMemAvailable:   " +
         std::to_string(availableMiB * 1024) + " kB\n";
}

// One layout of files and the bytes that must be found free under it. A room of 0 means that a
// limit is used up, while UINT64_MAX means that nothing bounds the memory.
struct MemoryCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;
  std::uint64_t room;
};

class MemoryRoom : public ::testing::TestWithParam<MemoryCase> {};

// The temporary folder stands in for /, so the result depends on the files laid there and not on
// the limits of the machine that runs the test.
TEST_P(MemoryRoom, IsWhatTheSystemAndEveryGroupLeave) {
  const MemoryCase& c = GetParam();
  t::TempDir root;
  lay(root.path(), c.files);
  EXPECT_EQ(memoryRoomUnder(root.path()), c.room);
}

// The single entry of cgroup v2: number 0, no controllers named, then the group's path. The nested
// path gives the cases a parent, /app, whose limits can be set apart from those of the job.
const std::string kV2Group = "0::/app/job\n";
// In v1 each controller has a line of its own or shares one, as cpu does with cpuacct. The last
// line is a v2 entry at the top group, as on machines that mount both, so the job's limits can be
// found only through the v1 lines.
const std::string kV1Group = "5:memory:/app/job\n4:cpu,cpuacct:/app/job\n0::/\n";

// The room is the smaller of the system's available memory and what a group's limit leaves after
// its usage, where inactive file pages do not count as used: 768 - (700 - 200) = 268 MiB. In v1
// the figure taken is total_inactive_file, giving 768 - (480 - 8) = 296. Usage of 120 over a limit
// of 100 must give 0 and not wrap round. An unreadable limit is passed over, and an unreadable
// usage counts as none, so the parent's whole 512 is left.
INSTANTIATE_TEST_SUITE_P(
    Readings, MemoryRoom,
    ::testing::Values(
        MemoryCase{"NoGroupTheSystemsAvailable", {{"/proc/meminfo", meminfo(900)}}, 900 * kMiB},
        MemoryCase{"V2LimitLessUsage",
                   {{"/proc/meminfo", meminfo(900)},
                    {"/proc/self/cgroup", kV2Group},
                    {"/sys/fs/cgroup/app/job/memory.max", std::to_string(768 * kMiB) + "\n"},
                    {"/sys/fs/cgroup/app/job/memory.current", std::to_string(480 * kMiB) + "\n"}},
                   288 * kMiB},
        MemoryCase{"V2IdleFilePagesAreRoom",
                   {{"/proc/meminfo", meminfo(900)},
                    {"/proc/self/cgroup", kV2Group},
                    {"/sys/fs/cgroup/app/job/memory.max", std::to_string(768 * kMiB) + "\n"},
                    {"/sys/fs/cgroup/app/job/memory.current", std::to_string(700 * kMiB) + "\n"},
                    {"/sys/fs/cgroup/app/job/memory.stat",
                     "anon 1\nactive_file 2\ninactive_file " + std::to_string(200 * kMiB) + "\n"}},
                   268 * kMiB},
        MemoryCase{"V2ParentsLimitCounts",
                   {{"/proc/meminfo", meminfo(900)},
                    {"/proc/self/cgroup", kV2Group},
                    {"/sys/fs/cgroup/app/job/memory.max", "max\n"},
                    {"/sys/fs/cgroup/app/memory.max", std::to_string(512 * kMiB) + "\n"},
                    {"/sys/fs/cgroup/app/memory.current", std::to_string(500 * kMiB) + "\n"}},
                   12 * kMiB},
        MemoryCase{"V2UsageOverTheLimitLeavesNothing",
                   {{"/proc/meminfo", meminfo(900)},
                    {"/proc/self/cgroup", kV2Group},
                    {"/sys/fs/cgroup/app/job/memory.max", std::to_string(100 * kMiB) + "\n"},
                    {"/sys/fs/cgroup/app/job/memory.current", std::to_string(120 * kMiB) + "\n"}},
                   0},
        MemoryCase{"V2NoLimitAnywhere",
                   {{"/proc/meminfo", meminfo(900)},
                    {"/proc/self/cgroup", kV2Group},
                    {"/sys/fs/cgroup/app/job/memory.max", "max\n"},
                    {"/sys/fs/cgroup/app/job/memory.current", std::to_string(480 * kMiB) + "\n"}},
                   900 * kMiB},
        MemoryCase{
            "V1LimitLessUsage",
            {{"/proc/meminfo", meminfo(900)},
             {"/proc/self/cgroup", kV1Group},
             {"/sys/fs/cgroup/memory/app/job/memory.limit_in_bytes", std::to_string(768 * kMiB) + "\n"},
             {"/sys/fs/cgroup/memory/app/job/memory.usage_in_bytes", std::to_string(480 * kMiB) + "\n"},
             {"/sys/fs/cgroup/memory/app/job/memory.stat",
              "cache 5\ninactive_file 7\ntotal_inactive_file " + std::to_string(8 * kMiB) + "\n"}},
            296 * kMiB},
        MemoryCase{
            "SystemLeavesLessThanTheGroup",
            {{"/proc/meminfo", meminfo(100)},
             {"/proc/self/cgroup", kV1Group},
             {"/sys/fs/cgroup/memory/app/job/memory.limit_in_bytes", std::to_string(768 * kMiB) + "\n"},
             {"/sys/fs/cgroup/memory/app/job/memory.usage_in_bytes", "0\n"}},
            100 * kMiB},
        MemoryCase{"GarbledLimitIsNoLimit",
                   {{"/proc/meminfo", meminfo(900)},
                    {"/proc/self/cgroup", kV2Group},
                    {"/sys/fs/cgroup/app/job/memory.max", "lots\n"},
                    {"/sys/fs/cgroup/app/memory.max", std::to_string(512 * kMiB) + "\n"},
                    {"/sys/fs/cgroup/app/memory.current", "garbage\n"}},
                   512 * kMiB},
        MemoryCase{"NothingToRead", {}, UINT64_MAX}),
    t::NamedAfterCase());

// One layout of files and the processors' worth of time it allows. Here 0.0 stands for no quota,
// so it must not be read as the smallest one.
struct CpuCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;
  double cpus;
};

class CpuQuota : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuQuota, IsTheLeastOfEveryLevel) {
  const CpuCase& c = GetParam();
  t::TempDir root;
  lay(root.path(), c.files);
  EXPECT_DOUBLE_EQ(cpuQuotaUnder(root.path()), c.cpus);
}

// A quota is the time allowed divided by the period, both in microseconds: 150000 / 100000 = 1.5.
// The word "max" in v2 and -1 in v1 both mean unlimited; with "max" on the job, the parent's
// 200000 / 100000 = 2.0 holds. Text that is no number, or no files at all, gives 0.0 as well.
INSTANTIATE_TEST_SUITE_P(
    Readings, CpuQuota,
    ::testing::Values(
        CpuCase{"V2QuotaOverPeriod",
                {{"/proc/self/cgroup", kV2Group}, {"/sys/fs/cgroup/app/job/cpu.max", "150000 100000\n"}},
                1.5},
        CpuCase{"V2UnlimitedHereLimitedAbove",
                {{"/proc/self/cgroup", kV2Group},
                 {"/sys/fs/cgroup/app/job/cpu.max", "max 100000\n"},
                 {"/sys/fs/cgroup/app/cpu.max", "200000 100000\n"}},
                2.0},
        CpuCase{"V1QuotaUnderCpu",
                {{"/proc/self/cgroup", kV1Group},
                 {"/sys/fs/cgroup/cpu/app/job/cpu.cfs_quota_us", "50000\n"},
                 {"/sys/fs/cgroup/cpu/app/job/cpu.cfs_period_us", "100000\n"}},
                0.5},
        CpuCase{"V1NoQuota",
                {{"/proc/self/cgroup", kV1Group},
                 {"/sys/fs/cgroup/cpu/app/job/cpu.cfs_quota_us", "-1\n"},
                 {"/sys/fs/cgroup/cpu/app/job/cpu.cfs_period_us", "100000\n"}},
                0.0},
        CpuCase{
            "Garbled", {{"/proc/self/cgroup", kV2Group}, {"/sys/fs/cgroup/app/job/cpu.max", "x y\n"}}, 0.0},
        CpuCase{"NoGroup", {}, 0.0}),
    t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
