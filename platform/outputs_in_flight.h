#pragma once
// Outputs whose bytes are written and that are still on their way to their names:
// the device takes them while the next picture is decoded.

#include <cstdint>
#include <memory>

#include "platform/file_output.h"

namespace maskpair {

// One output handed to OutputsInFlight, in the order they were handed over.
using OutputTicket = std::uint64_t;

class OutputsInFlight {
 public:
  OutputsInFlight();
  // Finishes every output still on its way.
  ~OutputsInFlight();
  OutputsInFlight(const OutputsInFlight&) = delete;
  OutputsInFlight& operator=(const OutputsInFlight&) = delete;

  // How writing the output `ticket` went, once it has its name or has failed: waits
  // for it. Each ticket is asked once.
  FileWriteOutcome finish(OutputTicket ticket);
  // Whether `ticket` has its outcome; never waits.
  bool finished(OutputTicket ticket) const;
  // A ticket for an output whose outcome is known at once: a failure to write it.
  OutputTicket settled(FileWriteOutcome outcome);

  struct Namer;  // how the system brings outputs to their names
  Namer& namer() { return *namer_; }

 private:
  std::unique_ptr<Namer> namer_;
};

}  // namespace maskpair
