// Writes that go wrong on their way to the device, and the order of bytes and name:
// short writes, a direct write refused, a failing disk, and the system calls that
// bring each output to its name only once its bytes are on the device.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "tests/support/case_name.h"
#include "tests/support/file_system_images.h"
#include "tests/support/files.h"
#include "tests/support/loop_mount.h"
#include "tests/support/output_pictures.h"
#include "tests/support/requirements.h"
#include "tests/support/seccomp_filter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"
#include "tests/support/tool_launch.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;
using t::Bytes;
using t::Ending;
using t::kMkfsBtrfs;
using t::kMkfsExt4;
using t::kMkfsExt4PageBlocks;
using t::kMkfsXfs;
using t::LargeOutput;
using t::largePicture;
using t::largePictureFor;
using t::Launch;
using t::LoopMount;
using t::makePicture;
using t::optionsFor;
using t::Picture;
using t::receiveDescriptor;
using t::runToEnd;
using t::startTool;
using t::syncFolder;
using t::Temporary;
using t::TmpfsMount;
using t::waitFor;
using t::Workspace;

// ---------------------------------------------------------------------------
// Short writes: a write that takes only part of its bytes, as the kernel may answer any
// write, followed by ones that take all they are given.

// The file that descriptor `fd` of thread `tid` leads to; empty when none.
std::string fileBehind(pid_t tid, int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// The process that thread `tid` belongs to.
pid_t processOf(pid_t tid) {
  std::ifstream status("/proc/" + std::to_string(tid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Tgid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(5)));
  }
  return tid;
}

// A block that every device here takes a direct write in.
constexpr std::size_t kDirectBlock = 4096;

// The tool's open file `fd` of thread `tid`, shared with the tool: its position and its
// flags are the tool's own.
class ToolFile {
 public:
  ToolFile(pid_t tid, int fd) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, processOf(tid), 0));
    if (process < 0) return;
    fd_ = static_cast<int>(::syscall(SYS_pidfd_getfd, process, fd, 0));
    ::close(process);
  }
  ~ToolFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ToolFile(const ToolFile&) = delete;
  ToolFile& operator=(const ToolFile&) = delete;

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool direct() const { return (::fcntl(fd_, F_GETFL) & O_DIRECT) != 0; }

 private:
  int fd_ = -1;
};

// What the test makes of the tool's writes to the files in a folder.
enum class Interception {
  // The first few writes to each file are made for real but with only part of their
  // bytes, and the tool is told so: the first stops in the middle of its first piece
  // (of a writev), the next ones about half way through all they were given; and the
  // first write of each file straight to the device is cut short too.
  ShortenFirstWrites,
  // The first write of each file straight to the device fails (EIO), as a disk may
  // fail one request; every other write goes through.
  FailFirstDirectWrite,
  // That write fails, and so does the next write at its offset: the stretch cannot be
  // written at all.
  FailADirectStretch,
};

// Answers the tool's writes to the files in `folder` as `interception` says; every
// other write goes through as it is.
class WriteInterceptor {
 public:
  WriteInterceptor(std::string folder, Interception interception = Interception::ShortenFirstWrites)
      : folder_(std::move(folder) + "/"), interception_(interception) {}

