#include "tests/support/convert_one_file.h"

#include "app/conversion_report.h"
#include "platform/output_namer.h"

namespace maskpair::testing {

ConvertOutcome convertAndReport(const char* fileName, Console& console) {
  OutputNamer namer;
  const Conversion conversion = convertPngFile(fileName, namer);
  const ConvertOutcome outcome = finishConversion(conversion, namer);
  reportConvertOutcome(fileName, outcome, conversion.libpngWords, console);
  return outcome;
}

}  // namespace maskpair::testing
