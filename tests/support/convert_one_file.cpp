#include "tests/support/convert_one_file.h"

#include "app/conversion_report.h"
#include "platform/outputs_in_flight.h"

namespace maskpair::testing {

ConvertOutcome convertAndReport(const char* fileName, Console& console) {
  OutputsInFlight inFlight;
  const ConvertOutcome outcome = finishConversion(convertPngFile(fileName, inFlight), inFlight);
  reportConvertOutcome(fileName, outcome, console);
  return outcome;
}

}  // namespace maskpair::testing
