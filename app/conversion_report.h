#pragma once
// What the user is told about one file of the batch.

#include "convert/png_file_converter.h"
#include "platform/console.h"

namespace maskpair {

// Tells the user what `outcome` means for `fileName`: nothing when it was converted,
// the not-a-PNG message on standard output, every other failure as one line
// "<name>: <cause>" on standard error.
void reportConvertOutcome(const char* fileName, ConvertOutcome outcome, Console& console);

}  // namespace maskpair
