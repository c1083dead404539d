#pragma once
// What the user is told about one file of the batch.

#include "convert/png_diagnostics.h"
#include "convert/png_file_converter.h"
#include "platform/console.h"

namespace maskpair {

// Tells the user what `outcome` means for `fileName`. First, on standard error, what
// libpng said, each line naming the file: every kind of warning once, in the order
// they first came, with its count when it came more than once (kinds beyond the first
// eight together in one line), then libpng's error when the file is damaged or memory
// ran out; then nothing when it was converted, the not-a-PNG message on standard
// output (followed, when `namingEveryFailure`, by "<name>: <cause>" on standard error,
// so that a script reading that stream learns which file it was), or for every other
// failure one line "<name>: <cause>" on standard error.
void reportConvertOutcome(const char* fileName, ConvertOutcome outcome, const PngDiagnostics& libpngWords,
                          Console& console, bool namingEveryFailure = false);

}  // namespace maskpair