  // Runs the tool to its end, answering its writes.
  Ending run(Launch launch) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return {};
    launch.writeListenerSocket = sockets[1];
    const pid_t pid = startTool(launch);
    ::close(sockets[1]);
    const int listener = pid > 0 ? receiveDescriptor(sockets[0]) : -1;
    ::close(sockets[0]);
    if (pid <= 0) return {};
    while (listener >= 0) {
      pollfd ready{listener, POLLIN, 0};
      if (::poll(&ready, 1, 1000) < 0 && errno != EINTR) break;
      if ((ready.revents & POLLIN) != 0) {
        answer(listener);
        continue;
      }
      // The listener hangs up once nothing runs under the filter any more.
      if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
      siginfo_t ended{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          ended.si_pid != 0)
        break;
    }
    if (listener >= 0) ::close(listener);
    return waitFor(pid);
  }

  // How many writes were cut short; how many files had a direct write cut or failed.
  int shortened() const { return shortened_; }
  int directCuts() const { return static_cast<int>(directCutFiles_.size()); }

 private:
  void answer(int listener) {
    seccomp_notif_sizes sizes{};
    if (::syscall(__NR_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) return;
    std::vector<std::uint64_t> request(
        (std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)) + 7) / 8);
    std::vector<std::uint64_t> response(
        (std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)) + 7) / 8);
    auto* call = reinterpret_cast<seccomp_notif*>(request.data());
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) != 0) return;
    auto* reply = reinterpret_cast<seccomp_notif_resp*>(response.data());
    reply->id = call->id;
    reply->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    const std::string file = fileBehind(static_cast<pid_t>(call->pid), static_cast<int>(call->data.args[0]));
    const ToolFile open(static_cast<pid_t>(call->pid), static_cast<int>(call->data.args[0]));
    const bool direct = open.open() && open.direct();
    if (interception_ != Interception::ShortenFirstWrites) {
      const std::uint64_t offset = call->data.args[3];
      const bool positional = call->data.nr == __NR_pwrite64;
      bool fail = false;
      if (file.rfind(folder_, 0) == 0 && direct && directCutFiles_.insert(file).second) {
        fail = true;
        failedAt_[file] = offset;
      } else if (interception_ == Interception::FailADirectStretch && positional &&
                 failedAt_.count(file) != 0 && failedAt_[file] == offset) {
        fail = true;
        failedAt_.erase(file);
      }
      if (fail) {
        reply->flags = 0;
        reply->val = 0;
        reply->error = -EIO;
      }
      ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, reply);
      return;
    }
    // The first few writes to each file, and its first direct one, wherever it comes.
    if (file.rfind(folder_, 0) == 0 && open.open() &&
        (cutsSoFar_[file] < kCutsPerFile || (direct && directCutFiles_.count(file) == 0))) {
      const ssize_t written = writePart(*call, open, cutsSoFar_[file]++ == 0);
      if (written > 0 && direct) directCutFiles_.insert(file);
      if (written > 0) {
        reply->flags = 0;
        reply->val = written;
        reply->error = 0;
        ++shortened_;
      }
    }
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, reply);
  }

  static constexpr int kCutsPerFile = 3;

  // Writes the first part of what `call` asks to write, as the tool would have: to its
  // own open file, so at its position or at the offset it gives. The part is half of
  // the first piece (rounded up) when `inFirstPiece`, else half of all the pieces; on a
  // file open for direct writes, cut down to whole blocks, as the device takes them.
  static ssize_t writePart(const seccomp_notif& call, const ToolFile& file, bool inFirstPiece) {
    const seccomp_data& d = call.data;
    const auto tid = static_cast<pid_t>(call.pid);
    const bool vectored = d.nr == __NR_writev || d.nr == __NR_pwritev || d.nr == __NR_pwritev2;
    std::vector<iovec> pieces;
    if (vectored) {
      if (d.args[2] == 0 || d.args[2] > IOV_MAX) return 0;
      pieces.resize(d.args[2]);
      iovec local{pieces.data(), pieces.size() * sizeof(iovec)};
      iovec remote{reinterpret_cast<void*>(d.args[1]), local.iov_len};
      if (::process_vm_readv(tid, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(local.iov_len)) return 0;
    } else {
      pieces.push_back({reinterpret_cast<void*>(d.args[1]), static_cast<std::size_t>(d.args[2])});
    }
    std::size_t total = 0;
    for (const iovec& piece : pieces) total += piece.iov_len;
    if (total < 2) return 0;
    std::size_t part = inFirstPiece && pieces[0].iov_len >= 2 && pieces[0].iov_len < total
                           ? (pieces[0].iov_len + 1) / 2
                           : total / 2;
    const bool direct = file.direct();
    if (direct) part = part / kDirectBlock * kDirectBlock;
    if (part == 0) return 0;
    // Aligned for a direct write; any other write does not mind.
    const std::unique_ptr<std::uint8_t, decltype(&std::free)> bytes(
        static_cast<std::uint8_t*>(
            std::aligned_alloc(kDirectBlock, (part + kDirectBlock - 1) / kDirectBlock * kDirectBlock)),
        &std::free);
    if (!bytes) return 0;
    iovec local{bytes.get(), part};
    if (::process_vm_readv(tid, &local, 1, pieces.data(), static_cast<unsigned long>(pieces.size()), 0) !=
        static_cast<ssize_t>(part))
      return 0;
    const auto offset = static_cast<off_t>(d.args[3]);
    const bool positional = d.nr == __NR_pwrite64 || (vectored && d.nr != __NR_writev && offset != -1);
    return positional ? ::pwrite(file.fd(), bytes.get(), part, offset)
                      : ::write(file.fd(), bytes.get(), part);
  }

  std::string folder_;
  Interception interception_;
  std::map<std::string, int> cutsSoFar_;
  std::set<std::string> directCutFiles_;
  std::map<std::string, std::uint64_t> failedAt_;  // the offset of a failed direct write
  int shortened_ = 0;
};

