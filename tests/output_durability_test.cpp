// How an output reaches its name: the built tool on real folders, killed while it
// writes, or with its file system cut off as by a crash. Whatever happens, out/
// holds the older whole file or the newer whole file under the output's name, and
// nothing else.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/address_sanitizer.h"
#include "platform/linux/interrupt_cleanup.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/iconv_text.h"
#include "tests/support/loop_mount.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::operator<<;

namespace t = maskpair::testing;
using t::Bytes;

// ---------------------------------------------------------------------------
// Pictures

struct Picture {
  Bytes png;
  Bytes bmp;  // what the tool must write for it
};

// A picture of `width` x `height` whose pixels depend on `seed`, so that two seeds
// give different outputs of the same size.
Picture makePicture(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
  std::vector<t::Bgra> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto value = static_cast<std::uint8_t>(i * 7 + seed);
    pixels[i] = {value, static_cast<std::uint8_t>(value ^ seed), seed, static_cast<std::uint8_t>(i % 5 * 60)};
  }
  return {t::encodePng(t::rgbaPicture(width, height, pixels)), t::expectedMaskPairBmp(width, height, pixels)};
}

// Large enough that writing its 48 MiB bitmap takes long enough to be caught in the act.
const Picture& largePicture() {
  static const Picture picture = makePicture(4096, 2048, 3);
  return picture;
}

// How a large picture's bitmap is written.
enum class LargeOutput {
  Whole,     // 6.4 MiB, written whole once decoded, in more than one piece
  Streamed,  // 48 MiB, written while it decodes (one job at a time), straight to the
             // device where the file system allows it
};

// The large picture of each way, and the options that make the tool write it so.
Picture largePictureFor(LargeOutput output) {
  return output == LargeOutput::Whole ? makePicture(1024, 1100, 4) : largePicture();
}
std::vector<std::string> optionsFor(LargeOutput output) {
  return output == LargeOutput::Whole ? std::vector<std::string>{} : std::vector<std::string>{"-j", "1"};
}

// ---------------------------------------------------------------------------
// Starting the tool

// A system call that the kernel is made to refuse, with the answer that a file system
// or kernel without the feature gives: `call` fails with `error` whenever its argument
// `argument` (its low 32 bits) has any of `bits` set.
struct Refusal {
  int call;
  std::uint32_t argument;
  std::uint32_t bits;
  int error;
};

// Unnamed files (O_TMPFILE), as a file system without them refuses them.
constexpr Refusal kNoUnnamedFiles{__NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP};
// Naming a file by its descriptor alone, as kernels before 6.10 refuse it to an
// ordinary user.
constexpr Refusal kNoNamingByDescriptor{__NR_linkat, 4, AT_EMPTY_PATH, EPERM};

// The filter's preamble: anything but x86-64 system calls passes.
void addArchitectureCheck(std::vector<sock_filter>& filter) {
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

long installFilter(std::vector<sock_filter>& filter, unsigned flags) {
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
}

// Makes the kernel refuse the calls to this process and what it runs.
bool refuseCalls(const std::vector<Refusal>& refusals) {
  std::vector<sock_filter> filter;
  addArchitectureCheck(filter);
  for (const Refusal& refusal : refusals) {
    const auto argumentLowWord =
        static_cast<std::uint32_t>(offsetof(seccomp_data, args) + refusal.argument * sizeof(std::uint64_t));
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(refusal.call), 0, 3));
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLowWord));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, refusal.bits, 0, 1));
    filter.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(refusal.error)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return installFilter(filter, 0) == 0;
}

// The calls that write to a file, whichever way the tool's writing goes.
constexpr int kWriteCalls[] = {__NR_write, __NR_writev, __NR_pwrite64, __NR_pwritev, __NR_pwritev2};

// A message of one byte with room for one descriptor beside it.
struct DescriptorMessage {
  DescriptorMessage() {
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  char control[CMSG_SPACE(sizeof(int))] = {};
  char byte = 0;
  iovec data{&byte, 1};
  msghdr header{};
};

// Makes every write of this process and what it runs wait for the test's answer, and
// sends the descriptor the test answers on over `socket`. Only sendmsg may follow:
// a write would wait for an answer that nobody gives yet.
bool handOverWrites(int socket) {
  std::vector<sock_filter> filter;
  addArchitectureCheck(filter);
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const int call : kWriteCalls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const long listener = installFilter(filter, SECCOMP_FILTER_FLAG_NEW_LISTENER);
  if (listener < 0) return false;
  const int descriptor = static_cast<int>(listener);
  DescriptorMessage message;
  cmsghdr* header = CMSG_FIRSTHDR(&message.header);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  const bool sent = ::sendmsg(socket, &message.header, 0) == 1;
  ::close(descriptor);
  ::close(socket);
  return sent;
}

int receiveDescriptor(int socket) {
  DescriptorMessage message;
  if (::recvmsg(socket, &message.header, MSG_CMSG_CLOEXEC) != 1) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&message.header);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int descriptor = -1;
  std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
  return descriptor;
}

// How the output is written: a file without a name, or, where the file system has
// none, a named temporary file.
enum class Temporary { Unnamed, Named };

struct Launch {
  std::string chosen;                        // the folder the tool is given
  std::string errorFile;                     // where its standard error goes
  Temporary temporary = Temporary::Unnamed;  // Named: the kernel refuses O_TMPFILE to it
  mode_t umask = 022;
  std::vector<int> ignoredSignals;  // started with these ignored, as nohup does
  std::vector<Refusal> refusals;    // calls the kernel refuses to it, besides O_TMPFILE for Named
  // When set, a socket on which the tool's writes are handed to the test before it
  // execs: see WriteShortener.
  int writeListenerSocket = -1;
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of the test's
  std::vector<std::string> prefix;                               // a command the tool runs under
  std::vector<std::string> options;                              // given to the tool
  std::string binary = t::toolPath();
  bool outputWithErrors = false;  // standard output goes where standard error goes
};

