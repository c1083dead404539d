#pragma once
// A console that stands in for the terminal and keeps every piece written, in order.

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/console.h"

namespace maskpair::testing {

struct RecordedPiece {
  std::string bytes;
  bool verbatim;  // written as it is (a name or path), not a text of the tool's own
};

struct RecordedWrite {
  bool toErr;
  std::vector<RecordedPiece> pieces;
};

class RecordingConsole : public Console {
 public:
  std::vector<RecordedWrite> writes;

  void writeOut(std::initializer_list<TextPiece> pieces) override { record(false, pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { record(true, pieces); }

  // Everything written to one stream, the pieces joined as they would be printed
  // under a Shift-JIS locale.
  std::string out() const { return joined(false); }
  std::string err() const { return joined(true); }

 private:
  void record(bool toErr, std::initializer_list<TextPiece> pieces) {
    RecordedWrite write{toErr, {}};
    // Copied: a piece may point at a name that lives only for the call.
    for (const TextPiece& piece : pieces) write.pieces.push_back({std::string(piece.bytes), piece.verbatim});
    writes.push_back(std::move(write));
  }
  std::string joined(bool toErr) const {
    std::string all;
    for (const RecordedWrite& write : writes) {
      if (write.toErr != toErr) continue;
      for (const RecordedPiece& piece : write.pieces) all += piece.bytes;
    }
    return all;
  }
};

}  // namespace maskpair::testing