// Whether files in `folder` take writes straight to the device.
bool takesDirectWrites(const std::string& folder) {
  const std::string probe = folder + "/direct-probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ::unlink(probe.c_str());
  return fd >= 0;
}

struct ShortWriteCase {
  const char* label;
  LargeOutput output;
  Temporary temporary;
};

const ShortWriteCase kShortWrites[] = {
    {"Whole", LargeOutput::Whole, Temporary::Unnamed},
    {"WholeNamedTemporary", LargeOutput::Whole, Temporary::Named},
    {"Streamed", LargeOutput::Streamed, Temporary::Unnamed},
    {"StreamedNamedTemporary", LargeOutput::Streamed, Temporary::Named},
};

class ShortWrites : public ::testing::TestWithParam<ShortWriteCase> {};

TEST_P(ShortWrites, AreContinuedFromWhereTheyStopped) {
  const ShortWriteCase& c = GetParam();
  const Picture large = largePictureFor(c.output);
  const Picture small = makePicture(5, 3, 6);
  Workspace w;
  t::writeBytes(w.inChosen("x.png"), large.png);
  t::writeBytes(w.inChosen("y.png"), small.png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  t::writeBytes(w.inChosen("out/x.bmp"), makePicture(2, 2, 9).bmp);
  Launch launch = w.launch();
  launch.temporary = c.temporary;
  launch.options = optionsFor(c.output);
  WriteInterceptor interceptor(w.inChosen("out"));
  const Ending ending = interceptor.run(launch);
  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_EQ(w.errors(), "");
  // One short write for each output at least; else the test saw none of its writes.
  EXPECT_GE(interceptor.shortened(), 2);
  // (Under the sanitizer the bitmap stays on the heap, unaligned, and goes through the
  // page cache.)
  if (c.output == LargeOutput::Streamed && !kUnderAddressSanitizer && takesDirectWrites(w.inChosen("out"))) {
    EXPECT_GE(interceptor.directCuts(), 1) << "no direct write of the streamed output was cut short";
  }
  const Bytes x = t::readBytes(w.inChosen("out/x.bmp"));
  EXPECT_TRUE(x == large.bmp) << "out/x.bmp has " << x.size() << " bytes, a whole one " << large.bmp.size();
  EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == small.bmp);
  EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortWrites, ::testing::ValuesIn(kShortWrites), t::NamedAfterCase());

// A stretch of a streamed output that the device refuses once is written again through
// the page cache, whose wait before the name tells whether it reached the device; one
// that cannot be written at all fails that output alone.
struct FailedDirectWriteCase {
  const char* label;
  Interception interception;
  Temporary temporary;
};

const FailedDirectWriteCase kFailedDirectWrites[] = {
    {"Once", Interception::FailFirstDirectWrite, Temporary::Unnamed},
    {"OnceNamedTemporary", Interception::FailFirstDirectWrite, Temporary::Named},
    {"Always", Interception::FailADirectStretch, Temporary::Unnamed},
    {"AlwaysNamedTemporary", Interception::FailADirectStretch, Temporary::Named},
};

class FailedDirectWrite : public ::testing::TestWithParam<FailedDirectWriteCase> {};