// Starts the tool on `launch.chosen` (given on standard input) and returns its pid.
pid_t startTool(const Launch& launch) {
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return -1;
  const std::string line = launch.chosen + "\n";
  // A path and a line feed fit the pipe's buffer, so this never blocks.
  if (::write(input[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
  ::close(input[1]);
  std::vector<std::string> args = launch.prefix;
  args.push_back(launch.binary);
  args.insert(args.end(), launch.options.begin(), launch.options.end());
  const pid_t child = t::startChild(args, [&] {
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = ::open(launch.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    t::redirectStandardStreams(input[0], launch.outputWithErrors ? err : null, err);
    ::umask(launch.umask);
    // The signals that dump a core would fill the test's folder with 100 MiB of it.
    t::dumpNoCore();
    // As from a terminal, whatever the test runner was started with.
    t::resetSignalsAsAShellDoes();
    for (int signalNumber : launch.ignoredSignals) ::signal(signalNumber, SIG_IGN);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    for (const auto& [name, value] : launch.environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<Refusal> refusals = launch.refusals;
    if (launch.temporary == Temporary::Named) refusals.push_back(kNoUnnamedFiles);
    if (!refusals.empty() && !refuseCalls(refusals)) return false;
    return launch.writeListenerSocket < 0 || handOverWrites(launch.writeListenerSocket);
  });
  ::close(input[0]);
  return child;
}

struct Ending {
  int exitStatus = -1;  // or -1 when a signal ended it
  int signal = 0;
};

Ending waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Ending ending;
  if (WIFEXITED(status)) ending.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

Ending runToEnd(const Launch& launch) {
  const pid_t pid = startTool(launch);
  return pid > 0 ? waitFor(pid) : Ending{};
}

// What the open descriptors of `pid` lead to that starts with `prefix`; empty when none.
std::string openFileUnder(pid_t pid, const std::string& prefix) {
  const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* folder = ::opendir(fdFolder.c_str());
  if (folder == nullptr) return {};
  std::string found;
  while (const dirent* entry = ::readdir(folder)) {
    char target[PATH_MAX];
    const std::string link = fdFolder + "/" + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0) continue;
    const std::string path(target, static_cast<std::size_t>(length));
    if (path.rfind(prefix, 0) == 0) {
      found = path;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

// How many open descriptors of `pid` lead to something whose path starts with `prefix`.
int openFilesUnder(pid_t pid, const std::string& prefix) {
  const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* folder = ::opendir(fdFolder.c_str());
  if (folder == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    char target[PATH_MAX];
    const std::string link = fdFolder + "/" + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)).rfind(prefix, 0) == 0) ++count;
  }
  ::closedir(folder);
  return count;
}

// Looks every 50 us until the tool `pid` has a file open under `folder`, one with bytes
// in it when `withBytes`, and gives its path; empty once the tool has ended first (it
// has then been waited for). Short looks, so that a write of a few milliseconds is
// caught, with a pause between them, so that a busy machine is not kept busier.
std::string openFileOnceWriting(pid_t pid, const std::string& folder, bool withBytes = false) {
  for (;;) {
    const std::string open = openFileUnder(pid, folder);
    struct stat status {};
    if (!open.empty() && (!withBytes || (::stat(open.c_str(), &status) == 0 && status.st_size > 0)))
      return open;
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return {};
    ::usleep(50);
  }
}

// ---------------------------------------------------------------------------
// A folder to convert

class Workspace {
 public:
  // The kernel names open files by their real path, so no link may be part of it.
  explicit Workspace(std::string chosen = {})
      : root_(t::resolvedPath(temp_.path())),
        chosen_(chosen.empty() ? root_ + "/chosen" : std::move(chosen)) {
    ::mkdir(chosen_.c_str(), 0755);
  }
  const std::string& root() const { return root_; }
  const std::string& chosen() const { return chosen_; }
  std::string inChosen(const std::string& name) const { return chosen_ + "/" + name; }
  std::string errorFile() const { return root_ + "/stderr.txt"; }
  std::string errors() const {
    const Bytes bytes = t::readBytes(errorFile());
    return std::string(bytes.begin(), bytes.end());
  }
  Launch launch() const {
    Launch launch;
    launch.chosen = chosen_;
    launch.errorFile = errorFile();
    return launch;
  }

 private:
  t::TempDir temp_;
  std::string root_;
  std::string chosen_;
};

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

// ---------------------------------------------------------------------------
// Killed while writing: no name in out/ but the older output's.

enum class OlderOutput { Present, Absent };

struct KillCase {
  const char* label;
  int signal;
  Temporary temporary;
  OlderOutput olderOutput;
};

const KillCase kKillCases[] = {
    {"TermOverOlderOutput", SIGTERM, Temporary::Unnamed, OlderOutput::Present},
    {"KillOverOlderOutput", SIGKILL, Temporary::Unnamed, OlderOutput::Present},
    {"KillWithoutOlderOutput", SIGKILL, Temporary::Unnamed, OlderOutput::Absent},
    {"IntWithoutOlderOutput", SIGINT, Temporary::Unnamed, OlderOutput::Absent},
    {"NamedTemporaryTermOverOlderOutput", SIGTERM, Temporary::Named, OlderOutput::Present},
    {"NamedTemporaryIntOverOlderOutput", SIGINT, Temporary::Named, OlderOutput::Present},
    {"NamedTemporaryHupWithoutOlderOutput", SIGHUP, Temporary::Named, OlderOutput::Absent},
};

class KilledWhileWriting : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledWhileWriting, LeavesOnlyTheOlderOutput) {
  const KillCase& c = GetParam();
  const Bytes older = makePicture(2, 2, 9).bmp;
  // The tool may be done with the picture before it is seen writing it; another try
  // then gives another chance, and only a tool that never opens its output fails.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), largePicture().png);
    ::mkdir(w.inChosen("out").c_str(), 0755);
    const bool withOlder = c.olderOutput == OlderOutput::Present;
    if (withOlder) t::writeBytes(w.inChosen("out/x.bmp"), older);
    Launch launch = w.launch();
    launch.temporary = c.temporary;
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);

    const std::string open = openFileOnceWriting(pid, w.inChosen("out/"));
    if (open.empty()) continue;  // finished, or gone
    ASSERT_EQ(::kill(pid, c.signal), 0);
    const Ending ending = waitFor(pid);

    // An unnamed file shows as "#inode (deleted)"; the named one by its name.
    if (c.temporary == Temporary::Unnamed) {
      EXPECT_NE(open.find(" (deleted)"), std::string::npos) << open;
    } else {
      EXPECT_EQ(open.rfind(w.inChosen("out/.maskpair-"), 0), 0u) << open;
    }
    EXPECT_EQ(ending.signal, c.signal) << "status " << ending.exitStatus << "\n" << w.errors();
    EXPECT_EQ(t::listFolder(w.inChosen("out")),
              withOlder ? std::vector<std::string>{"x.bmp"} : std::vector<std::string>{});
    if (withOlder) {
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == older);
    }
    return;
  }
  FAIL() << "the tool was never seen with its output open";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledWhileWriting, ::testing::ValuesIn(kKillCases), t::NamedAfterCase());

// ---------------------------------------------------------------------------
// A batch whose outputs are on their way to their names while later files are read.

// The pictures of a batch run twice: `replaced` of them have an older output from the
// first run, the rest are new in the second.
struct RerunBatch {
  std::vector<std::string> stems;
  std::map<std::string, Bytes> olderBmp;  // by stem, for the ones with an older output
  std::map<std::string, Bytes> newerBmp;
};

