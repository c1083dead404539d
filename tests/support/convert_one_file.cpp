/*
 * Runs one file through a namer and an output folder made for that call, and settles the outcome
 * before reporting it.
 */
#include "tests/support/convert_one_file.h"

#include "app/conversion_report.h"
#include "convert/output_name.h"
#include "platform/kept_output_folder.h"
#include "platform/output_namer.h"

namespace maskpair::testing {

ConvertOutcome convertAndReport(const char* fileName, Console& console) {
  OutputNamer namer;
  KeptOutputFolder out(kOutFolder);
  const Conversion conversion = convertPngFile(fileName, namer, out);
  // Takes the conversion's own namer, since the output's naming is waited for here.
  const ConvertOutcome outcome = finishConversion(conversion, namer);
  reportConvertOutcome(fileName, outcome, conversion.libpngWords, console);
  return outcome;
}

}  // namespace maskpair::testing
