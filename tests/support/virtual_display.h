#pragma once
// An X server of the test's own (Xvfb), for driving real dialogs with xdotool.

#include <sys/types.h>

#include <string>

namespace maskpair::testing {

// An Xvfb server on a display number it picks itself (so parallel tests never
// collide), ready once it has told us the number; ended by its process id.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay() { stop(); }

  // Starts the server and waits until it accepts connections; false when it did not.
  // With `authorityFile` (an Xauthority file) it lets in only clients that show one of
  // its cookies.
  bool start(const std::string& authorityFile = {});
  void stop();

  // ":N", the value for DISPLAY; empty before start.
  const std::string& name() const { return name_; }

  // Writes the whole screen as an X window dump, for a person to look at after a failure.
  void screenshot(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace maskpair::testing