// Writes the second run's PNG files into `chosen` and the first run's outputs into
// chosen/out. Pictures of 200 x 100 by default: small enough that many are on their
// way at once.
RerunBatch writeRerunBatch(const std::string& chosen, int replaced, int added, std::uint32_t width = 200,
                           std::uint32_t height = 100) {
  RerunBatch batch;
  ::mkdir((chosen + "/out").c_str(), 0755);
  for (int i = 0; i < replaced + added; ++i) {
    const std::string stem = (i < replaced ? "x" : "y") + std::to_string(10000 + i);
    const Picture newer = makePicture(width, height, static_cast<std::uint8_t>(2 * i + 1));
    t::writeBytes(chosen + "/" + stem + ".png", newer.png);
    batch.newerBmp[stem] = newer.bmp;
    if (i < replaced) {
      batch.olderBmp[stem] = makePicture(width, height, static_cast<std::uint8_t>(2 * i)).bmp;
      t::writeBytes(chosen + "/out/" + stem + ".bmp", batch.olderBmp[stem]);
    }
    batch.stems.push_back(stem);
  }
  return batch;
}

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The inode of each output there is now, by stem.
std::map<std::string, ino_t> outputInodes(const std::string& chosen, const RerunBatch& batch) {
  std::map<std::string, ino_t> inodes;
  for (const std::string& stem : batch.stems) inodes[stem] = inodeOf(chosen + "/out/" + stem + ".bmp");
  return inodes;
}

// How many outputs have been written since `before`: each takes a new inode.
int outputsWrittenSince(const std::string& chosen, const RerunBatch& batch,
                        const std::map<std::string, ino_t>& before) {
  int count = 0;
  for (const auto& [stem, inode] : outputInodes(chosen, batch)) count += inode != before.at(stem) ? 1 : 0;
  return count;
}

// Every output is its older or its newer whole file, one that had no older file is
// whole or not there, and out/ holds nothing else (`hidden` also allows hidden
// temporary names, which only a crash or SIGKILL can leave). Returns how many are the newer.
int expectOlderOrNewerOutputs(const std::string& chosen, const RerunBatch& batch, bool hidden) {
  int newer = 0;
  std::vector<std::string> expectedNames;
  for (const std::string& stem : batch.stems) {
    SCOPED_TRACE(stem);
    const std::string path = chosen + "/out/" + stem + ".bmp";
    const bool hadOlder = batch.olderBmp.count(stem) != 0;
    if (!hadOlder && !t::fileExists(path)) continue;
    expectedNames.push_back(stem + ".bmp");
    const Bytes bytes = t::readBytes(path);
    const bool isNewer = bytes == batch.newerBmp.at(stem);
    EXPECT_TRUE(isNewer || (hadOlder && bytes == batch.olderBmp.at(stem)))
        << path << " has " << bytes.size() << " bytes, a whole one " << batch.newerBmp.at(stem).size();
    newer += isNewer ? 1 : 0;
  }
  std::vector<std::string> names;
  for (const std::string& name : t::listFolder(chosen + "/out")) {
    const bool temporary = name.rfind(".maskpair-", 0) == 0;
    if (!(hidden && temporary)) names.push_back(name);
  }
  EXPECT_EQ(names, expectedNames) << joined(names);
  return newer;
}

// Each file's line comes in the folder's order, before anything of a later file, even
// when the outputs before it are still on their way: here every output fails as it
// is named (the kernel refuses every new link), while the files between them fail at once.
TEST(OutputsInFlight, OutcomesAreToldInTheFolderOrder) {
  Workspace w;
  const Picture good = makePicture(64, 32, 5);
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(100 + i) + ".png";
    if (i % 4 == 1) {
      t::writeText(w.inChosen(name), "no PNG");
    } else if (i % 4 == 3) {
      ASSERT_EQ(::mkfifo(w.inChosen(name).c_str(), 0644), 0);
    } else {
      t::writeBytes(w.inChosen(name), good.png);
    }
  }
  std::vector<std::string> expected;
  DIR* folder = ::opendir(w.chosen().c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    const int i = std::stoi(name.substr(1, 3)) - 100;
    std::string line = t::utf8FromSjis(messages::kNotAPngFile);
    line.pop_back();
    if (i % 4 != 1) {
      line =
          t::causeLine(name, i % 4 == 3 ? messages::cause::kNotRegularFile : messages::cause::kCannotWrite);
    }
    expected.push_back(line);
  }
  ::closedir(folder);
  std::string finished = t::utf8FromSjis(messages::kFinished);
  finished.pop_back();
  expected.push_back(finished);

  Launch launch = w.launch();
  // Every new link, by path (AT_SYMLINK_FOLLOW) or by descriptor (AT_EMPTY_PATH).
  launch.refusals = {{__NR_linkat, 4, AT_SYMLINK_FOLLOW | AT_EMPTY_PATH, EMLINK}};
  launch.outputWithErrors = true;
  const Ending ending = runToEnd(launch);
  EXPECT_EQ(ending.exitStatus, 0);
  std::vector<std::string> lines = t::linesOf(w.errors());
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());  // the announcement
  EXPECT_EQ(lines, expected) << w.errors();
  EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{});
}

struct BatchKillCase {
  const char* label;
  int signal;
  Temporary temporary;
  int writtenBeforeTheKill = 5;  // outputs
  int replaced = 150;            // pictures with an older output
  int added = 50;                // pictures without
  std::uint32_t width = 200, height = 100;
};

// More outputs than the tool keeps room for named temporaries to remove at a signal:
// each must have given its room back once named.
constexpr int kMoreThanCleanupRoom = RemoveOnInterrupt::kMaxArmed + 50;

const BatchKillCase kBatchKillCases[] = {
    {"Term", SIGTERM, Temporary::Unnamed},
    {"Kill", SIGKILL, Temporary::Unnamed},
    {"NamedTemporaryInt", SIGINT, Temporary::Named},
    {"NamedTemporaryHup", SIGHUP, Temporary::Named},
    {"NamedTemporaryTermAfterManyOutputs", SIGTERM, Temporary::Named, kMoreThanCleanupRoom,
     kMoreThanCleanupRoom + 100, 100, 16, 8},
};

class KilledInTheMiddleOfABatch : public ::testing::TestWithParam<BatchKillCase> {};

