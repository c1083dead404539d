// Pictures decoded side by side: the built binary with -j N against -j 1 on the same
// folders, every byte of every output and every word said in the same order; and a
// batch of large pictures under a real memory limit.

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/held_file.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_chunks.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"
#include "tests/support/tool_launch.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;

void copyFiles(const std::string& from, const std::string& to) {
  for (const std::string& name : t::listFolder(from)) {
    const std::string source = from + "/" + name;
    struct stat status {};
    if (::stat(source.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      t::writeBytes(to + "/" + name, t::readBytes(source));
    }
  }
}

// A folder of every kind of outcome, mixed: the PNG suite (its damaged files among its
// good ones), the regression files, two sources of one output, a FIFO, a folder named
// like a picture, a file that is no PNG, and an older output to be replaced.
void makeMixedFolder(const std::string& folder) {
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  copyFiles(t::testDataDir() + "/pngsuite", folder);
  copyFiles(t::testDataDir() + "/regressions", folder);
  const t::Bytes picture = t::encodePng(t::rgbaPicture(2, 1, {{1, 2, 3, 0}, {4, 5, 6, 200}}));
  t::writeBytes(folder + "/twice.png", picture);
  t::writeBytes(folder + "/twice.PNG", t::encodePng(t::rgbaPicture(1, 1, {{9, 9, 9, 9}})));
  ASSERT_EQ(::mkfifo((folder + "/pipe.png").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir((folder + "/folder.png").c_str(), 0755), 0);
  t::writeText(folder + "/notes.png", "not a picture\n");
  ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0755), 0);
  t::writeText(folder + "/out/basn6a08.bmp", "older\n");
}

struct JobsCase {
  const char* label;
  std::vector<std::string> jobs;  // the option, or nothing for the default
};

class ManyJobs : public ::testing::TestWithParam<JobsCase> {};