TEST_P(FailedDirectWrite, IsWrittenAgainOrFailsItsOutputAlone) {
  const FailedDirectWriteCase& c = GetParam();
  if (kUnderAddressSanitizer) {
    GTEST_SKIP()
        << "under the sanitizer the bitmap stays on the heap, unaligned, and is never written direct";
  }
  const Picture& large = largePicture();
  const Picture small = makePicture(5, 3, 6);
  const Bytes older = makePicture(2, 2, 9).bmp;
  Workspace w;
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  MASKPAIR_REQUIRE(takesDirectWrites(w.inChosen("out")), "the test's folder takes no direct writes");
  t::writeBytes(w.inChosen("x.png"), large.png);
  t::writeBytes(w.inChosen("y.png"), small.png);
  t::writeBytes(w.inChosen("out/x.bmp"), older);
  Launch launch = w.launch();
  launch.temporary = c.temporary;
  launch.options = optionsFor(LargeOutput::Streamed);
  WriteInterceptor failer(w.inChosen("out"), c.interception);
  const Ending ending = failer.run(launch);
  EXPECT_EQ(ending.exitStatus, 0);
  ASSERT_EQ(failer.directCuts(), 1) << "the streamed output was not written straight to the device";
  if (c.interception == Interception::FailFirstDirectWrite) {
    EXPECT_EQ(w.errors(), "");
    EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == large.bmp);
  } else {
    EXPECT_EQ(w.errors(), t::causeLine("x.png", messages::cause::kCannotWrite) + "\n");
    EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == older);
  }
  EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == small.bmp);
  EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedDirectWrite, ::testing::ValuesIn(kFailedDirectWrites),
                         t::NamedAfterCase());

// ---------------------------------------------------------------------------
// Mounted file systems for the cases below: a tmpfs, and images on loop devices.

