#pragma once
// The bookkeeping both systems' namers share: the outcome of each output by its
// ticket, and the outputs held back from their names until they are handed on.
// Not locked: the namer that owns it calls it under its own lock.

#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/file_output.h"
#include "platform/outputs_in_flight.h"

namespace maskpair {

template <typename Written>
class OutputTicketBook {
 public:
  OutputTicket next() { return nextTicket_++; }

  void record(OutputTicket ticket, FileWriteOutcome outcome) { outcomes_.emplace(ticket, outcome); }
  bool hasOutcome(OutputTicket ticket) const { return outcomes_.count(ticket) != 0; }
  // The outcome recorded for `ticket`, forgotten from here on.
  FileWriteOutcome takeOutcome(OutputTicket ticket) {
    const auto found = outcomes_.find(ticket);
    if (found == outcomes_.end()) return FileWriteOutcome::WriteFailed;  // asked twice
    const FileWriteOutcome outcome = found->second;
    outcomes_.erase(found);
    return outcome;
  }

  // Keeps `written` under a ticket of its own until takeHeld.
  OutputTicket hold(std::unique_ptr<Written> written) {
    const OutputTicket ticket = next();
    held_.emplace(ticket, std::move(written));
    return ticket;
  }
  // The output held under `ticket`; empty when an outcome was recorded for it instead, and
  // `outcome` then says how.
  std::unique_ptr<Written> takeHeld(OutputTicket ticket, FileWriteOutcome& outcome) {
    const auto held = held_.find(ticket);
    if (held == held_.end()) {
      outcome = takeOutcome(ticket);
      return nullptr;
    }
    std::unique_ptr<Written> written = std::move(held->second);
    held_.erase(held);
    return written;
  }
  // Calls `visit` with each output still held, which is never handed on.
  template <typename Visit>
  void forEachHeld(Visit visit) {
    for (auto& entry : held_) visit(*entry.second);
  }

 private:
  std::unordered_map<OutputTicket, FileWriteOutcome> outcomes_;
  std::unordered_map<OutputTicket, std::unique_ptr<Written>> held_;
  OutputTicket nextTicket_ = 0;
};

}  // namespace maskpair
