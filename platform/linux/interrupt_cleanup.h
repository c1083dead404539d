#pragma once
// Removing named temporary files when an interrupt ends the program.

namespace maskpair {

// While one of these is armed, every signal that would end the program (all but
// SIGKILL, see forEachEndingSignal) first removes the file `name` in the folder
// `directoryFd`, then ends the program as it would have (so the status still says
// which signal it was, and a core is dumped where it would be). A signal the program
// was started with ignored stays ignored. Up to kMaxArmed names at a time, from any
// thread; each must fit kMaxName bytes with its terminating zero, or it is not armed.
class RemoveOnInterrupt {
 public:
  static constexpr int kMaxName = 64;
  // As many as can be on their way to their names at once, and some to spare.
  static constexpr int kMaxArmed = 1024;

  RemoveOnInterrupt() = default;  // removes nothing
  RemoveOnInterrupt(int directoryFd, const char* name) noexcept;
  ~RemoveOnInterrupt() { disarm(); }
  RemoveOnInterrupt(RemoveOnInterrupt&& other) noexcept;
  RemoveOnInterrupt& operator=(RemoveOnInterrupt&& other) noexcept;
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

  // The file has its final name or is gone: an interrupt leaves it alone from now on.
  void disarm() noexcept;

 private:
  int slot_ = -1;
};

// Makes every ending signal run the removal above from now on, before anything is
// armed. Needed at the start as PID 1 of a PID namespace (a container's first
// process), which the kernel does not let a signal end by its default action: there
// SIGTERM or SIGINT would otherwise end nothing. The first armed name calls it too.
void catchEndingSignals();

// What a FolderWatch waits on beside its changes: readable once an interrupt has asked
// the program to stop (stopGentlyOnInterrupts); -1 before that is asked for.
int stopWakeFd();

// Brackets a step that gives a file a name, taken on a thread that interrupts do not
// run on. An interrupt waits for the step to end before it removes the armed files,
// so that no name can appear after they are gone.
class NamingStep {
 public:
  NamingStep() noexcept;
  ~NamingStep();
  NamingStep(const NamingStep&) = delete;
  NamingStep& operator=(const NamingStep&) = delete;

  // False once an interrupt is ending the program: the step must give no name.
  bool permitted() const { return permitted_; }

 private:
  bool permitted_ = true;
};

}  // namespace maskpair