// Fills the file system of `path` with one file until it has no room left.
void fillUp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  const Bytes block(std::size_t{1} << 20, 0x5a);
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines = t::linesOf(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// ---------------------------------------------------------------------------
// A device that fails writes (EIO), as a failing disk does. The file system's image
// lies in a small tmpfs, which is then filled: the loop device under the file system
// can still rewrite the blocks the image has, but finds no room for a block written
// for the first time, so every block of a new output fails on its way to the device,
// in the middle of a large one as at the start of a small one.

struct FailingDeviceCase {
  const char* label;
  const std::vector<std::string>& mkfs;
  std::uint64_t imageBytes;
  Temporary temporary;
  LargeOutput output;
};

const FailingDeviceCase kFailingDevices[] = {
    {"Ext4", kMkfsExt4PageBlocks, 64u << 20, Temporary::Unnamed, LargeOutput::Whole},
    {"Ext4NamedTemporary", kMkfsExt4PageBlocks, 64u << 20, Temporary::Named, LargeOutput::Whole},
    {"Btrfs", kMkfsBtrfs, 256u << 20, Temporary::Unnamed, LargeOutput::Whole},
    {"Ext4Streamed", kMkfsExt4PageBlocks, 96u << 20, Temporary::Unnamed, LargeOutput::Streamed},
    {"Ext4StreamedNamedTemporary", kMkfsExt4PageBlocks, 96u << 20, Temporary::Named, LargeOutput::Streamed},
    {"BtrfsStreamed", kMkfsBtrfs, 256u << 20, Temporary::Unnamed, LargeOutput::Streamed},
};

class FailingDevice : public ::testing::TestWithParam<FailingDeviceCase> {};

TEST_P(FailingDevice, EveryOutputIsReportedAndTheOlderOneKept) {
  const FailingDeviceCase& c = GetParam();
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to mount file systems");
  MASKPAIR_REQUIRE_PROGRAM(c.mkfs[0]);
  MASKPAIR_REQUIRE_PROGRAM("mount");
  t::TempDir temp;
  const std::string backing = temp.file("backing");
  const std::string at = temp.file("mnt");
  ASSERT_EQ(::mkdir(backing.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
  TmpfsMount room(backing, c.imageBytes + (16u << 20));
  MASKPAIR_REQUIRE(room.mounted(), "cannot mount a tmpfs");
  LoopMount disk(backing + "/disk.img", at);
  std::string problem = disk.make(c.mkfs, c.imageBytes);
  MASKPAIR_REQUIRE(problem.empty(), problem);
  problem = disk.mount();
  MASKPAIR_REQUIRE(problem.empty(), problem);

  Workspace w(at + "/chosen");
  const Bytes older = makePicture(2, 2, 9).bmp;
  t::writeBytes(w.inChosen("x.png"), largePictureFor(c.output).png);
  t::writeBytes(w.inChosen("y.png"), makePicture(5, 3, 6).png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  t::writeBytes(w.inChosen("out/x.bmp"), older);
  ASSERT_TRUE(syncFolder(at));
  ASSERT_NO_FATAL_FAILURE(fillUp(backing + "/filler"));

  Launch launch = w.launch();
  launch.temporary = c.temporary;
  launch.options = optionsFor(c.output);
  const Ending ending = runToEnd(launch);

  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  namespace cause = messages::cause;
  EXPECT_EQ(sortedLines(w.errors()), (std::vector<std::string>{t::causeLine("x.png", cause::kCannotWrite),
                                                               t::causeLine("y.png", cause::kCannotWrite)}))
      << w.errors();
  EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == older);
  // What the disk holds, once there is room again: the older output and nothing else.
  // (A file system that met the errors may refuse to list its folders until then.)
  ASSERT_TRUE(disk.unmount());
  ASSERT_EQ(::unlink((backing + "/filler").c_str()), 0);
  problem = disk.mount();
  ASSERT_TRUE(problem.empty()) << problem;
  EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
  EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == older);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FailingDevice, ::testing::ValuesIn(kFailingDevices),
                         t::NamedAfterCase());

// ---------------------------------------------------------------------------
// The bytes on the device before the name, seen in the tool's system calls. On ext4
// and XFS a wait for the device (sync_file_range with SYNC_FILE_RANGE_WAIT_AFTER)
// suffices; on any other file system only fdatasync (or fsync) promises it. Either
// must begin after the file's last write and end before the name it is finally
// given, in whatever thread each call is made.

// One system call as strace printed it, split into its arguments.
struct TracedCall {
  std::string name;
  std::vector<std::string> arguments;
  std::string result;
  std::size_t began = 0;  // the line of the trace where it began
  std::size_t ended = 0;  // and where it returned
};

// Splits "name(a, b, c) = result" at the commas between arguments, not at those in
// strings, brackets or the paths that -y puts in angle brackets.
bool parseCall(const std::string& text, TracedCall& call) {
  const std::size_t open = text.find('(');
  if (open == std::string::npos) return false;
  call.name = text.substr(0, open);
  int depth = 0;
  bool quoted = false;
  std::string argument;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      argument += c;
      if (c == '\\' && i + 1 < text.size()) argument += text[++i];
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '(' || c == '[' || c == '{' || c == '<') {
      if (depth++ == 0) continue;
    }
    if (c == ')' || c == ']' || c == '}' || c == '>') {
      if (--depth == 0) {
        if (!argument.empty()) call.arguments.push_back(argument);
        const std::size_t equals = text.find(" = ", i);
        if (equals == std::string::npos) return false;
        call.result = text.substr(equals + 3);
        return true;
      }
    }
    if (c == ',' && depth == 1) {
      call.arguments.push_back(argument);
      argument.clear();
      if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    argument += c;
  }
  return false;
}

// The calls of a trace written by strace -f -o, in the order they returned. A call that
// another thread's interrupted is put together from its two lines.
std::vector<TracedCall> readTrace(const std::string& path) {
  std::vector<TracedCall> calls;
  std::map<std::string, std::pair<std::string, std::size_t>> unfinished;  // by thread
  std::ifstream trace(path);
  std::size_t index = 0;
  const std::string kUnfinished = " <unfinished ...>";
  for (std::string line; std::getline(trace, line);) {
    ++index;
    const std::size_t space = line.find(' ');
    // strace pads the thread's number to a fixed width.
    const std::size_t start = space == std::string::npos ? space : line.find_first_not_of(' ', space);
    if (start == std::string::npos) continue;
    const std::string thread = line.substr(0, space);
    std::string text = line.substr(start);
    std::size_t began = index;
    if (text.rfind("<... ", 0) == 0) {
      const std::size_t resumed = text.find(" resumed>");
      const auto first = unfinished.find(thread);
      if (resumed == std::string::npos || first == unfinished.end()) continue;
      text = first->second.first + text.substr(resumed + 9);
      began = first->second.second;
      unfinished.erase(first);
    } else if (text.size() > kUnfinished.size() &&
               text.compare(text.size() - kUnfinished.size(), kUnfinished.size(), kUnfinished) == 0) {
      unfinished[thread] = {text.substr(0, text.size() - kUnfinished.size()), index};
      continue;
    }
    TracedCall call;
    call.began = began;
    call.ended = index;
    if (parseCall(text, call)) calls.push_back(call);
  }
  return calls;
}

// The path strace -y shows for a descriptor: "4</dir/out/#123>(deleted)" gives
// "/dir/out/#123", the same for every call on that open file.
std::string pathOf(const std::string& descriptor) {
  const std::size_t open = descriptor.find('<');
  const std::size_t close = descriptor.rfind('>');
  return open != std::string::npos && close != std::string::npos && close > open
             ? descriptor.substr(open + 1, close - open - 1)
             : std::string();
}

std::string unquoted(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2)
                                                                       : text;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool succeeded(const TracedCall& call) {
  return !call.result.empty() && call.result[0] != '-' && call.result[0] != '?';
}

// For each name in `outputs`, what is wrong with how it was named; an empty map when
// each was named only once its file's bytes were waited for.
std::map<std::string, std::string> namedBeforeTheirBytes(const std::vector<TracedCall>& calls,
                                                         const std::vector<std::string>& outputs,
                                                         bool rangeWaitSuffices) {
  struct Span {
    std::size_t began, ended;
  };
  std::map<int, std::string> fileOf;             // descriptor -> file, from its opening
  std::map<std::string, std::string> fileNamed;  // name in a folder -> file
  std::map<std::string, std::vector<std::size_t>> writes;
  std::map<std::string, std::vector<Span>> waits;
  std::map<std::string, std::pair<std::string, std::size_t>> naming;  // output -> file, line
  bool ring = false;
  for (const TracedCall& call : calls) {
    const std::vector<std::string>& a = call.arguments;
    if (call.name == "io_uring_setup") ring = true;
    if (!succeeded(call)) continue;
    if ((call.name == "openat" && a.size() >= 3) || (call.name == "open" && a.size() >= 2)) {
      const std::string file = pathOf(call.result);
      fileOf[std::atoi(call.result.c_str())] = file;
      fileNamed[baseName(unquoted(a[call.name == "openat" ? 1 : 0]))] = file;
    } else if (call.name == "write" || call.name == "writev" || call.name == "pwrite64" ||
               call.name == "pwritev" || call.name == "pwritev2") {
      if (!a.empty()) writes[pathOf(a[0])].push_back(call.ended);
    } else if (call.name == "fdatasync" || call.name == "fsync" ||
               (call.name == "sync_file_range" && rangeWaitSuffices && a.size() == 4 &&
                a[3].find("SYNC_FILE_RANGE_WAIT_AFTER") != std::string::npos)) {
      if (!a.empty()) waits[pathOf(a[0])].push_back({call.began, call.ended});
    } else if ((call.name == "linkat" || call.name == "renameat" || call.name == "renameat2") &&
               a.size() >= 4) {
      std::string file;
      const std::string source = unquoted(a[1]);
      const std::string procFd = "/proc/self/fd/";
      if (call.name == "linkat" && source.empty()) {
        file = pathOf(a[0]);
      } else if (call.name == "linkat" && source.rfind(procFd, 0) == 0) {
        file = fileOf[std::atoi(source.c_str() + procFd.size())];
      } else {
        file = fileNamed[baseName(source)];
      }
      const std::string target = baseName(unquoted(a[3]));
      fileNamed[target] = file;
      naming[target] = {file, call.began};
    }
  }
  std::map<std::string, std::string> problems;
  for (const std::string& output : outputs) {
    const auto named = naming.find(output);
    if (named == naming.end()) {
      problems[output] =
          ring ? "named through io_uring, where the trace cannot follow" : "named by no call in the trace";
      continue;
    }
    const auto& [file, at] = named->second;
    std::size_t lastWrite = 0;
    for (const std::size_t written : writes[file]) {
      if (written < at) lastWrite = std::max(lastWrite, written);
    }
    bool waited = false;
    for (const Span& wait : waits[file]) waited = waited || (wait.began > lastWrite && wait.ended < at);
    if (lastWrite == 0) {
      problems[output] = "no write to its file before it was named";
    } else if (!waited) {
      problems[output] = "named at line " + std::to_string(at) + " with no wait for its bytes after line " +
                         std::to_string(lastWrite);
    }
  }
  return problems;
}

enum class Mounted { Tmpfs, Image };

struct NamingOrderCase {
  const char* label;
  Mounted mounted;
  const std::vector<std::string>* mkfs;  // for an image
  std::uint64_t bytes;
  Temporary temporary;
  bool rangeWaitSuffices;  // ext4 and XFS
  LargeOutput output = LargeOutput::Whole;
};

const NamingOrderCase kNamingOrders[] = {
    {"Btrfs", Mounted::Image, &kMkfsBtrfs, 256u << 20, Temporary::Unnamed, false},
    {"BtrfsNamedTemporary", Mounted::Image, &kMkfsBtrfs, 256u << 20, Temporary::Named, false},
    {"Tmpfs", Mounted::Tmpfs, nullptr, 64u << 20, Temporary::Unnamed, false},
    {"TmpfsNamedTemporary", Mounted::Tmpfs, nullptr, 64u << 20, Temporary::Named, false},
    {"Ext4", Mounted::Image, &kMkfsExt4, 64u << 20, Temporary::Unnamed, true},
    {"Xfs", Mounted::Image, &kMkfsXfs, 320u << 20, Temporary::Unnamed, true},
    {"BtrfsStreamed", Mounted::Image, &kMkfsBtrfs, 256u << 20, Temporary::Unnamed, false,
     LargeOutput::Streamed},
    {"TmpfsStreamed", Mounted::Tmpfs, nullptr, 128u << 20, Temporary::Unnamed, false, LargeOutput::Streamed},
    {"Ext4Streamed", Mounted::Image, &kMkfsExt4, 128u << 20, Temporary::Unnamed, true, LargeOutput::Streamed},
    {"Ext4StreamedNamedTemporary", Mounted::Image, &kMkfsExt4, 128u << 20, Temporary::Named, true,
     LargeOutput::Streamed},
    {"XfsStreamed", Mounted::Image, &kMkfsXfs, 320u << 20, Temporary::Unnamed, true, LargeOutput::Streamed},
};

class NamingOrder : public ::testing::TestWithParam<NamingOrderCase> {};

TEST_P(NamingOrder, EveryOutputIsNamedOnlyAfterItsBytesWereWaitedFor) {
  const NamingOrderCase& c = GetParam();
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to mount file systems");
  MASKPAIR_REQUIRE_PROGRAM("strace");
  if (c.mkfs != nullptr) MASKPAIR_REQUIRE_PROGRAM((*c.mkfs)[0]);
  t::TempDir temp;
  const std::string at = temp.file("mnt");
  ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
  std::unique_ptr<TmpfsMount> tmpfs;
  std::unique_ptr<LoopMount> disk;
  if (c.mounted == Mounted::Tmpfs) {
    tmpfs = std::make_unique<TmpfsMount>(at, c.bytes);
    MASKPAIR_REQUIRE(tmpfs->mounted(), "cannot mount a tmpfs");
  } else {
    disk = std::make_unique<LoopMount>(temp.file("disk.img"), at);
    std::string problem = disk->make(*c.mkfs, c.bytes);
    MASKPAIR_REQUIRE(problem.empty(), problem);
    problem = disk->mount();
    MASKPAIR_REQUIRE(problem.empty(), problem);
  }

  Workspace w(at + "/chosen");
  const Picture replaced = makePicture(30, 20, 1);
  const Picture added = makePicture(7, 5, 2);
  const Picture large = largePictureFor(c.output);
  t::writeBytes(w.inChosen("x.png"), replaced.png);
  t::writeBytes(w.inChosen("y.png"), added.png);
  t::writeBytes(w.inChosen("z.png"), large.png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  t::writeBytes(w.inChosen("out/x.bmp"), makePicture(2, 2, 9).bmp);

  const std::string trace = temp.file("trace.txt");
  Launch launch = w.launch();
  launch.temporary = c.temporary;
  launch.options = optionsFor(c.output);
  launch.prefix = {"strace",
                   "-f",
                   "-qq",
                   "-y",
                   "-s",
                   "256",
                   "-o",
                   trace,
                   "-e",
                   "trace=open,openat,write,writev,pwrite64,pwritev,pwritev2,fsync,fdatasync,sync_file_range,"
                   "linkat,renameat,renameat2,io_uring_setup"};
  // The leak check at the end stops the threads with ptrace, which strace holds.
  if (kUnderAddressSanitizer) launch.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  const Ending ending = runToEnd(launch);

  ASSERT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_EQ(w.errors(), "");
  EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == replaced.bmp);
  EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == added.bmp);
  EXPECT_TRUE(t::readBytes(w.inChosen("out/z.bmp")) == large.bmp);
  EXPECT_EQ(namedBeforeTheirBytes(readTrace(trace), {"x.bmp", "y.bmp", "z.bmp"}, c.rangeWaitSuffices),
            (std::map<std::string, std::string>{}))
      << "the trace: " << trace;
}

INSTANTIATE_TEST_SUITE_P(FileSystems, NamingOrder, ::testing::ValuesIn(kNamingOrders), t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
