#include "tests/support/convert_one_file.h"

#include "app/conversion_report.h"
#include "platform/outputs_in_flight.h"

namespace maskpair::testing {

ConvertOutcome convertAndReport(const char* fileName, Console& console) {
  OutputsInFlight inFlight;
  const Conversion conversion = convertPngFile(fileName, inFlight);
  const ConvertOutcome outcome = finishConversion(conversion, inFlight);
  reportConvertOutcome(fileName, outcome, conversion.libpngWords, console);
  return outcome;
}

}  // namespace maskpair::testing
