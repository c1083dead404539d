#pragma once
// The pictures the tests of how an output reaches its name convert: each with the
// bitmap the tool must write for it, one large enough to be caught while it is
// written, and batches run twice over older outputs.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace maskpair::testing {

struct Picture {
  Bytes png;
  Bytes bmp;  // what the tool must write for it
};

// A picture of `width` x `height` whose pixels depend on `seed`, so that two seeds
// give different outputs of the same size.
Picture makePicture(std::uint32_t width, std::uint32_t height, std::uint8_t seed);

// 4096 x 2048: large enough that writing its 48 MiB bitmap takes long enough to be
// caught in the act. Made once per test run (the large_picture fixture, whose files
// MASKPAIR_LARGE_PICTURE names), or here once per program where there is none.
const Picture& largePicture();
// Writes largePicture() as `prefix`.png and `prefix`.bmp, for the fixture.
bool writeLargePicture(const std::string& prefix);

// How a large picture's bitmap is written.
enum class LargeOutput {
  Whole,     // 6.4 MiB, written whole once decoded, in more than one piece
  Streamed,  // 48 MiB, written while it decodes (one job at a time), straight to the
             // device where the file system allows it
};

// Whether out/ holds an older output of the picture when the run starts.
enum class OlderOutput { Present, Absent };

// The large picture of each way, and the options that make the tool write it so.
Picture largePictureFor(LargeOutput output);
std::vector<std::string> optionsFor(LargeOutput output);

// The pictures of a batch run twice: `replaced` of them have an older output from the
// first run, the rest are new in the second.
struct RerunBatch {
  std::vector<std::string> stems;
  std::map<std::string, Bytes> olderBmp;  // by stem, for the ones with an older output
  std::map<std::string, Bytes> newerBmp;
};

// Writes the second run's PNG files into `chosen` and the first run's outputs into
// chosen/out. Pictures of 200 x 100 by default: small enough that many are on their
// way at once.
RerunBatch writeRerunBatch(const std::string& chosen, int replaced, int added, std::uint32_t width = 200,
                           std::uint32_t height = 100);

// The inode of each output there is now, by stem.
std::map<std::string, ino_t> outputInodes(const std::string& chosen, const RerunBatch& batch);
// How many outputs have been written since `before`: each takes a new inode.
int outputsWrittenSince(const std::string& chosen, const RerunBatch& batch,
                        const std::map<std::string, ino_t>& before);
// Every output is its older or its newer whole file, one that had no older file is
// whole or not there, and out/ holds nothing else (`hidden` also allows hidden
// temporary names, which only a crash or SIGKILL can leave). Returns how many are the newer.
int expectOlderOrNewerOutputs(const std::string& chosen, const RerunBatch& batch, bool hidden);

}  // namespace maskpair::testing
