#include "app/output_state.h"

#include <utility>

#include "convert/output_name.h"
#include "messages/messages.h"
#include "platform/command_line.h"
#include "platform/output_folder.h"

namespace maskpair {
namespace {

std::string inOut(const std::string& name) {
  return std::string(kOutFolder) + "/" + name;
}

// What the source `name` is now, its bytes read for their hash.
void see(const std::string& name, SourceSeen& seen) {
  seen.stamp = stampOf(name);
  seen.hashed = seen.stamp.present && hashFileBytes(name, seen.hash);
}

// What the source `name` is now; its bytes are hashed as it is converted.
void note(const std::string& name, SourceSeen& seen) {
  seen.stamp = stampOf(name);
  seen.hashWanted = seen.stamp.present;
}

}  // namespace

void hashForRecord(const std::string& name, SourceSeen& seen) {
  if (seen.hashWanted && !seen.hashed) seen.hashed = hashFileBytes(name, seen.hash);
}

OutputState::OutputState(StateUse use, const std::string& outShown, Console& console, bool dryRun)
    : console_(console),
      use_(use),
      outShown_(outShown),
      stateShown_(joinPath(outShown, kStateFileName)),
      dryRun_(dryRun),
      lastSaved_(std::chrono::steady_clock::now()) {
  if (use_ == StateUse::None) return;
  std::string bytes;
  const SmallFileRead read = readSmallFile(inOut(kStateFileName), kMaxStateFileBytes, bytes);
  if (read == SmallFileRead::Absent) {
    active_ = use_ == StateUse::Update;
    return;
  }
  active_ = true;
  if (read == SmallFileRead::Read && parseStateFile(bytes, MASKPAIR_VERSION, records_)) return;
  // Taken for none: everything converts, and the file is replaced with what does.
  console_.writeErr(
      {verbatimText(stateShown_), verbatimText(": "), sjisText(messages::cause::kStateFileIgnored)});
  changed_ = true;
}

bool OutputState::upToDate(const std::string& name, SourceSeen& seen) {
  seen = SourceSeen{};
  if (!active_) return false;
  const auto record = records_.find(name);
  if (use_ != StateUse::Update || record == records_.end()) {
    note(name, seen);
    return false;
  }
  seen.stamp = stampOf(name);
  const FileStamp output = stampOf(inOut(record->second.output));
  if (!seen.stamp.present || !sameFile(output, record->second.written)) {
    note(name, seen);
    return false;
  }
  if (sameSource(seen.stamp, record->second.source) &&
      seen.stamp.changed + kTimesTrustedAfter < record->second.recordedAt) {
    return true;
  }
  see(name, seen);
  if (!seen.hashed || seen.stamp.size != record->second.source.size ||
      seen.hash != record->second.sourceHash) {
    return false;
  }
  // The same bytes under new times (a touch, a checkout): the record learns them.
  record->second.source = seen.stamp;
  record->second.recordedAt = wallClockNow();
  changed_ = true;
  return true;
}

void OutputState::converted(const std::string& name, const std::string& output, const SourceSeen& seen) {
  if (!active_ || dryRun_) return;
  changed_ = true;
  // Replaced or changed while it was converted: what was converted is not known, so
  // the next run converts it again.
  if (!seen.hashed || !sameSource(stampOf(name), seen.stamp)) {
    records_.erase(name);
    recordedNow_.erase(name);
    return;
  }
  OutputRecord record{output, seen.stamp, seen.hash, stampOf(inOut(output)), wallClockNow()};
  if (!record.written.present) {
    records_.erase(name);
    return;
  }
  records_[name] = std::move(record);
  recordedNow_.insert(name);
}

void OutputState::save(OutputNamer& namer, bool last) {
  if (!active_ || !changed_ || saveFailed_ || dryRun_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && now - lastSaved_ < kSaveEvery) return;
  lastSaved_ = now;
  // An output that another run has replaced since this one named it keeps no record.
  for (const std::string& name : recordedNow_) {
    const auto record = records_.find(name);
    if (record != records_.end() &&
        !sameFile(stampOf(inOut(record->second.output)), record->second.written)) {
      records_.erase(record);
    }
  }
  recordedNow_.clear();
  const OutputFolder out(kOutFolder, MissingFolder::Refuse);
  if (out.outcome() == OutputFolderOutcome::CannotCreate && records_.empty()) return;  // nothing to keep
  const std::string bytes = formatStateFile(records_, MASKPAIR_VERSION);
  const FileWriteOutcome outcome = namer.finish(namer.name(
      out.writeFile(kStateFileName, {{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}})));
  if (outcome == FileWriteOutcome::Written) {
    changed_ = false;
    return;
  }
  // Said once; the outputs stand, and a later run converts what it cannot tell.
  saveFailed_ = true;
  console_.writeErr(
      {verbatimText(stateShown_), verbatimText(": "), sjisText(messages::cause::kStateFileNotWritten)});
}

void OutputState::prune() {
  if (!active_) return;
  for (auto record = records_.begin(); record != records_.end();) {
    if (stampOf(record->first).present) {
      ++record;
      continue;
    }
    const std::string output = inOut(record->second.output);
    const std::string shown = joinPath(outShown_, record->second.output);
    if (sameFile(stampOf(output), record->second.written)) {
      if (dryRun_) {
        console_.writeOut(
            {verbatimText(shown), verbatimText(": "), sjisText(messages::kOutputWouldBePruned)});
      } else if (removeFile(output)) {
        console_.writeOut({verbatimText(shown), verbatimText(": "), sjisText(messages::kOutputPruned)});
      }
    }
    if (dryRun_) {
      ++record;
      continue;
    }
    // Its source is gone, whatever became of the output: nothing is left to record.
    record = records_.erase(record);
    changed_ = true;
  }
}

}  // namespace maskpair
