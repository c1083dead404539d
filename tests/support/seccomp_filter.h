#pragma once
// System calls a test makes the kernel refuse to a program it starts, or hand to the
// test to answer: set up in the child, before it execs, and inherited by all it runs.

#include <fcntl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace maskpair::testing {

// How a call's argument is matched.
enum class ArgumentTest {
  AnyBitSet,  // any of `value`'s bits set in it
  Equals,     // it is `value`
};

// A system call that the kernel is made to refuse, with the answer that a file system
// or kernel without the feature gives: `call` fails with `error` whenever its argument
// `argument` (its low 32 bits) passes the test against `value`.
struct Refusal {
  int call;
  std::uint32_t argument;
  std::uint32_t value;
  int error;
  ArgumentTest test = ArgumentTest::AnyBitSet;
};

// Unnamed files (O_TMPFILE), as a file system without them refuses them.
inline constexpr Refusal kNoUnnamedFiles{__NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP};
// Naming a file by its descriptor alone, as kernels before 6.10 refuse it to an
// ordinary user.
inline constexpr Refusal kNoNamingByDescriptor{__NR_linkat, 4, AT_EMPTY_PATH, EPERM};

// Makes the kernel refuse the calls to this process and what it runs.
bool refuseCalls(const std::vector<Refusal>& refusals);

// Makes every write of this process and what it runs (write, writev, pwrite and the
// rest) wait for an answer, and sends the descriptor that answers go to over
// `socket`, which it closes. Only sendmsg may come between: a write would wait for an
// answer that nobody gives yet.
bool handOverWrites(int socket);
// The descriptor that handOverWrites sent over `socket`; -1 when none came.
int receiveDescriptor(int socket);

}  // namespace maskpair::testing