// Standard output and standard error written into one pipe, so that their order
// shows too; the folder named both on the command line and on standard input.
TEST_P(ManyJobs, GiveTheBytesAndTheWordsOfOneJob) {
  const JobsCase& c = GetParam();
  t::TempDir one;
  t::TempDir many;
  ASSERT_NO_FATAL_FAILURE(makeMixedFolder(one.file("corpus")));
  ASSERT_NO_FATAL_FAILURE(makeMixedFolder(many.file("corpus")));
  for (const bool asArgument : {true, false}) {
    SCOPED_TRACE(asArgument ? "the folder as an argument" : "the folder on standard input");
    const auto runIn = [&](const t::TempDir& where, std::vector<std::string> jobs) {
      t::ToolRun run;
      run.workingDir = where.path();
      run.errReader = t::ReaderKind::SameAsOutput;
      run.arguments = std::move(jobs);
      if (asArgument) {
        run.arguments.push_back("corpus");
      } else {
        run.input = "corpus\n";
      }
      return t::runTool(run);
    };
    const t::ToolResult single = runIn(one, {"-j", "1"});
    const t::ToolResult parallel = runIn(many, c.jobs);
    EXPECT_EQ(parallel.exitStatus, single.exitStatus);
    // The question's answer is shown as the absolute path it leads to.
    std::string expected = single.out;
    const std::string onePath = t::resolvedPath(one.path());
    const std::size_t at = expected.find(onePath);
    if (at != std::string::npos) expected.replace(at, onePath.size(), t::resolvedPath(many.path()));
    EXPECT_TRUE(parallel.out == expected) << "with one job:\n"
                                          << expected << "\nwith more:\n"
                                          << parallel.out;
    EXPECT_EQ(t::differingEntries(t::treeOf(many.file("corpus")), t::treeOf(one.file("corpus"))),
              std::vector<std::string>{});
    // The batch is not trivially alike: it says a great deal.
    EXPECT_GT(t::linesOf(single.out).size(), 20u) << single.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ManyJobs,
                         ::testing::Values(JobsCase{"Two", {"-j", "2"}}, JobsCase{"Four", {"--jobs=4"}},
                                           JobsCase{"Sixteen", {"-j16"}}, JobsCase{"TheDefault", {}}),
                         t::NamedAfterCase());

// The batch's first picture, large, still decoding while workers convert the small
// files after it: its cause line still comes first, then the later ones in the
// batch's order, and their outputs wait, written, for their turn to take their names.
// How far the workers got before the first was done is the machine's; the words are
// the same however far, and the test says what it saw.
TEST(ManyJobsOutOfOrder, TellTheBatchInItsOrderWhenItsFirstFileEndsLast) {
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  MASKPAIR_REQUIRE(CPU_COUNT(&allowed) >= 2, "needs two processors for two jobs");
  t::Workspace w;
  const std::vector<t::Bgra> small = {{1, 2, 3, 0}, {4, 5, 6, 200}};
  const t::Bytes good = t::encodePng(t::rgbaPicture(2, 1, small));
  for (int i = 0; i < 4; ++i) t::writeBytes(w.inChosen("p" + std::to_string(i) + ".png"), good);
  // The batch takes the folder's own order: the first of it becomes a large picture
  // whose damage shows only at the end of its image data, the third a small damaged one.
  const std::vector<std::string> order = t::listFolderInItsOrder(w.chosen());
  ASSERT_EQ(order.size(), 4U);
  std::vector<t::Bgra> noise(std::size_t{3000} * 2000);
  for (std::size_t i = 0; i < noise.size(); ++i) {
    const auto value = static_cast<std::uint8_t>(i * 2654435761U >> 24);
    noise[i] = {value, static_cast<std::uint8_t>(value * 7), static_cast<std::uint8_t>(i), 255};
  }
  std::vector<t::PngChunk> large = t::splitPng(t::encodePng(t::rgbaPicture(3000, 2000, noise)));
  large[t::chunkIndex(large, "IDAT")].badCrc = true;
  t::writeBytes(w.inChosen(order[0]), t::joinPng(large));
  std::vector<t::PngChunk> damaged = t::splitPng(good);
  damaged[t::chunkIndex(damaged, "IDAT")].badCrc = true;
  t::writeBytes(w.inChosen(order[2]), t::joinPng(damaged));

  t::Launch launch = w.launch();
  launch.options = {"-j", "2"};
  const pid_t tool = t::startTool(launch);
  ASSERT_GT(tool, 0);
  int mostWaiting = 0;
  while (::waitpid(tool, nullptr, WNOHANG) == 0) {
    mostWaiting = std::max(mostWaiting, t::openFilesUnder(tool, w.inChosen("out/")));
    ::usleep(200);
  }
  std::printf("at most %d later outputs were seen waiting for their turn\n", mostWaiting);
  std::vector<std::string> causes;
  for (const std::string& line : t::linesOf(w.errors())) {
    if (line.find(": libpng ") == std::string::npos) causes.push_back(line);
  }
  EXPECT_EQ(causes, (std::vector<std::string>{t::causeLine(order[0], messages::cause::kDamaged),
                                              t::causeLine(order[2], messages::cause::kDamaged)}))
      << w.errors();
  for (const std::size_t i : {1, 3}) {
    const std::string bmp = order[i].substr(0, order[i].size() - 3) + "bmp";
    EXPECT_TRUE(t::readBytes(w.inChosen("out/" + bmp)) == t::expectedMaskPairBmp(2, 1, small)) << bmp;
  }
}

// More jobs than the processors the tool may use, or than the batch has pictures,
// only take turns and slow it down: -j 256 starts the threads that the jobs it can
// use start, counted in a trace of the tool under an affinity of one or two
// processors.
struct JobsCapCase {
  const char* label;
  const char* processors;  // the affinity, as taskset takes it
  int pictures;            // in the folder
  const char* usableJobs;  // what -j 256 comes down to
};

class JobsBeyondWhatHelps : public ::testing::TestWithParam<JobsCapCase> {};

TEST_P(JobsBeyondWhatHelps, StartTheThreadsOfTheJobsThatCanHelp) {
  const JobsCapCase& c = GetParam();
  MASKPAIR_REQUIRE_PROGRAM("strace");
  MASKPAIR_REQUIRE_PROGRAM("taskset");
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  MASKPAIR_REQUIRE(CPU_ISSET(0, &allowed) && (c.processors == std::string("0") || CPU_ISSET(1, &allowed)),
                   std::string("needs processors ") + c.processors);
  t::TempDir work;
  const std::string folder = work.path() + "/pictures";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  for (int i = 0; i < c.pictures; ++i) {
    t::writeBytes(folder + "/p" + std::to_string(i) + ".png",
                  t::encodePng(t::rgbaPicture(64, 64, std::vector<t::Bgra>(64 * 64, {1, 2, 3, 4}))));
  }
  const auto threadsStarted = [&](const char* jobs) {
    const std::string trace = work.path() + "/trace.txt";
    t::ToolRun run;
    run.arguments = {"-j", jobs, folder};
    run.prefix = {"strace",  "-f", "-qq",       "-o", trace, "-e", "trace=clone,clone3",
                  "taskset", "-c", c.processors};
    if (kUnderAddressSanitizer) run.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    const t::ToolResult result = t::runTool(run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const t::Bytes bytes = t::readBytes(trace);
    const std::string text(bytes.begin(), bytes.end());
    int threads = 0;
    for (std::size_t at = text.find("clone"); at != std::string::npos; at = text.find("clone", at + 1)) {
      ++threads;
    }
    return threads;
  };
  EXPECT_EQ(threadsStarted("256"), threadsStarted(c.usableJobs));
}

INSTANTIATE_TEST_SUITE_P(Cases, JobsBeyondWhatHelps,
                         ::testing::Values(JobsCapCase{"OneProcessor", "0", 8, "1"},
                                           JobsCapCase{"TwoProcessors", "0,1", 8, "2"}),
                         t::NamedAfterCase());

// A disk that fills up part way through the batch fills as it does with one job: each
// output is written whole, in the batch's order, before the next, so the same pictures
// convert and the same ones find no room. Twelve bitmaps, room for the first and five
// and a half more: small ones, large ones, streamed while they decode (with workers,
// by the one whose picture is the next to be written), and a large first one that
// takes long to decode while the small ones behind it are done at once, and must still
// wait for it.
struct FullDiskCase {
  const char* label;
  std::uint32_t width;
  std::uint32_t height;
  std::size_t diskBytes;
  std::uint32_t firstWidth = 0;  // the first picture's size, where it differs
  std::uint32_t firstHeight = 0;
};

class ManyJobsOnAFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(ManyJobsOnAFullDisk, ConvertAndFailTheSamePicturesAsOneJob) {
  const FullDiskCase& c = GetParam();
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to mount a tmpfs that fills up");
  t::TempDir one;
  t::TempDir many;
  const auto bitmapBytesOf = [](std::uint32_t width, std::uint32_t height) {
    return 54 + (std::size_t{width} * 6 + 3) / 4 * 4 * height;
  };
  const std::uint32_t firstWidth = c.firstWidth != 0 ? c.firstWidth : c.width;
  const std::uint32_t firstHeight = c.firstHeight != 0 ? c.firstHeight : c.height;
  const auto fillFolder = [&](const std::string& at) {
    ASSERT_EQ(::mkdir((at + "/corpus").c_str(), 0755), 0);
    const auto writePicture = [&](const std::string& name, std::uint32_t width, std::uint32_t height,
                                  std::uint8_t blue) {
      std::vector<t::Bgra> pixels(std::size_t{width} * height, t::Bgra{blue, 2, 3, 200});
      t::writeBytes(at + "/corpus/" + name, t::encodePng(t::rgbaPicture(width, height, pixels)));
    };
    for (int i = 0; i < 12; ++i) {
      writePicture("p" + std::to_string(10 + i) + ".png", c.width, c.height, static_cast<std::uint8_t>(i));
    }
    // The first in the batch's order, which is the folder's, is the one of its own size.
    writePicture(t::listFolderInItsOrder(at + "/corpus").front(), firstWidth, firstHeight, 99);
    ASSERT_EQ(::mkdir((at + "/corpus/out").c_str(), 0755), 0);
    // All the room but the first bitmap and five and a half more.
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(at.c_str(), &disk), 0);
    const std::size_t roomBytes =
        bitmapBytesOf(firstWidth, firstHeight) + bitmapBytesOf(c.width, c.height) * 11 / 2;
    const std::size_t room = (roomBytes + disk.f_bsize - 1) / disk.f_bsize;
    ASSERT_GT(disk.f_bavail, room);
    t::writeBytes(at + "/filler", t::Bytes((disk.f_bavail - room) * disk.f_bsize, 0x5a));
  };
  const t::TmpfsMount oneDisk(one.path(), c.diskBytes);
  const t::TmpfsMount manyDisk(many.path(), c.diskBytes);
  MASKPAIR_REQUIRE(oneDisk.mounted() && manyDisk.mounted(), "cannot mount a tmpfs");
  ASSERT_NO_FATAL_FAILURE(fillFolder(one.path()));
  ASSERT_NO_FATAL_FAILURE(fillFolder(many.path()));
  const auto runIn = [](const t::TempDir& where, const std::vector<std::string>& jobs) {
    t::ToolRun run;
    run.workingDir = where.path();
    run.errReader = t::ReaderKind::SameAsOutput;
    run.arguments = jobs;
    run.arguments.push_back("corpus");
    return t::runTool(run);
  };
  const t::ToolResult single = runIn(one, {"-j", "1"});
  const t::ToolResult parallel = runIn(many, {"-j", "8"});
  EXPECT_EQ(single.exitStatus, 1) << single.out;
  EXPECT_EQ(parallel.exitStatus, single.exitStatus);
  EXPECT_EQ(parallel.out, single.out);
  const std::vector<std::string> converted = t::listFolder(one.file("corpus/out"));
  EXPECT_GT(converted.size(), 2u);
  EXPECT_LT(converted.size(), 12u);
  EXPECT_EQ(t::differingEntries(t::treeOf(many.file("corpus")), t::treeOf(one.file("corpus"))),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ManyJobsOnAFullDisk,
    ::testing::Values(FullDiskCase{"Small", 64, 64, std::size_t{1} << 20},
                      FullDiskCase{"LargeAndStreamed", 1500, 1000, std::size_t{80} << 20},
                      FullDiskCase{"LargeFirst", 64, 64, std::size_t{32} << 20, 1500, 1000}),
    t::NamedAfterCase());

// A folder to make the memory tests' folders in, on a disk: files in a tmpfs (as /tmp
// is in some chroots) are memory of the group that writes them, and the outputs
// alone would not fit its limit. The temporary folder where it is on a disk, else the
// current one (the build folder).
std::string folderOnADisk() {
  const std::string temporary = t::TempDir().path();
  const std::string parent = temporary.substr(0, temporary.rfind('/'));
  struct statfs where {};
  const bool inMemory = ::statfs(parent.c_str(), &where) == 0 && where.f_type == TMPFS_MAGIC;
  return inMemory ? t::currentFolder() : parent;
}

// A memory control group of the process's own, joined by the tool before it starts.
class MemoryGroup {
 public:
  explicit MemoryGroup(std::uint64_t limit) {
    const std::string name = "maskpair-test-" + std::to_string(::getpid());
    for (const char* root : {"/sys/fs/cgroup/memory", "/sys/fs/cgroup"}) {
      const std::string limitFile =
          std::string(root) +
          (std::string(root) == "/sys/fs/cgroup" ? "/memory.max" : "/memory.limit_in_bytes");
      if (::access(
              (std::string(root) + (std::string(root) == "/sys/fs/cgroup" ? "/cgroup.controllers" : "/tasks"))
                  .c_str(),
              F_OK) != 0)
        continue;
      const std::string group = std::string(root) + "/" + name;
      if (::mkdir(group.c_str(), 0755) != 0) continue;
      const std::string ownLimit = group + limitFile.substr(limitFile.rfind('/'));
      std::FILE* file = std::fopen(ownLimit.c_str(), "w");
      const bool set = file != nullptr &&
                       std::fprintf(file, "%llu\n", static_cast<unsigned long long>(limit)) > 0 &&
                       std::fclose(file) == 0;
      if (!set) {
        ::rmdir(group.c_str());
        continue;
      }
      // Without swap room beside it, the limit is the memory the group has.
      const std::string swap = group + "/memory.memsw.limit_in_bytes";
      if (std::FILE* memsw = std::fopen(swap.c_str(), "w")) {
        std::fprintf(memsw, "%llu\n", static_cast<unsigned long long>(limit));
        std::fclose(memsw);
      }
      group_ = group;
      return;
    }
  }
  ~MemoryGroup() {
    if (!group_.empty()) ::rmdir(group_.c_str());
  }
  MemoryGroup(const MemoryGroup&) = delete;
  MemoryGroup& operator=(const MemoryGroup&) = delete;

  bool made() const { return !group_.empty(); }
  // What the group's processes use now, in bytes.
  std::uint64_t usage() const {
    for (const char* name : {"/memory.usage_in_bytes", "/memory.current"}) {
      const t::Bytes text = t::readBytes(group_ + name);
      if (!text.empty()) return std::strtoull(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
    }
    return 0;
  }
  // The command a program joins the group under.
  std::vector<std::string> prefix() const {
    return {"sh", "-c", "echo $$ > \"$0\"/cgroup.procs && exec \"$@\"", group_};
  }

 private:
  std::string group_;
};

// Six photos of 72 MB bitmaps each with eight jobs, in a group of 256 MiB: the budget
// lets as many run side by side as fit, and every one converts.
TEST(MemoryBudget, SixPhotosWithEightJobsConvertUnderATightLimit) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's own memory would not fit the limit";
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to make a memory control group");
  MemoryGroup group(std::uint64_t{256} << 20);
  MASKPAIR_REQUIRE(group.made(), "no memory control group could be made here");
  const t::TempDir work(folderOnADisk());
  const std::string folder = work.file("photos");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  constexpr std::uint32_t kWidth = 4000;
  constexpr std::uint32_t kHeight = 3000;
  std::vector<t::Bgra> pixels(std::size_t{kWidth} * kHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto value = static_cast<std::uint8_t>(i * 7);
    pixels[i] = {value, static_cast<std::uint8_t>(value + 1), 3, static_cast<std::uint8_t>(i % 2 * 255)};
  }
  const t::Bytes png = t::encodePng(t::rgbaPicture(kWidth, kHeight, pixels));
  for (int i = 0; i < 6; ++i) t::writeBytes(folder + "/photo" + std::to_string(i) + ".png", png);

  t::ToolRun run;
  run.prefix = group.prefix();
  run.arguments = {"-j", "8", folder};
  const t::ToolResult result = t::runTool(run);
  EXPECT_EQ(result.signal, 0) << "killed, as by the group's memory limit";
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const t::Bytes bmp = t::expectedMaskPairBmp(kWidth, kHeight, pixels);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(t::readBytes(folder + "/out/photo" + std::to_string(i) + ".bmp") == bmp) << i;
  }
}

// A photo of `width` x `height` written into `folder` as `count` files, its pixels a
// pattern or, `noisy`, as good as random (a file of many bytes, as a camera's is);
// the bitmap each must give.
t::Bytes writePhotos(const std::string& folder, int count, std::uint32_t width, std::uint32_t height,
                     bool noisy = false) {
  std::vector<t::Bgra> pixels(std::size_t{width} * height);
  std::uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const auto value = static_cast<std::uint8_t>(noisy ? state : i * 7);
    pixels[i] = {value, static_cast<std::uint8_t>(value + 1),
                 static_cast<std::uint8_t>(noisy ? state >> 8 : 3), static_cast<std::uint8_t>(i % 3 * 100)};
  }
  const t::Bytes png = t::encodePng(t::rgbaPicture(width, height, pixels));
  for (int i = 0; i < count; ++i) t::writeBytes(folder + "/photo" + std::to_string(i) + ".png", png);
  return t::expectedMaskPairBmp(width, height, pixels);
}