// Killed while outputs are on their way: those that had their names are the newer
// whole files, all others the older ones, and none of the files on their way is left.
TEST_P(KilledInTheMiddleOfABatch, LeavesEachOutputOlderOrNewerAndNothingElse) {
  const BatchKillCase& c = GetParam();
  // The kill has to come while several outputs are open (one written, the others on
  // their way); another try gives another chance, and only a tool that never has two
  // on their way at once fails.
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    const RerunBatch batch = writeRerunBatch(w.chosen(), c.replaced, c.added, c.width, c.height);
    const std::map<std::string, ino_t> before = outputInodes(w.chosen(), batch);
    Launch launch = w.launch();
    launch.temporary = c.temporary;
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);
    int open = 0;
    while ((open = openFilesUnder(pid, w.inChosen("out/"))) < 2 ||
           outputsWrittenSince(w.chosen(), batch, before) < c.writtenBeforeTheKill) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) break;
      ::usleep(50);  // short enough to catch two on their way, no busy loop
    }
    if (open < 2) continue;
    ASSERT_EQ(::kill(pid, c.signal), 0);
    const Ending ending = waitFor(pid);
    EXPECT_EQ(ending.signal, c.signal) << "status " << ending.exitStatus << "\n" << w.errors();
    // SIGKILL cannot be caught: it can come between the link under a hidden name and
    // the rename over the older output.
    const int newer = expectOlderOrNewerOutputs(w.chosen(), batch, c.signal == SIGKILL);
    EXPECT_GE(newer, c.writtenBeforeTheKill);
    EXPECT_LT(newer, static_cast<int>(batch.stems.size()));
    return;
  }
  FAIL() << "the tool was never seen with two outputs on their way";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledInTheMiddleOfABatch, ::testing::ValuesIn(kBatchKillCases),
                         t::NamedAfterCase());

// ---------------------------------------------------------------------------
// A large picture is saved while it decodes: the end of its bitmap (the picture's top
// rows) is in the file before the headers that start it, which come last. One stored
// interlaced finishes its rows in its last pass, and is saved during that pass.

struct StreamedCase {
  const char* label;
  bool interlaced;
};

class LargePictureOutput : public ::testing::TestWithParam<StreamedCase> {};

TEST_P(LargePictureOutput, IsWrittenEndFirstWhileItDecodes) {
  const StreamedCase& c = GetParam();
  const std::uint32_t width = 4096;
  const std::uint32_t height = 2048;
  std::vector<t::Bgra> pixels(std::size_t{width} * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7,
                 static_cast<std::uint8_t>(i % 3 * 100)};
  }
  t::PngPicture picture = t::rgbaPicture(width, height, pixels);
  picture.interlaced = c.interlaced;
  const Bytes png = t::encodePng(picture);
  const Bytes bmp = t::expectedMaskPairBmp(width, height, pixels);
  const Bytes olderBmp = makePicture(2, 2, 9).bmp;
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), png);
    ::mkdir(w.inChosen("out").c_str(), 0755);
    t::writeBytes(w.inChosen("out/x.bmp"), olderBmp);
    const pid_t pid = startTool(w.launch());
    ASSERT_GT(pid, 0);
    const std::string open = openFileOnceWriting(pid, w.inChosen("out/"));
    // Watches the file as it is written: its last bytes final while its first are not yet.
    bool endFirst = false;
    bool watched = false;
    for (int fd = 3; fd < 64 && !open.empty() && !watched; ++fd) {
      const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
      char target[PATH_MAX];
      const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
      if (length <= 0 || std::string(target, static_cast<std::size_t>(length)) != open) continue;
      const int file = ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
      if (file < 0) break;
      watched = true;
      const std::size_t tail = 4096;
      Bytes head(2);
      Bytes end(tail);
      while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        struct stat status {};
        if (::fstat(file, &status) != 0 || static_cast<std::size_t>(status.st_size) < bmp.size()) continue;
        if (::pread(file, end.data(), tail, static_cast<off_t>(bmp.size() - tail)) !=
                static_cast<ssize_t>(tail) ||
            ::pread(file, head.data(), 2, 0) != 2) {
          continue;
        }
        if (!std::equal(end.begin(), end.end(), bmp.end() - static_cast<std::ptrdiff_t>(tail))) continue;
        endFirst = head[0] != 'B' || head[1] != 'M';
        break;
      }
      ::close(file);
    }
    const Ending ending = waitFor(pid);
    if (!watched) continue;  // done before it could be watched
    EXPECT_EQ(ending.exitStatus, 0) << w.errors();
    EXPECT_TRUE(endFirst);
    EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == bmp);
    EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
    return;
  }
  FAIL() << "the tool was never seen writing its output";
}

INSTANTIATE_TEST_SUITE_P(Cases, LargePictureOutput,
                         ::testing::Values(StreamedCase{"RowByRow", false}, StreamedCase{"Interlaced", true}),
                         t::NamedAfterCase());

// Every other signal whose default action ends the process removes the named
// temporary first too, and still ends the tool as that signal does: those that
// nothing sends by hand but a limit (XCPU), a timer or another program does, and
// the faults, for which the default dumps a core. The tool ignores PIPE and XFSZ.
std::vector<KillCase> otherEndingSignals() {
  static std::deque<std::string> labels;  // where each case's label lives
  struct Named {
    const char* name;
    int signal;
  };
  const std::vector<Named> signals = {
      {"Quit", SIGQUIT},
      {"Ill", SIGILL},
      {"Trap", SIGTRAP},
      {"Abrt", SIGABRT},
      {"Bus", SIGBUS},
      {"Fpe", SIGFPE},
      {"Usr1", SIGUSR1},
      {"Segv", SIGSEGV},
      {"Usr2", SIGUSR2},
      {"Alrm", SIGALRM},
      {"Stkflt", SIGSTKFLT},
      {"Xcpu", SIGXCPU},
      {"Vtalrm", SIGVTALRM},
      {"Prof", SIGPROF},
      {"Io", SIGIO},
      {"Pwr", SIGPWR},
      {"Sys", SIGSYS},
      {"Rtmin", SIGRTMIN},
      {"RtminPlus5", SIGRTMIN + 5},
      {"Rtmax", SIGRTMAX},
  };
  std::vector<KillCase> cases;
  for (const Named& named : signals) {
    labels.push_back(std::string("NamedTemporary") + named.name + "OverOlderOutput");
    cases.push_back({labels.back().c_str(), named.signal, Temporary::Named, OlderOutput::Present});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(OtherSignals, KilledWhileWriting, ::testing::ValuesIn(otherEndingSignals()),
                         t::NamedAfterCase());

// A signal the tool was started with ignored does not end it: the output is finished.
TEST(IgnoredSignal, LeavesTheWriteToFinish) {
  const std::pair<Temporary, int> cases[] = {{Temporary::Unnamed, SIGHUP},
                                             {Temporary::Named, SIGHUP},
                                             {Temporary::Named, SIGQUIT},
                                             {Temporary::Named, SIGUSR1},
                                             {Temporary::Named, SIGRTMIN}};
  for (const auto& [temporary, signal] : cases) {
    SCOPED_TRACE(std::string(temporary == Temporary::Unnamed ? "unnamed temporary, " : "named temporary, ") +
                 "signal " + std::to_string(signal));
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      Workspace w;
      t::writeBytes(w.inChosen("x.png"), largePicture().png);
      Launch launch = w.launch();
      launch.temporary = temporary;
      launch.ignoredSignals = {signal};
      const pid_t pid = startTool(launch);
      ASSERT_GT(pid, 0);
      if (openFileOnceWriting(pid, w.inChosen("out/")).empty()) continue;
      caught = true;
      ::kill(pid, signal);
      const Ending ending = waitFor(pid);
      EXPECT_EQ(ending.signal, 0);
      EXPECT_EQ(ending.exitStatus, 0) << w.errors();
      EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == largePicture().bmp);
    }
    // A tool never caught writing was never sent the signal: nothing was checked.
    EXPECT_TRUE(caught) << "the tool was never seen with its output open";
  }
}

