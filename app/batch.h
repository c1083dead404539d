#pragma once
// The batch front end: ask for a folder, announce the run, convert every "*.png"
// directly in that folder, say that it is finished and pause.

#include <cstddef>
#include <string>

#include "app/batch_report.h"
#include "app/progress_line.h"
#include "platform/platform.h"
#include "platform/png_entries.h"

namespace maskpair {

// The entries of `listing` that are files, not folders.
std::size_t countFiles(const PngListing& listing);

// Converts the files of `listing`, entries of the current folder, telling `console`
// the outcome of each in the listing's order; a listing that broke off first adds one
// cause line naming `folderPath`. `parallelism` says how many are converted side by
// side. Returns how many files failed, the broken listing
// counted as one more.
// `outputsWritten` and `rules` are as BatchReport takes them.
std::size_t convertListedFiles(const std::string& folderPath, const PngListing& listing,
                               ProgressLine& console, const Parallelism& parallelism,
                               OutputNamesWritten& outputsWritten, const BatchRules& rules);

// Runs one batch through `platform`. On return the chosen folder is the current
// folder:
//   browser cancelled  -> nothing printed, no pause
//   no usable folder   -> the path error, no pause
//   otherwise          -> announcement, one conversion per entry, closing text, pause;
//                         a listing that fails, at once or part way, adds one cause
//                         line naming the folder on standard error (what was listed
//                         is still converted), and an entry whose output name an
//                         earlier entry of the run has already written is skipped
//                         with a cause line naming it. What is said of each file
//                         comes in the folder's order, and the closing text only
//                         once every output has its name.
void runBatch(Platform& platform, const Parallelism& parallelism = {});

}  // namespace maskpair
