/*
 * Builds small BPF programs instruction by instruction and installs them on the calling process,
 * so that chosen system calls fail with a given error or wait for another process to answer. Both
 * kinds of filter start with the architecture check, allow whatever no rule caught, and go in
 * through the same helper. For waiting writes, the kernel's listener descriptor travels over a
 * socket beside a single byte, and the receiving side takes it out again.
 */
#include "tests/support/seccomp_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace maskpair::testing {
namespace {

// The filter's preamble: anything but x86-64 system calls passes.
void addArchitectureCheck(std::vector<sock_filter>& filter) {
  // A match jumps over the allow to the rules that follow; call numbers mean the same thing only
  // within one architecture.
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

long installFilter(std::vector<sock_filter>& filter, unsigned flags) {
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // Without this flag an unprivileged process may not install a filter. It cannot be cleared again
  // and survives exec.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
}

// The calls that write to a file, whichever way the writing goes.
constexpr int kWriteCalls[] = {__NR_write, __NR_writev, __NR_pwrite64, __NR_pwritev, __NR_pwritev2};

// A message of one byte with room for one descriptor beside it.
struct DescriptorMessage {
  DescriptorMessage() {
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  // A copy's header would still point at the original's buffers.
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  char control[CMSG_SPACE(sizeof(int))] = {};
  char byte = 0;
  iovec data{&byte, 1};
  msghdr header{};
};

}  // namespace

bool refuseCalls(const std::vector<Refusal>& refusals) {
  std::vector<sock_filter> filter;
  addArchitectureCheck(filter);
  for (const Refusal& refusal : refusals) {
    // Each argument takes 8 bytes, and x86-64 stores the low half first: argument 2 is read at 16
    // + 2 * 8 = 32.
    const auto argumentLowWord =
        static_cast<std::uint32_t>(offsetof(seccomp_data, args) + refusal.argument * sizeof(std::uint64_t));
    const std::uint16_t test = refusal.test == ArgumentTest::Equals ? BPF_JEQ : BPF_JSET;
    // Loaded anew for each refusal, because a failed argument test leaves the argument in the
    // accumulator instead of the call number.
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // A different call skips the remaining three instructions of this refusal, so adding one here
    // means changing the 3. The first refusal that matches decides the error.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(refusal.call), 0, 3));
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLowWord));
    filter.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, refusal.value, 0, 1));
    filter.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(refusal.error)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return installFilter(filter, 0) == 0;
}

bool handOverWrites(int socket) {
  std::vector<sock_filter> filter;
  addArchitectureCheck(filter);
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  // Comparing does not change the accumulator, so the one load above serves every call in the
  // list.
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
  // The receiver gets a descriptor of its own, so closing this one afterwards does not end the
  // listener. The 1 is the single byte sent.
  const bool sent = ::sendmsg(socket, &message.header, 0) == 1;
  ::close(descriptor);
  ::close(socket);
  return sent;
}

int receiveDescriptor(int socket) {
  DescriptorMessage message;
  if (::recvmsg(socket, &message.header, MSG_CMSG_CLOEXEC) != 1) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&message.header);
  // A byte that came without a descriptor leaves no control header to find.
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int descriptor = -1;
  std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
  return descriptor;
}

}  // namespace maskpair::testing