// ---------------------------------------------------------------------------
// The output's permissions: what a newly created file gets, either way of writing,
// and the folder out/ when the tool makes it.

TEST(OutputMode, IsReadWriteForAllLessTheUmask) {
  const Picture picture = makePicture(3, 2, 1);
  const struct {
    mode_t umask;
    mode_t mode;
    mode_t folderMode;
  } cases[] = {{022, 0644, 0755}, {002, 0664, 0775}, {027, 0640, 0750}, {077, 0600, 0700}, {0, 0666, 0777}};
  for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
    for (const auto& c : cases) {
      for (const OlderOutput olderOutput : {OlderOutput::Absent, OlderOutput::Present}) {
        SCOPED_TRACE(std::string(temporary == Temporary::Unnamed ? "unnamed" : "named") +
                     " temporary, umask 0" + std::to_string(c.umask) +
                     (olderOutput == OlderOutput::Present ? ", over an older output" : ""));
        Workspace w;
        t::writeBytes(w.inChosen("x.png"), picture.png);
        if (olderOutput == OlderOutput::Present) {
          ::mkdir(w.inChosen("out").c_str(), 0755);
          t::writeBytes(w.inChosen("out/x.bmp"), makePicture(1, 1, 2).bmp);
          ::chmod(w.inChosen("out/x.bmp").c_str(), 0600);
        }
        Launch launch = w.launch();
        launch.temporary = temporary;
        launch.umask = c.umask;
        const Ending ending = runToEnd(launch);
        EXPECT_EQ(ending.exitStatus, 0) << w.errors();
        struct stat status {};
        ASSERT_EQ(::stat(w.inChosen("out/x.bmp").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        if (olderOutput == OlderOutput::Absent) {
          ASSERT_EQ(::stat(w.inChosen("out").c_str(), &status), 0);
          EXPECT_EQ(status.st_mode & 07777, c.folderMode);
        }
        EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == picture.bmp);
        EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Temporaries that a kill left behind: a later run clears them away, and never one
// that a run still going is writing.

// The id of a process that has just ended: alive no more, and not soon given again.
pid_t idOfAnEndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Waits until `pid` has a file open under `folder` that has bytes, and gives its path;
// empty when the tool ended first, which has then been waited for.
std::string fileWithBytesOpenUnder(pid_t pid, const std::string& folder) {
  return openFileOnceWriting(pid, folder, true);
}

TEST(StaleTemporary, LeftByAKillIsClearedByTheNextRun) {
  const Bytes older = makePicture(2, 2, 9).bmp;
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), largePicture().png);
    ::mkdir(w.inChosen("out").c_str(), 0755);
    t::writeBytes(w.inChosen("out/x.bmp"), older);
    Launch launch = w.launch();
    launch.temporary = Temporary::Named;
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);
    // Killed once its temporary has bytes: what a kill in the middle of a write leaves.
    const std::string open = fileWithBytesOpenUnder(pid, w.inChosen("out/"));
    if (open.empty()) continue;
    ::kill(pid, SIGKILL);
    waitFor(pid);
    if (!t::fileExists(open)) continue;
    ASSERT_EQ(t::listFolder(w.inChosen("out")).size(), 2u);

    for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
      launch.temporary = temporary;
      EXPECT_EQ(runToEnd(launch).exitStatus, 0) << w.errors();
      EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == largePicture().bmp);
    }
    return;
  }
  FAIL() << "the tool was never seen with bytes in its temporary";
}

// A run in another PID namespace (a container sharing the folder) cannot see the
// writing run's process: the mark the writer holds on its temporary keeps it.
TEST(StaleTemporary, RunThatCannotSeeTheWriterLeavesItsTemporary) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), largePicture().png);
    Launch writer = w.launch();
    writer.temporary = Temporary::Named;
    const pid_t pid = startTool(writer);
    ASSERT_GT(pid, 0);
    const std::string open = fileWithBytesOpenUnder(pid, w.inChosen("out/"));
    if (open.empty()) continue;
    // The other run converts a small picture of another folder whose out is a link to
    // the same one, so that it looks into out/ at once.
    const std::string otherFolder = w.root() + "/other";
    ASSERT_EQ(::mkdir(otherFolder.c_str(), 0755), 0);
    t::writeBytes(otherFolder + "/y.png", makePicture(2, 3, 4).png);
    ASSERT_EQ(::symlink(w.inChosen("out").c_str(), (otherFolder + "/out").c_str()), 0);
    Launch other = w.launch();
    other.chosen = otherFolder;
    other.errorFile = w.root() + "/other-stderr.txt";
    other.prefix = {"unshare", "--pid", "--fork"};
    // The writer is held where it is, its temporary half written, until the other
    // run has ended.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    if (!t::fileExists(open)) {  // done just before it was held
      ::kill(pid, SIGCONT);
      waitFor(pid);
      continue;
    }
    const Ending otherEnding = runToEnd(other);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const Ending writerEnding = waitFor(pid);
    EXPECT_EQ(otherEnding.exitStatus, 0);
    EXPECT_EQ(writerEnding.exitStatus, 0);
    EXPECT_EQ(w.errors(), "");
    EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
    EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == largePicture().bmp);
    return;
  }
  FAIL() << "the tool was never seen with bytes in its temporary";
}

