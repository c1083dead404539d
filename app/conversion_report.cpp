#include "app/conversion_report.h"

#include <string_view>

#include "messages/messages.h"

namespace maskpair {
namespace {

std::string_view causeText(ConvertOutcome outcome) {
  namespace cause = messages::cause;
  switch (outcome) {
    case ConvertOutcome::NameTooLong: return cause::kNameTooLong;
    case ConvertOutcome::CannotOpen: return cause::kCannotOpen;
    case ConvertOutcome::NotRegularFile: return cause::kNotRegularFile;
    case ConvertOutcome::CannotRead: return cause::kCannotRead;
    case ConvertOutcome::Damaged: return cause::kDamaged;
    case ConvertOutcome::TooLarge: return cause::kTooLarge;
    // libpng makes its structures from the heap alone.
    case ConvertOutcome::DecoderUnavailable:
    case ConvertOutcome::OutOfMemory: return cause::kOutOfMemory;
    case ConvertOutcome::CannotCreateOut: return cause::kCannotCreateOut;
    case ConvertOutcome::CannotEnterOut: return cause::kCannotEnterOut;
    case ConvertOutcome::CannotWrite: return cause::kCannotWrite;
    case ConvertOutcome::Converted:
    case ConvertOutcome::NotAPngFile: break;
  }
  return {};
}

}  // namespace

void reportConvertOutcome(const char* fileName, ConvertOutcome outcome, Console& console) {
  if (outcome == ConvertOutcome::NotAPngFile) {
    console.writeOut({sjisText(messages::kNotAPngFile)});
  } else if (outcome != ConvertOutcome::Converted) {
    console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(causeText(outcome))});
  }
}

}  // namespace maskpair
