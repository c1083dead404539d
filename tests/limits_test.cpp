// The built binary under the tight limits of a container or a shared machine: no
// thread to be had, and only a few file descriptors. Every picture still converts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/address_sanitizer.h"
#include "tests/support/case_name.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;

struct Picture {
  std::string name;
  std::uint32_t width;
  std::uint32_t height;
  std::vector<t::Bgra> pixels;
  bool interlaced = false;
};

Picture picture(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint8_t seed,
                bool interlaced = false) {
  std::vector<t::Bgra> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto value = static_cast<std::uint8_t>(i * 11 + seed);
    pixels[i] = {value, seed, static_cast<std::uint8_t>(value ^ 0x33), static_cast<std::uint8_t>(i % 4 * 85)};
  }
  return {name, width, height, pixels, interlaced};
}

// Large pictures, saved while they decode over an older output (the writer's thread),
// and small ones that are named while the next is read (the naming thread). Without a
// writer's thread each stretch is written the moment it is sent, so an interlaced one
// sent before its last pass has made its rows final would be written as it then was.
// Many small ones besides, so that as many outputs are on their way as the limit allows.
std::vector<Picture> pictures() {
  std::vector<Picture> all = {picture("large.png", 2048, 1100, 1), picture("a.png", 3, 2, 2),
                              picture("b.png", 5, 1, 3), picture("c.png", 1, 7, 4),
                              picture("interlaced.png", 2048, 1100, 5, true)};
  for (int i = 10; i < 70; ++i) all.push_back(picture("s" + std::to_string(i) + ".png", 16, 8, 6));
  return all;
}

t::PngPicture pngOf(const Picture& p) {
  t::PngPicture png = t::rgbaPicture(p.width, p.height, p.pixels);
  png.interlaced = p.interlaced;
  return png;
}

struct LimitCase {
  const char* label;
  std::vector<std::string> limit;  // prlimit's options
};

class UnderALimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(UnderALimit, EveryPictureConverts) {
  const LimitCase& c = GetParam();
  // The sanitizer's runtime takes threads (its leak check at the end) and descriptors
  // of its own, which such limits leave it no room for.
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer needs threads and descriptors of its own";
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to run the tool as nobody");
  MASKPAIR_REQUIRE_PROGRAM("prlimit");
  t::TempDir work;
  const std::string folder = t::resolvedPath(work.path()) + "/pictures";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0777), 0);
  for (const Picture& p : pictures()) {
    t::writeBytes(folder + "/" + p.name, t::encodePng(pngOf(p)));
    t::writeText(folder + "/out/" + p.name.substr(0, p.name.size() - 3) + "bmp", "older\n");
  }
  // The tool is copied where nobody can run it from.
  const std::string binary = work.file("maskpair");
  t::writeBytes(binary, t::readBytes(t::toolPath()));
  ASSERT_EQ(::chmod(binary.c_str(), 0755), 0);
  ASSERT_EQ(t::runProgram({"chown", "-R", std::to_string(t::nobodyUid()), folder}, {}).exitStatus, 0);

  t::ToolRun run;
  // Started with the standard streams alone open, as a shell starts it: a descriptor
  // the test runner leaves open would count against the limit.
  run.prefix = {"bash", "-c",
                "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done "
                "2>/dev/null; exec \"$@\"",
                "maskpair"};
  const std::vector<std::string> nobody = t::asNobody();
  run.prefix.insert(run.prefix.end(), nobody.begin(), nobody.end());
  run.prefix.push_back("prlimit");
  run.prefix.insert(run.prefix.end(), c.limit.begin(), c.limit.end());
  run.prefix.push_back("--");
  const t::ToolResult result = t::runProgram({binary, folder}, run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const Picture& p : pictures()) {
    const std::string bmp = p.name.substr(0, p.name.size() - 3) + "bmp";
    EXPECT_TRUE(t::readBytes(folder + "/out/" + bmp) == t::expectedMaskPairBmp(p.width, p.height, p.pixels))
        << bmp;
  }
  std::vector<std::string> bmps;
  for (const Picture& p : pictures()) bmps.push_back(p.name.substr(0, p.name.size() - 3) + "bmp");
  std::sort(bmps.begin(), bmps.end());
  EXPECT_EQ(t::listFolder(folder + "/out"), bmps) << "a temporary stayed";
}

INSTANTIATE_TEST_SUITE_P(Limits, UnderALimit,
                         ::testing::Values(
                             // No thread beyond the first: each helper's work is done by the caller.
                             LimitCase{"NoThreads", {"--nproc=1"}},
                             // The standard streams, the input, "out" and one output: no room
                             // for a second output while one is on its way.
                             LimitCase{"SixDescriptors", {"--nofile=6"}},
                             LimitCase{"SevenDescriptors", {"--nofile=7"}},
                             // Room for a few jobs and a few outputs on their way, each
                             // of which holds descriptors until it is named.
                             LimitCase{"FortyDescriptors", {"--nofile=40"}},
                             LimitCase{"SixtyFourDescriptors", {"--nofile=64"}}),
                         t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
