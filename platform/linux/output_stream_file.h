#pragma once
// How Linux holds an OutputStream's file: an output opened but not yet complete.

#include "platform/linux/file_output.h"
#include "platform/output_stream.h"

namespace maskpair {

struct OutputStream::File {
  WrittenOutput written;
  ~File() {
    if (written.file) abandonOutput(written);
  }
};

}  // namespace maskpair
