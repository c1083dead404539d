#pragma once
// What a file's conversion said, kept to be said later or not at all.

#include <string>
#include <vector>

#include "platform/console.h"

namespace maskpair {

class RecordedConsole : public Console {
 public:
  void writeOut(std::initializer_list<TextPiece> pieces) override { record(false, pieces); }
  void writeErr(std::initializer_list<TextPiece> pieces) override { record(true, pieces); }

  // Says it all to `console`, byte for byte and in order, as it would have been said.
  void replay(Console& console) const {
    for (const Piece& piece : pieces_) {
      const TextPiece text{piece.bytes, piece.verbatim};
      if (piece.toErr) {
        console.writeErr({text});
      } else {
        console.writeOut({text});
      }
    }
  }

 private:
  struct Piece {
    bool toErr;
    std::string bytes;
    bool verbatim;
  };
  void record(bool toErr, std::initializer_list<TextPiece> pieces) {
    for (const TextPiece& piece : pieces)
      pieces_.push_back({toErr, std::string(piece.bytes), piece.verbatim});
  }
  std::vector<Piece> pieces_;
};

}  // namespace maskpair
