#pragma once
// One file through convertPngFile as the batch takes it.

#include "convert/png_file_converter.h"
#include "platform/console.h"

namespace maskpair::testing {

// Converts `fileName` of the current folder, waits until its output has its name,
// tells `console` what the batch would tell the user of it, and returns how it went.
ConvertOutcome convertAndReport(const char* fileName, Console& console);

}  // namespace maskpair::testing