TEST(StaleTemporary, OnlyThoseNobodyHoldsAreCleared) {
  Workspace w;
  const Picture picture = makePicture(3, 2, 1);
  t::writeBytes(w.inChosen("x.png"), picture.png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  const std::string ended = std::to_string(idOfAnEndedProcess());
  const std::string alive = std::to_string(::getpid());
  const Bytes bytes(100, 7);
  const std::string elsewhere = w.root() + "/elsewhere";
  t::writeBytes(elsewhere, bytes);
  auto temporary = [&w](const std::string& pid, const std::string& counter) {
    return w.inChosen("out/.maskpair-" + pid + "-" + counter + ".tmp");
  };
  struct Case {
    const char* label;
    std::string path;
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"an ended run's", temporary(ended, "0"), true},
      {"another of an ended run's", temporary(ended, "17"), true},
      {"an ended run's without a byte yet", temporary(ended, "1"), true},
      // What a live process's id says is nothing: a run in another PID namespace,
      // or a container's first process before this one, had it.
      {"a live process's, not held", temporary(alive, "0"), true},
      {"a container's first process's", temporary("1", "0"), true},
      {"an ended run's, held by a live process", temporary(ended, "2"), false},
      {"a folder of that name", temporary(ended, "3"), false},
      {"a link of that name", temporary(ended, "4"), false},
      {"another suffix", temporary(ended, "5") + "x", false},
      {"no counter", temporary(ended, ""), false},
      {"no process id", temporary("", "6"), false},
      {"a leading zero", temporary("0" + ended, "7"), false},
      {"a process id beyond any", temporary("99999999999", "8"), false},
  };
  t::writeBytes(temporary(ended, "0"), bytes);
  t::writeBytes(temporary(ended, "17"), bytes);
  t::writeBytes(temporary(ended, "1"), {});
  t::writeBytes(temporary(alive, "0"), bytes);
  t::writeBytes(temporary("1", "0"), {});
  t::writeBytes(temporary(ended, "2"), bytes);
  // Held as another machine's or another PID namespace's run holds its temporary.
  const int held = ::open(temporary(ended, "2").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(::mkdir(temporary(ended, "3").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), temporary(ended, "4").c_str()), 0);
  for (const std::string& path : {temporary(ended, "5") + "x", temporary(ended, ""), temporary("", "6"),
                                  temporary("0" + ended, "7"), temporary("99999999999", "8")}) {
    t::writeBytes(path, bytes);
  }

  const Ending ending = runToEnd(w.launch());
  ::close(held);
  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == picture.bmp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    struct stat status {};
    EXPECT_EQ(::lstat(c.path.c_str(), &status) != 0, c.cleared) << c.path;
  }
  EXPECT_TRUE(t::readBytes(elsewhere) == bytes);
}

// Every run as a container's first process has the process id 1, so the temporaries
// a killed one left carry the id the next one names its own with.
TEST(StaleTemporary, LeftByAnEarlierRunOfTheSameProcessIdIsCleared) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  Workspace w;
  const Picture picture = makePicture(3, 2, 1);
  t::writeBytes(w.inChosen("x.png"), picture.png);
  t::writeBytes(w.inChosen("y.png"), makePicture(4, 4, 2).png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  for (const char* counter : {"0", "1", "2"}) {
    t::writeBytes(w.inChosen(std::string("out/.maskpair-1-") + counter + ".tmp"), Bytes(100, 7));
  }
  Launch launch = w.launch();
  launch.temporary = Temporary::Named;
  launch.prefix = {"unshare", "--pid", "--fork"};
  const Ending ending = runToEnd(launch);
  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_EQ(w.errors(), "");
  EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == picture.bmp);
  EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == makePicture(4, 4, 2).bmp);
  EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
}

// ---------------------------------------------------------------------------
// As the first process of a PID namespace, as in a container, where the kernel lets
// no signal end a process by its default action.

// The process that `parent` started, once there is one (at most 10 s); 0 when none came.
pid_t childOf(pid_t parent) {
  const std::string children =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  for (int waited = 0; waited < 10000; ++waited) {
    const Bytes text = t::readBytes(children);
    if (!text.empty()) return static_cast<pid_t>(std::atol(std::string(text.begin(), text.end()).c_str()));
    ::usleep(1000);
  }
  return 0;
}

// Waits for `pid` for at most `seconds`, then kills it; `ended` says whether it ended by itself.
Ending waitAtMost(pid_t pid, int seconds, bool& ended) {
  for (int waited = 0; waited < seconds * 1000; ++waited) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      Ending ending;
      if (WIFEXITED(status)) ending.exitStatus = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
      return ending;
    }
    ::usleep(1000);
  }
  ended = false;
  ::kill(pid, SIGKILL);
  return waitFor(pid);
}

class AsFirstProcess : public ::testing::TestWithParam<int> {};

// SIGTERM (what `docker stop` sends) and SIGINT end the run while it writes a large
// bitmap over an older one, after the same cleanup: the older output and no temporary,
// and the status a shell gives for the signal.
TEST_P(AsFirstProcess, AnEndingSignalEndsTheRunAfterItsCleanup) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to start a run in a PID namespace of its own");
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  const int signalNumber = GetParam();
  const Bytes older = makePicture(2, 2, 9).bmp;
  Workspace w;
  t::writeBytes(w.inChosen("x.png"), largePicture().png);
  ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
  t::writeBytes(w.inChosen("out/x.bmp"), older);
  Launch launch = w.launch();
  launch.temporary = Temporary::Named;
  // No /proc of its own: that would need a mount namespace, which a chroot cannot
  // give; the tool finds itself in /proc all the same.
  launch.prefix = {"unshare", "--pid", "--fork"};
  const pid_t outer = startTool(launch);
  ASSERT_GT(outer, 0);
  const pid_t tool = childOf(outer);
  ASSERT_GT(tool, 0) << "the tool never started";
  // Not a child of the test's: alive for as long as its /proc entry is there.
  std::string open;
  struct stat status {};
  while (((open = openFileUnder(tool, w.inChosen("out/"))).empty() || ::stat(open.c_str(), &status) != 0 ||
          status.st_size == 0) &&
         ::kill(tool, 0) == 0 && ::waitpid(outer, nullptr, WNOHANG) == 0) {
    ::usleep(500);
  }
  ::kill(tool, signalNumber);
  bool ended = false;
  const Ending ending = waitAtMost(outer, 30, ended);
  if (!ended) ::kill(tool, SIGKILL);  // a namespace's first process outlives the one that started it
  ASSERT_TRUE(ended) << "still running 30 s after the signal";
  const std::vector<std::string> left = t::listFolder(w.inChosen("out"));
  EXPECT_EQ(left, std::vector<std::string>{"x.bmp"}) << "a temporary stayed";
  const Bytes x = t::readBytes(w.inChosen("out/x.bmp"));
  if (open.empty()) {
    // Done before it was seen writing: then it ended by itself, with the newer output.
    std::printf("the run ended before the signal came\n");
    EXPECT_EQ(ending.exitStatus, 0);
    EXPECT_TRUE(x == largePicture().bmp);
    return;
  }
  EXPECT_EQ(ending.exitStatus, 128 + signalNumber) << "signal " << ending.signal << "\n" << w.errors();
  // Named just before the signal came, or not at all: whole either way.
  EXPECT_TRUE(x == older || x == largePicture().bmp) << "out/x.bmp has " << x.size() << " bytes";
  std::printf("the signal found the output %s\n",
              x == older ? "still on its way: the older one stays" : "named already: the newer one stays");
}

INSTANTIATE_TEST_SUITE_P(Signals, AsFirstProcess, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGTERM ? "Term" : "Int");
                         });

// ---------------------------------------------------------------------------
// An older output whose mode lets nobody write it is refused and kept, even for root,
// which passes every access check; one that somebody may write is replaced.

