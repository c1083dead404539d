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
  // Outputs on their way to their names, or, `held`, outputs written whole that wait
  // to be handed on (see handOn) and take no name before then: a picture converted
  // ahead of its turn keeps its output so.
  enum class Naming { Now, Held };
  explicit OutputsInFlight(Naming naming = Naming::Now);
  // Finishes every output still on its way; a held one is given up, leaving nothing.
  ~OutputsInFlight();
  OutputsInFlight(const OutputsInFlight&) = delete;
  OutputsInFlight& operator=(const OutputsInFlight&) = delete;

  // How writing the output `ticket` went, once it has its name or has failed: waits
  // for it. Each ticket is asked once.
  FileWriteOutcome finish(OutputTicket ticket);
  // Whether `ticket` has its outcome; never waits.
  bool finished(OutputTicket ticket) const;
  // A ticket for an output whose outcome is known at once: a failure to write it.
  OutputTicket endedWith(FileWriteOutcome outcome);
  // Hands the output `ticket` of these held ones on to `to`, where it goes on its way
  // to its name after every output handed to `to` before it; the ticket it has there.
  OutputTicket handOn(OutputTicket ticket, OutputsInFlight& to);

  struct Namer;  // how the system brings outputs to their names
  Namer& namer() { return *namer_; }

 private:
  std::unique_ptr<Namer> namer_;
};

}  // namespace maskpair
