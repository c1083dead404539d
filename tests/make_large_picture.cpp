// Writes the large picture of the output tests and its bitmap as PREFIX.png and
// PREFIX.bmp, for the tests of one run to share.

#include <cstdio>

#include "tests/support/output_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_large_picture PREFIX\n");
    return 2;
  }
  return maskpair::testing::writeLargePicture(argv[1]) ? 0 : 1;
}
