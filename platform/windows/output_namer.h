#pragma once
// The Windows way of bringing outputs to their names: each is flushed and moved into
// place before OutputFolder::writeFile returns, so every output is settled at once.

#include <unordered_map>

#include "platform/outputs_in_flight.h"

namespace maskpair {

struct OutputsInFlight::Namer {
  OutputTicket settled(FileWriteOutcome outcome) {
    outcomes_.emplace(nextTicket_, outcome);
    return nextTicket_++;
  }
  std::unordered_map<OutputTicket, FileWriteOutcome> outcomes_;
  OutputTicket nextTicket_ = 0;
};

}  // namespace maskpair