TEST(ReadOnlyOlderOutput, IsKeptEvenForRoot) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root, for whom permission bits do not count");
  const Picture picture = makePicture(3, 2, 1);
  const Bytes older = makePicture(1, 1, 2).bmp;
  const struct {
    mode_t mode;
    bool kept;
  } cases[] = {{0444, true},  {0400, true},  {0000, true},  {0555, true},
               {0644, false}, {0200, false}, {0464, false}, {0446, false}};
  for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(temporary == Temporary::Unnamed ? "unnamed" : "named") + " temporary, mode 0" +
                   std::to_string(c.mode >> 6) + std::to_string(c.mode >> 3 & 7) +
                   std::to_string(c.mode & 7));
      Workspace w;
      t::writeBytes(w.inChosen("x.png"), picture.png);
      ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
      t::writeBytes(w.inChosen("out/x.bmp"), older);
      ASSERT_EQ(::chmod(w.inChosen("out/x.bmp").c_str(), c.mode), 0);
      Launch launch = w.launch();
      launch.temporary = temporary;
      EXPECT_EQ(runToEnd(launch).exitStatus, 0) << w.errors();
      EXPECT_EQ(w.errors(), c.kept ? t::causeLine("x.png", messages::cause::kCannotWrite) + "\n" : "");
      EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == (c.kept ? older : picture.bmp));
      struct stat status {};
      ASSERT_EQ(::stat(w.inChosen("out/x.bmp").c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, c.kept ? c.mode : 0644);
      EXPECT_EQ(t::listFolder(w.inChosen("out")), std::vector<std::string>{"x.bmp"});
    }
  }
}

// ---------------------------------------------------------------------------
// Without /proc (a chroot, a bare container) a file without a name is named through
// its descriptor itself, which kernels before 6.10 allow only to a privileged
// process; there an ordinary user's output goes through a named temporary file.
// Either way it is written, for root and for an ordinary user, on a kernel that lets
// that user name the file by its descriptor and on one that refuses (EPERM).

