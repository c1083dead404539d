#include "app/batch_report.h"

#include <algorithm>
#include <memory>

#include "app/conversion_report.h"
#include "convert/output_name.h"
#include "messages/messages.h"
#include "platform/folder_watch.h"
#include "platform/output_name_key.h"

namespace maskpair {

namespace {

bool ranOutOfMemory(ConvertOutcome outcome) {
  return outcome == ConvertOutcome::OutOfMemory || outcome == ConvertOutcome::DecoderUnavailable;
}

}  // namespace

// Those up to date are passed over first, saying nothing: their outputs stay, and
// keep their names from any later source that would make the same.
void BatchReport::passOverUpToDate(const std::vector<FileToConvert>& allFiles,
                                   std::vector<FileToConvert>& files, std::vector<SourceSeen>& seen) {
  for (const FileToConvert& file : allFiles) {
    // A watch converts it once it is closed.
    if (stillWritten_ != nullptr && heldOpenForWriting(file.name)) {
      stillWritten_->push_back(file.name);
      continue;
    }
    SourceSeen source;
    if (counted_ != nullptr) ++counted_->pictures;
    if (state_.upToDate(file.name, source)) {
      if (counted_ != nullptr) ++counted_->upToDate;
      outputsWritten_.insert(outputNameKey(makeOutputName(file.name)));
      console_.told();
      continue;
    }
    files.push_back(file);
    files.back().hashForState = source.hashWanted;
    seen.push_back(source);
  }
}

void BatchReport::convertAll(const std::vector<FileToConvert>& allFiles) {
  std::vector<FileToConvert> files;
  std::vector<SourceSeen> seen;
  passOverUpToDate(allFiles, files, seen);
  if (dryRun_) {
    nameWhatWouldConvert(files);
    return;
  }
  std::unique_ptr<BatchWorkers> workers;
  // Workers for the files from `first` on.
  const auto startWorkers = [&](std::size_t first) {
    workers.reset();
    if (parallelism_.jobs > 1 && files.size() - first > 1) {
      workers =
          std::make_unique<BatchWorkers>(files.data() + first, files.size() - first, parallelism_, out_);
      if (!workers->running()) workers.reset();  // no thread to be had: one at a time here
    }
  };
  startWorkers(0);
  std::size_t workersFirst = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (stopRequested()) break;
    PendingFile file = begin(files[index], seen[index]);
    if (workers) {
      BatchWorkers::Converted converted = workers->take(index - workersFirst);
      if (!file.outputNameTaken && ranOutOfMemory(converted.saved.outcome)) {
        // Beside the others it found no memory: it is converted again alone, the work
        // done ahead dropped and the workers' threads gone, as with one job, which
        // must never convert what the workers could not.
        converted = {};
        workers.reset();
        hashForRecord(file.name, file.seen);
        file.conversion = convertPngFile(files[index].name.c_str(), namer_, out_);
        add(std::move(file));
        workersFirst = index + 1;
        if (workersFirst < files.size()) startWorkers(workersFirst);
        continue;
      }
      handOn(file, converted);
      workers->giveBack(converted.reserved);
    } else if (!file.outputNameTaken) {
      hashForRecord(file.name, file.seen);
      file.conversion = convertPngFile(files[index].name.c_str(), namer_, out_);
    }
    add(std::move(file));
  }
}

// With -n: each file that would be converted is named, in the batch's order, and
// nothing more is done.
void BatchReport::nameWhatWouldConvert(const std::vector<FileToConvert>& files) {
  for (const FileToConvert& file : files) {
    console_.writeOut({verbatimText(file.shownName), verbatimText(": "), sjisText(messages::kWouldConvert)});
    console_.told();
  }
}

// What a worker made of `file` goes on: an output whose name an earlier file has
// taken is dropped, leaving nothing; any other on its way to its name, its bytes
// counted among the namer's. The source's hash, where the worker took it, goes to
// the state.
void BatchReport::handOn(PendingFile& file, BatchWorkers::Converted& converted) {
  if (!file.outputNameTaken) file.conversion = nameSavedPicture(std::move(converted.saved), namer_);
  if (converted.sourceHashed) {
    file.seen.hash = converted.sourceHash;
    file.seen.hashed = true;
  }
  converted.saved = {};
}

BatchReport::PendingFile BatchReport::begin(const FileToConvert& file, const SourceSeen& seen) {
  PendingFile pending{file.name, file.shownName, outputNameKey(makeOutputName(file.name)), false, {}, seen};
  pending.outputNameTaken = outputNameTaken(pending.outputKey);
  if (!pending.outputNameTaken) console_.converting(file.shownName);
  return pending;
}

void BatchReport::add(PendingFile&& file) {
  pending_.push_back(std::move(file));
  tellFinished();
}

// a.png and a.PNG both make a.bmp (and on Windows so do A.png and a.png), and the
// second must not silently replace the first one's picture. An earlier one still on
// its way decides once it has its name, since a source that fails leaves the name free.
bool BatchReport::outputNameTaken(const std::string& outputKey) {
  for (std::size_t i = pending_.size(); i-- > 0;) {
    if (pending_[i].outputKey == outputKey && pending_[i].conversion.saving) {
      tell(i + 1);
      break;
    }
  }
  return outputsWritten_.count(outputKey) != 0;
}

// Tells, in order, the files that need no more waiting.
void BatchReport::tellFinished() {
  std::size_t count = 0;
  while (count < pending_.size() && conversionFinished(pending_[count].conversion, namer_)) ++count;
  tell(count);
}

// Tells the first `count` files, waiting for each in turn.
void BatchReport::tell(std::size_t count) {
  for (; count > 0; --count) {
    const PendingFile& file = pending_.front();
    bool converted = false;
    if (file.outputNameTaken) {
      console_.writeErr(
          {verbatimText(file.shownName), verbatimText(": "), sjisText(messages::cause::kOutputNameTaken)});
    } else {
      ConvertOutcome outcome = finishConversion(file.conversion, namer_);
      if (outcome == ConvertOutcome::OutFolderGone) {
        // "out" was removed under the batch; the file is converted again into the one
        // made in its place, and only a second loss is told.
        out_.forget();
        const Conversion again = convertPngFile(file.name.c_str(), namer_, out_);
        outcome = finishConversion(again, namer_);
      }
      converted = outcome == ConvertOutcome::Converted;
      if (!converted && heldFailures_ != nullptr) {
        HeldFailure held{file.name, {}};
        reportConvertOutcome(file.shownName.c_str(), outcome, file.conversion.libpngWords, held.said,
                             naming_ == FailureNaming::Every);
        heldFailures_->push_back(std::move(held));
        console_.told();
        pending_.pop_front();
        continue;
      }
      reportConvertOutcome(file.shownName.c_str(), outcome, file.conversion.libpngWords, console_,
                           naming_ == FailureNaming::Every);
      if (converted) {
        outputsWritten_.insert(file.outputKey);
        state_.converted(file.name, makeOutputName(file.name), file.seen);
        state_.save(namer_, false);
      }
    }
    if (!converted) ++failures_;
    if (converted) ++converted_;
    console_.told();
    pending_.pop_front();
  }
}

}  // namespace maskpair
