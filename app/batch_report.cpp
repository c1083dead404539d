#include "app/batch_report.h"

#include "app/conversion_report.h"
#include "convert/output_name.h"
#include "messages/messages.h"
#include "platform/output_name_key.h"

namespace maskpair {

void BatchReport::convert(const std::string& name, const std::string& shownName) {
  PendingFile file{shownName, outputNameKey(makeOutputName(name)), false, {}};
  file.outputNameTaken = outputNameTaken(file.outputKey);
  if (!file.outputNameTaken) {
    console_.converting(shownName);
    file.conversion = convertPngFile(name.c_str(), inFlight_);
  }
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
  while (count < pending_.size() && conversionFinished(pending_[count].conversion, inFlight_)) ++count;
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
      const ConvertOutcome outcome = finishConversion(file.conversion, inFlight_);
      reportConvertOutcome(file.shownName.c_str(), outcome, file.conversion.said, console_);
      converted = outcome == ConvertOutcome::Converted;
      if (converted) outputsWritten_.insert(file.outputKey);
    }
    if (!converted) ++failures_;
    console_.told();
    pending_.pop_front();
  }
}

}  // namespace maskpair
