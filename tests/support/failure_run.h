#pragma once
// What the tests of files and folders that cannot be converted share: their
// pictures, the folder a run is started beside, and how the tool is started (as
// root, as nobody, under a limit).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "convert/png_file_converter.h"
#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "platform/png_entries.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/case_name.h"
#include "tests/support/convert_one_file.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/locales.h"
#include "tests/support/loop_mount.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_chunks.h"
#include "tests/support/recording_console.h"
#include "tests/support/reference_png.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"
#include "tests/support/tool_text.h"

namespace maskpair::failure_tests {

using testing::operator<<;

namespace t = maskpair::testing;
namespace cause = messages::cause;
using t::Bytes;

// ---------------------------------------------------------------------------
// Pictures

const std::vector<t::Bgra> kGoodPixels = {{10, 20, 30, 255}, {0, 0, 0, 0},       {40, 50, 60, 128},
                                          {70, 80, 90, 1},   {200, 100, 0, 254}, {1, 2, 3, 0}};

inline Bytes goodPng() {
  return t::encodePng(t::rgbaPicture(3, 2, kGoodPixels));
}
inline Bytes goodBmp() {
  return t::expectedMaskPairBmp(3, 2, kGoodPixels);
}

// A good output of some earlier run, different from what x.png would give.
inline Bytes olderBmp() {
  return t::expectedMaskPairBmp(1, 1, {{9, 9, 9, 9}});
}

// Large enough that its bitmap passes a 1024-byte file size limit.
inline Bytes largerPng() {
  std::vector<t::Bgra> pixels(64 * 64, t::Bgra{1, 2, 3, 4});
  return t::encodePng(t::rgbaPicture(64, 64, pixels));
}

inline std::vector<t::PngChunk> goodChunks() {
  return t::splitPng(goodPng());
}

// Where chunk `index` starts in the joined file.
inline std::size_t chunkOffset(const std::vector<t::PngChunk>& chunks, std::size_t index) {
  std::vector<t::PngChunk> before(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(index));
  return t::joinPng(before).size();
}

inline Bytes cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// A picture whose 48 MiB bitmap is saved while it decodes, when one job runs at a time.
inline std::vector<t::PngChunk> streamedChunks() {
  return t::splitPng(t::zeroPng(4096, 2048, 8, 6));
}

// A 1-bit greyscale file of any header size whose image data is one short row: the
// header alone decides whether it is refused before the image is read.
inline Bytes hugeGreyHeader(std::uint32_t width, std::uint32_t height) {
  return t::joinPng({{"IHDR", t::ihdrData(width, height, 1, 0)},
                     {"IDAT", t::zlibCompress(Bytes(std::min<std::size_t>(1 + (width + 7) / 8, 4096), 0))},
                     {"IEND", {}}});
}

// ---------------------------------------------------------------------------
// Folders

inline void makeFolder(const std::string& path, mode_t mode = 0755) {
  ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

inline void setMode(const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

inline void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

inline void giveToNobody(const std::string& path) {
  ASSERT_EQ(::lchown(path.c_str(), t::nobodyUid(), t::nogroupGid()), 0) << path;
}

inline std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

using t::Tree;
using t::treeOf;

// How the tool is started.
enum class Runner {
  Root,
  Nobody,         // as an ordinary user, for whom permission bits count
  FileSizeLimit,  // writes beyond 1024 bytes fail with EFBIG, as on a full disk
  // The same beyond 6 MiB: a large output fails part way, after whole pieces went out.
  LargeFileSizeLimit,
  MemoryLimit,   // 256 MiB of address space (or per block, under the sanitizer)
  FewOpenFiles,  // at most 20 open file descriptors
};

constexpr char kMemoryLimit[] = "--as=268435456";
constexpr char kAsanMemoryLimit[] = "allocator_may_return_null=1:max_allocation_size_mb=256";

// A temporary folder holding the chosen folder "chosen", and the tool started in the
// temporary folder itself: a tool that went above "chosen" or stayed where it was
// started would leave traces beside it.
class ToolRunFolder {
 public:
  // The tool prints the chosen folder's real path, so no link may be part of it.
  ToolRunFolder() : root_(t::resolvedPath(temp_.path())), chosen_(root_ + "/chosen") { makeFolder(chosen_); }

  const std::string& chosen() const { return chosen_; }
  std::string inChosen(const std::string& name) const { return chosen_ + "/" + name; }
  const std::string& root() const { return root_; }

  // A run on the console with the chosen folder typed in, as the cases below change it.
  t::ToolRun consoleRun(const std::string& lcAll = "C.UTF-8") const {
    t::ToolRun run;
    run.environment = {{"LC_ALL", lcAll}};
    run.workingDir = root_;
    run.input = chosen_ + "\n";
    run.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    run.timeoutSeconds = 60;
    return run;
  }

  t::ToolResult run(Runner runner, const std::string& lcAll = "C.UTF-8", bool oneJobAtATime = false) {
    t::ToolRun run = consoleRun(lcAll);
    std::string binary = t::toolPath();
    switch (runner) {
      case Runner::Root: break;
      case Runner::Nobody:
        // The build folder may sit where nobody cannot reach: run a copy from here.
        binary = bin_.file("maskpair");
        t::writeBytes(binary, t::readBytes(t::toolPath()));
        ::chmod(binary.c_str(), 0755);
        run.prefix = t::asNobody();
        break;
      case Runner::FileSizeLimit:
        // No trap for SIGXFSZ here: the tool must survive the signal on its own.
        run.prefix = {"bash", "-c", "ulimit -f 1; exec \"$@\"", "maskpair"};
        break;
      case Runner::LargeFileSizeLimit:
        run.prefix = {"bash", "-c", "ulimit -f 6144; exec \"$@\"", "maskpair"};
        break;
      case Runner::FewOpenFiles: run.prefix = {"prlimit", "--nofile=20", "--"}; break;
      case Runner::MemoryLimit:
        if (kUnderAddressSanitizer) {
          // The sanitizer reserves terabytes of address space; its allocator takes the limit.
          run.environment.emplace_back("ASAN_OPTIONS", kAsanMemoryLimit);
        } else {
          run.prefix = {"prlimit", kMemoryLimit, "--"};
        }
        break;
    }
    std::vector<std::string> command{binary};
    if (oneJobAtATime) command.insert(command.end(), {"-j", "1"});
    return t::runProgram(command, run);
  }

 private:
  t::TempDir temp_;
  t::TempDir bin_;
  std::string root_;
  std::string chosen_;
};

// setpriv needs root.
inline bool canRun(Runner runner) {
  return runner != Runner::Nobody || ::geteuid() == 0;
}

// Lines of standard error other than those telling what libpng said about a file.
inline std::vector<std::string> toolErrorLines(const std::string& err) {
  std::vector<std::string> lines;
  for (const std::string& line : t::linesOf(err)) {
    if (line.find(": libpng error: ") != std::string::npos ||
        line.find(": libpng warning: ") != std::string::npos)
      continue;
    // The sanitizer's note that it returned null, as it was told to.
    if (kUnderAddressSanitizer &&
        line.find("WARNING: AddressSanitizer failed to allocate") != std::string::npos)
      continue;
    lines.push_back(line);
  }
  return lines;
}

inline void expectEndedNormally(const t::ToolResult& result) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace maskpair::failure_tests
