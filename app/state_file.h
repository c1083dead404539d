#pragma once
// The file in which a run keeps, per folder "out", what it last converted there:
// `out/.maskpair-state`, one record per output, so that a later run with -u converts
// only what changed. It is this tool's alone, and trusted in nothing: a file that is
// not exactly one it wrote, of this version, is taken for none at all.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/file_stamp.h"

namespace maskpair {

inline constexpr char kStateFileName[] = ".maskpair-state";
// Larger files and more records are no file this tool wrote for a folder.
inline constexpr std::size_t kMaxStateFileBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxStateRecords = 2000000;

// What the last conversion of one source left.
struct OutputRecord {
  std::string output;  // its output's bare name: always makeOutputName(source)
  FileStamp source;    // the source as it was converted
  std::uint64_t sourceHash = 0;
  FileStamp written;            // the output as it was named
  std::int64_t recordedAt = 0;  // when the record was made, on FileStamp's clock
};

// The records of one "out", by their source's bare name.
using OutputRecords = std::map<std::string, OutputRecord>;

// Reads `bytes` as a state file of the tool's `version`; false, with `records` empty,
// when it is none: damaged, cut short, of another version, or naming anything but
// bare names of a folder and their outputs.
bool parseStateFile(std::string_view bytes, std::string_view version, OutputRecords& records);

// The state file of `records`, as parseStateFile reads it back.
std::string formatStateFile(const OutputRecords& records, std::string_view version);

}  // namespace maskpair