// Under a limit of address space (`prlimit --as`, `ulimit -v`), where each thread's
// stack and heap count whole, eight jobs convert every photo that one job converts:
// the budget is bounded by what the limit leaves, and a photo that found no memory
// beside the others is converted again alone.
TEST(MemoryBudget, PhotosUnderAnAddressSpaceLimitConvertWithManyJobsAsWithOne) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer maps terabytes of shadow memory";
  t::TempDir work;
  const std::string folder = work.file("photos");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const t::Bytes bmp = writePhotos(folder, 12, 2000, 1500);
  for (const char* limit : {"150000000", "250000000", "400000000"}) {
    SCOPED_TRACE(limit);
    t::removeTree(folder + "/out");
    t::ToolRun run;
    run.prefix = {"prlimit", std::string("--as=") + limit, "--"};
    run.arguments = {"-j", "8", folder};
    const t::ToolResult result = t::runTool(run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (int i = 0; i < 12; ++i) {
      EXPECT_TRUE(t::readBytes(folder + "/out/photo" + std::to_string(i) + ".bmp") == bmp) << i;
    }
  }
}

// What the group has left is the budget's bound, not its limit: another process of
// the group holding most of it is never pushed out by the tool's photos, nor the tool
// by it, and every photo converts.
TEST(MemoryBudget, ANeighbourInTheGroupIsNotPushedOut) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's own memory would not fit the limit";
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to make a memory control group");
  MASKPAIR_REQUIRE_PROGRAM("tail");
  MemoryGroup group(std::uint64_t{320} << 20);
  MASKPAIR_REQUIRE(group.made(), "no memory control group could be made here");
  const t::TempDir work(folderOnADisk());
  const std::string folder = work.file("photos");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const t::Bytes bmp = writePhotos(folder, 8, 3000, 2000, true);

  // tail keeps the line it reads, 240 MiB without a line end, until its input ends.
  std::vector<std::string> neighbour = group.prefix();
  for (const char* part :
       {"sh", "-c", "(head -c 251658240 /dev/zero; exec sleep 600) | tail -n 1 >/dev/null"})
    neighbour.emplace_back(part);
  const pid_t holder = t::startChild(neighbour, [] { return ::setpgid(0, 0) == 0; });
  ASSERT_GT(holder, 0);
  bool holding = false;
  for (int look = 0; look < 3000 && !holding; ++look) {
    holding = group.usage() >= (std::uint64_t{240} << 20);
    if (!holding) ::usleep(10000);
  }
  ASSERT_TRUE(holding) << "the neighbour never took its memory: " << group.usage();

  t::ToolRun run;
  run.prefix = group.prefix();
  run.arguments = {"-j", "8", folder};
  const t::ToolResult result = t::runTool(run);
  const bool neighbourAlive =
      ::waitpid(holder, nullptr, WNOHANG) == 0 && group.usage() >= (std::uint64_t{240} << 20);
  ::kill(-holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(neighbourAlive) << "the neighbour was killed for the tool's memory";
  EXPECT_EQ(result.signal, 0) << "killed, as by the group's memory limit";
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(t::readBytes(folder + "/out/photo" + std::to_string(i) + ".bmp") == bmp) << i;
  }
}

}  // namespace
}  // namespace maskpair
