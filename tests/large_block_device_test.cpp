// Large pictures on devices whose logical blocks are larger than a page: the bitmap,
// written straight from memory where the device allows it, must come out whole.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/loop_mount.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;

struct DeviceCase {
  const char* label;
  std::uint32_t sectorBytes;
  std::vector<std::string> mkfs;
};

class LargeBlockDevice : public ::testing::TestWithParam<DeviceCase> {};

// A bitmap of 12 MiB, streamed while it decodes over an older one, and a small one
// beside it.
TEST_P(LargeBlockDevice, LargeAndSmallBitmapsAreWrittenWhole) {
  const DeviceCase& c = GetParam();
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to set up a loop device");
  MASKPAIR_REQUIRE_PROGRAM(c.mkfs[0]);
  MASKPAIR_REQUIRE_PROGRAM("losetup");
  t::TempDir temp;
  const std::string at = temp.file("mnt");
  ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
  t::LoopMount disk(temp.file("disk.img"), at, c.sectorBytes);
  std::string problem = disk.make(c.mkfs, 400u << 20);
  ASSERT_TRUE(problem.empty()) << problem;
  problem = disk.mount();
  ASSERT_TRUE(problem.empty()) << problem;

  std::vector<t::Bgra> pixels(std::size_t{2048} * 1024);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto value = static_cast<std::uint8_t>(i * 13);
    pixels[i] = {value, static_cast<std::uint8_t>(value ^ 0x5a), 7, static_cast<std::uint8_t>(i % 3 * 100)};
  }
  const std::string folder = at + "/pictures";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  t::writeBytes(folder + "/large.png", t::encodePng(t::rgbaPicture(2048, 1024, pixels)));
  const std::vector<t::Bgra> small = {{1, 2, 3, 255}};
  t::writeBytes(folder + "/small.png", t::encodePng(t::rgbaPicture(1, 1, small)));
  // An "out" already there: the large bitmap is then saved while it decodes.
  ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0755), 0);
  t::writeText(folder + "/out/large.bmp", "older\n");

  t::ToolRun run;
  run.arguments = {folder};
  const t::ToolResult result = t::runTool(run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(t::readBytes(folder + "/out/large.bmp") == t::expectedMaskPairBmp(2048, 1024, pixels));
  EXPECT_TRUE(t::readBytes(folder + "/out/small.bmp") == t::expectedMaskPairBmp(1, 1, small));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, LargeBlockDevice,
    ::testing::Values(DeviceCase{"XfsOn16KiBSectors",
                                 16384,
                                 {"mkfs.xfs", "-q", "-f", "-b", "size=16384", "-s", "size=16384"}},
                      DeviceCase{"Ext4On8KiBSectors", 8192, {"mkfs.ext4", "-q", "-F", "-b", "8192"}}),
    t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