TEST(WithoutProc, OutputsAreStillWritten) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to hide /proc in a mount namespace of its own");
  // The sanitizer's runtime reads its options and the threads from /proc.
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's runtime cannot run without /proc";
  MASKPAIR_REQUIRE_PROGRAM("unshare");
  MASKPAIR_REQUIRE_PROGRAM("setpriv");
  const Picture replaced = makePicture(5, 4, 1);
  const Picture added = makePicture(4, 5, 2);
  const struct {
    const char* label;
    bool asNobody;
    std::vector<Refusal> refusals;
  } cases[] = {{"as root", false, {}},
               {"as nobody", true, {}},
               {"as nobody on a kernel that refuses naming by descriptor", true, {kNoNamingByDescriptor}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool asNobody = c.asNobody;
    Workspace w;
    t::writeBytes(w.inChosen("x.png"), replaced.png);
    t::writeBytes(w.inChosen("y.png"), added.png);
    ASSERT_EQ(::mkdir(w.inChosen("out").c_str(), 0755), 0);
    t::writeBytes(w.inChosen("out/x.bmp"), makePicture(1, 1, 3).bmp);
    Launch launch = w.launch();
    launch.refusals = c.refusals;
    // An empty file system over /proc, in a mount namespace of the tool's own. Only
    // /proc's own propagation is made private: in a chroot the root is no mount point,
    // so that of the whole tree cannot be changed, and an unmount or a mount at a
    // shared /proc would reach the system's /proc too.
    launch.prefix = {"unshare",
                     "--mount",
                     "--propagation",
                     "unchanged",
                     "sh",
                     "-c",
                     "mount --make-rprivate /proc && mount -t tmpfs -o ro,size=4k none /proc && exec \"$@\"",
                     "sh"};
    if (asNobody) {
      for (const char* path : {"", "/out", "/out/x.bmp"}) {
        ASSERT_EQ(::chown((w.chosen() + path).c_str(), t::nobodyUid(), t::nogroupGid()), 0) << path;
      }
      // The build folder may sit where nobody cannot reach: run a copy from here.
      launch.binary = w.root() + "/maskpair";
      t::writeBytes(launch.binary, t::readBytes(t::toolPath()));
      ASSERT_EQ(::chmod(launch.binary.c_str(), 0755), 0);
      for (const std::string& arg : t::asNobody()) launch.prefix.push_back(arg);
    }
    const Ending ending = runToEnd(launch);
    EXPECT_EQ(ending.exitStatus, 0) << w.errors();
    EXPECT_EQ(w.errors(), "");
    EXPECT_TRUE(t::readBytes(w.inChosen("out/x.bmp")) == replaced.bmp);
    EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == added.bmp);
    EXPECT_EQ(t::listFolder(w.inChosen("out")), (std::vector<std::string>{"x.bmp", "y.bmp"}));
  }
}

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
class WriteShortener {
 public:
  WriteShortener(std::string folder, Interception interception = Interception::ShortenFirstWrites)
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
  WriteShortener shortener(w.inChosen("out"));
  const Ending ending = shortener.run(launch);
  EXPECT_EQ(ending.exitStatus, 0) << w.errors();
  EXPECT_EQ(w.errors(), "");
  // One short write for each output at least; else the test saw none of its writes.
  EXPECT_GE(shortener.shortened(), 2);
  if (c.output == LargeOutput::Streamed && takesDirectWrites(w.inChosen("out"))) {
    EXPECT_GE(shortener.directCuts(), 1) << "no direct write of the streamed output was cut short";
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
  WriteShortener failer(w.inChosen("out"), c.interception);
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
// A crash: the file system cut off with its journal written and the file data not,
// on a real file system in a loop-mounted image.

// The file system's "going down" request, which ext4 and XFS share; with this flag
// the journal is written first, as a crash after a commit leaves it.
constexpr unsigned long kShutdownIoctl = 0x8004587D;
constexpr std::uint32_t kShutdownAfterLogFlush = 1;

using t::LoopMount;

struct FileSystemCase {
  const char* label;
  std::vector<std::string> mkfs;
  std::uint64_t imageBytes;
  Temporary temporary;
};

const FileSystemCase kFileSystems[] = {
    {"Ext4", {"mkfs.ext4", "-q", "-F"}, 64u << 20, Temporary::Unnamed},
    {"Ext4NamedTemporary", {"mkfs.ext4", "-q", "-F"}, 64u << 20, Temporary::Named},
    {"Xfs", {"mkfs.xfs", "-q", "-f"}, 320u << 20, Temporary::Unnamed},
};

// A fresh file system of the case's kind, loop-mounted at `at` for the test, and cut
// off as by a crash when the test says.
class CrashOnFileSystem : public ::testing::TestWithParam<FileSystemCase> {
 protected:
  void SetUp() override {
    const FileSystemCase& c = GetParam();
    MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to mount a file system image");
    MASKPAIR_REQUIRE_PROGRAM(c.mkfs[0]);
    MASKPAIR_REQUIRE_PROGRAM("mount");
    ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
    std::string problem = disk.make(c.mkfs, c.imageBytes);
    MASKPAIR_REQUIRE(problem.empty(), problem);
    problem = disk.mount();
    MASKPAIR_REQUIRE(problem.empty(), problem);
  }

  // The file system's journal written, its data not, and then nothing at all: what a
  // crash leaves. False when the file system refuses.
  bool crash() const {
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    std::uint32_t flags = kShutdownAfterLogFlush;
    const int shut = ::ioctl(fd, kShutdownIoctl, &flags);
    ::close(fd);
    return shut == 0;
  }

  // Mounts the file system again, as after a reboot; empty on success.
  std::string remount() {
    if (!disk.unmount()) return "cannot unmount " + at;
    return disk.mount();
  }

  t::TempDir temp;
  const std::string at = temp.file("mnt");
  LoopMount disk{temp.file("disk.img"), at};
};

class CrashAfterRerun : public CrashOnFileSystem {};

bool syncFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

TEST_P(CrashAfterRerun, LeavesTheOlderOrTheNewerWholeFile) {
  const FileSystemCase& c = GetParam();

  Workspace w(at + "/chosen");
  const Picture older = makePicture(300, 200, 1);
  const Picture newer = makePicture(300, 200, 2);
  const Picture added = makePicture(120, 90, 3);
  Launch launch = w.launch();
  launch.errorFile = temp.file("stderr.txt");
  launch.temporary = c.temporary;

  t::writeBytes(w.inChosen("x.png"), older.png);
  ASSERT_EQ(runToEnd(launch).exitStatus, 0);
  ASSERT_TRUE(syncFolder(at));
  t::writeBytes(w.inChosen("x.png"), newer.png);
  t::writeBytes(w.inChosen("y.png"), added.png);
  ASSERT_TRUE(syncFolder(at));
  ASSERT_EQ(runToEnd(launch).exitStatus, 0);

  MASKPAIR_REQUIRE(crash(), "the file system refuses to be shut down");
  const std::string problem = remount();
  ASSERT_TRUE(problem.empty()) << problem;

  const Bytes x = t::readBytes(w.inChosen("out/x.bmp"));
  EXPECT_TRUE(x == older.bmp || x == newer.bmp)
      << "out/x.bmp has " << x.size() << " bytes, a whole one " << newer.bmp.size();
  // y.bmp had no older file: it is there whole, or not at all.
  std::vector<std::string> names = t::listFolder(w.inChosen("out"));
  if (t::fileExists(w.inChosen("out/y.bmp"))) {
    EXPECT_TRUE(t::readBytes(w.inChosen("out/y.bmp")) == added.bmp)
        << "out/y.bmp has " << t::readBytes(w.inChosen("out/y.bmp")).size() << " bytes";
    EXPECT_EQ(names, (std::vector<std::string>{"x.bmp", "y.bmp"}));
  } else {
    EXPECT_EQ(names, std::vector<std::string>{"x.bmp"}) << joined(names);
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CrashAfterRerun, ::testing::ValuesIn(kFileSystems),
                         t::NamedAfterCase());

// A crash while outputs are on their way: the file system cut off in the middle of
// a batch that replaces older outputs and adds new ones.
class CrashInTheMiddleOfABatch : public CrashOnFileSystem {};

TEST_P(CrashInTheMiddleOfABatch, LeavesEachOutputOlderOrNewerWhole) {
  const FileSystemCase& c = GetParam();

  // The crash has to come while the tool is still at work; a tool that finished too
  // soon gets another folder.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Workspace w(at + "/chosen" + std::to_string(attempt));
    const RerunBatch batch = writeRerunBatch(w.chosen(), 100, 40);
    // A file of the test's own, synced with the rest: whether the file system kept
    // what was on it before the run at all.
    const Bytes sentinel(100000, static_cast<std::uint8_t>(0x40 + attempt));
    const std::string sentinelPath = at + "/sentinel" + std::to_string(attempt);
    t::writeBytes(sentinelPath, sentinel);
    ASSERT_TRUE(syncFolder(at));
    const std::map<std::string, ino_t> before = outputInodes(w.chosen(), batch);
    Launch launch = w.launch();
    launch.errorFile = temp.file("stderr.txt");
    launch.temporary = c.temporary;
    const pid_t pid = startTool(launch);
    ASSERT_GT(pid, 0);
    bool running = true;
    while (outputsWrittenSince(w.chosen(), batch, before) < 10) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) {
        running = false;
        break;
      }
    }
    if (!running) continue;

    MASKPAIR_REQUIRE(crash(), "the file system refuses to be shut down");
    waitFor(pid);  // every later output fails: the file system is gone
    const std::string problem = remount();
    ASSERT_TRUE(problem.empty()) << problem;

    if (t::readBytes(sentinelPath) != sentinel) {
      // Seen once on a loaded machine: every file of the image came back empty, the
      // older outputs the run never touched too. Then the image, not the tool, lost
      // what was synced, and this attempt says nothing of the tool.
      std::printf("the file system lost the test's own synced file in the crash: another attempt\n");
      ASSERT_TRUE(disk.unmount());
      const std::string remade = disk.make(c.mkfs, c.imageBytes);
      ASSERT_TRUE(remade.empty()) << remade;
      const std::string mounted = disk.mount();
      ASSERT_TRUE(mounted.empty()) << mounted;
      continue;
    }
    const int newer = expectOlderOrNewerOutputs(w.chosen(), batch, true);
    EXPECT_GE(newer, 1) << "the outputs named before the crash are not there";
    return;
  }
  FAIL() << "the tool finished every time before the crash could come";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CrashInTheMiddleOfABatch, ::testing::ValuesIn(kFileSystems),
                         t::NamedAfterCase());

}  // namespace
}  // namespace maskpair

namespace maskpair {
namespace {

// ---------------------------------------------------------------------------
// Mounted file systems for the cases below: a tmpfs, and images on loop devices.

using t::TmpfsMount;

// Fills the file system of `path` with one file until it has no room left.
void fillUp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  const Bytes block(std::size_t{1} << 20, 0x5a);
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

const std::vector<std::string> kMkfsExt4 = {"mkfs.ext4", "-q", "-F"};
// Blocks of a whole page each (a small image gets 1 KiB blocks otherwise), so that a
// block written anew never shares a page of the image with one written before.
const std::vector<std::string> kMkfsExt4PageBlocks = {"mkfs.ext4", "-q", "-F", "-b", "4096"};
const std::vector<std::string> kMkfsXfs = {"mkfs.xfs", "-q", "-f"};
const std::vector<std::string> kMkfsBtrfs = {"mkfs.btrfs", "-q", "-f"};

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
