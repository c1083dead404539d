/*
 * Holds each output's outcome under its ticket from settled until finish, which hands it over and
 * forgets it, so a ticket pays out once.
 */
#include "platform/outputs_in_flight.h"

#include "platform/windows/output_namer.h"

namespace maskpair {

OutputsInFlight::OutputsInFlight() : namer_(std::make_unique<Namer>()) {}
OutputsInFlight::~OutputsInFlight() = default;

FileWriteOutcome OutputsInFlight::finish(OutputTicket ticket) {
  const auto found = namer_->outcomes_.find(ticket);
  if (found == namer_->outcomes_.end()) return FileWriteOutcome::WriteFailed;  // asked twice
  const FileWriteOutcome outcome = found->second;
  namer_->outcomes_.erase(found);
  return outcome;
}

// Takes nothing, so it can be asked repeatedly; false again after finish.
bool OutputsInFlight::finished(OutputTicket ticket) const {
  return namer_->outcomes_.count(ticket) != 0;
}

OutputTicket OutputsInFlight::settled(FileWriteOutcome outcome) {
  return namer_->settled(outcome);
}

}  // namespace maskpair
