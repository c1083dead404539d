/*
 * Puts the outcome of one file into words on the console. What libpng said is passed on first,
 * then the tool's own cause, looked up from the outcome. Causes and libpng's words go to standard
 * error; only the general not-a-PNG message goes to standard output. Nothing is kept between
 * calls, and file names and libpng's words are written verbatim beside the tool's own texts.
 */
#include "app/conversion_report.h"

#include <string>
#include <string_view>

#include "messages/messages.h"

namespace maskpair {
namespace {

// Converted is no failure and gives an empty text; both calls below are made for failures only.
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
    case ConvertOutcome::OutFolderGone: return cause::kOutFolderGone;
    case ConvertOutcome::NotAPngFile: return cause::kNotAPng;
    case ConvertOutcome::Converted: break;
  }
  return {};
}

void reportLibpngWords(const char* fileName, const PngDiagnostics& libpngWords, bool withError,
                       Console& console) {
  namespace m = messages;
  const auto countLine = [&](TextPiece text, std::uint64_t count) {
    // A named string, so that its characters are still there while the line is written.
    const std::string digits = std::to_string(count);
    console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(m::kLibpngWarning), text,
                      sjisText(m::kCountBefore), sjisText(digits), sjisText(m::kCountAfter)});
  };
  for (std::size_t i = 0; i < libpngWords.warningKinds; ++i) {
    const PngDiagnostics::Warning& warning = libpngWords.warnings[i];
    if (warning.count > 1) {
      countLine(verbatimText(warning.text), warning.count);
    } else {
      console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(m::kLibpngWarning),
                        verbatimText(warning.text), sjisText(m::kLineEnd)});
    }
  }
  // This line carries its count even when that is 1, unlike the line for a warning that came once.
  if (libpngWords.otherWarnings != 0) countLine(sjisText(m::kOtherWarnings), libpngWords.otherWarnings);
  // An empty error text means there is nothing of libpng's to pass on, and no line is written.
  if (withError && libpngWords.error[0] != '\0') {
    console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(m::kLibpngError),
                      verbatimText(libpngWords.error), sjisText(m::kLineEnd)});
  }
}

}  // namespace

void reportConvertOutcome(const char* fileName, ConvertOutcome outcome, const PngDiagnostics& libpngWords,
                          Console& console, bool namingEveryFailure) {
  // libpng's error says what the damage is, or where memory ran out; after a failed
  // read it only repeats that the input ended.
  const bool withError = outcome == ConvertOutcome::Damaged || outcome == ConvertOutcome::OutOfMemory;
  // Runs for every outcome, Converted included, so warnings about a picture that did convert are
  // still told. DecoderUnavailable comes without libpng's error, though it shares its cause text
  // with OutOfMemory.
  reportLibpngWords(fileName, libpngWords, withError, console);
  if (outcome == ConvertOutcome::NotAPngFile) {
    console.writeOut({sjisText(messages::kNotAPngFile)});
    if (namingEveryFailure)
      console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(causeText(outcome))});
  } else if (outcome != ConvertOutcome::Converted) {
    console.writeErr({verbatimText(fileName), verbatimText(": "), sjisText(causeText(outcome))});
  }
}

}  // namespace maskpair
