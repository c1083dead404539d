// Writes tests/data/expected/<name>.bmp for every picture listed in
// tests/support/committed_bitmaps.h, from the reference decoder. Run by hand, once,
// when the list changes; the files it writes are checked by hand before they are
// committed. The tests never run it: they compare the tool's output with the files.
//
//   build/tests/generate_expected_bitmaps [tests/data]

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/committed_bitmaps.h"
#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/reference_png.h"

int main(int argc, char** argv) {
  using namespace maskpair::testing;
  const std::string dataDir = argc > 1 ? argv[1] : testDataDir();
  const std::string outDir = dataDir + "/expected";
  ::mkdir(outDir.c_str(), 0777);
  int failures = 0;
  for (const CommittedBitmap& bitmap : kCommittedBitmaps) {
    const std::string source(bitmap.source);
    ReferencePicture picture;
    std::string why;
    if (!decodeReferencePng(readBytes(dataDir + "/pngsuite/" + source), picture, why)) {
      std::fprintf(stderr, "%s: %s\n", source.c_str(), why.c_str());
      ++failures;
      continue;
    }
    const std::string target = outDir + "/" + source.substr(0, source.size() - 3) + "bmp";
    writeBytes(target, expectedMaskPairBmp(picture.width, picture.height, picture.pixels));
    std::printf("%s  (%u x %u, %.*s)\n", target.c_str(), picture.width, picture.height,
                static_cast<int>(bitmap.covers.size()), bitmap.covers.data());
  }
  return failures == 0 ? 0 : 1;
}
