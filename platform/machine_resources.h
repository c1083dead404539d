#pragma once
// What of the machine the process may use: processors and memory.

#include <cstddef>
#include <cstdint>

namespace maskpair {

// The processors the process may run on at once: those of its affinity, fewer where
// a CPU quota of its control group says so (a container's `--cpus 2` is 2). At least 1.
std::size_t usableProcessors() noexcept;

// The memory the process may still take now: what the system has available, less
// where its control group's limit less what the group uses (or, on Windows, its job
// object) leaves less, or its limits on address space and data do. It changes as the
// process and its neighbours take and give back memory.
std::uint64_t usableMemory() noexcept;

// How many files the process may have open at once (SIZE_MAX: no limit to speak of;
// Windows has none for its handles).
std::size_t openFileLimit() noexcept;

// Raises the limit of open files to the most the process may ask for, and returns it
// as openFileLimit() would.
std::size_t raiseOpenFileLimit() noexcept;

}  // namespace maskpair
