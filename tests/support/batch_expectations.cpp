/*
 * Supplies the console text and bitmaps expected of a run, and the pictures to run it on. The
 * texts come from the message constants, converted from Shift-JIS to UTF-8. Both the PNG files
 * written and the bitmaps expected derive from testPictures(), so a test writes them, runs the
 * tool on that folder, then checks it.
 */
#include "tests/support/batch_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "messages/messages.h"
#include "tests/support/files.h"
#include "tests/support/png_builder.h"

namespace maskpair::testing {

// The folder is inserted unconverted, so it must already be UTF-8.
std::string expectedRunOutputUtf8(const std::string& folder) {
  return utf8FromSjis(messages::kAnnouncementBeforePath) + folder +
         utf8FromSjis(messages::kAnnouncementAfterPath) + utf8FromSjis(messages::kFinished);
}

std::string expectedPathErrorUtf8() {
  return utf8FromSjis(messages::kPathError);
}

std::vector<TestPicture> testPictures() {
  // Opaque, half and fully transparent pixels, and a width that needs row padding.
  return {
      {"opaque.png", 2, 1, {{10, 20, 30, 255}, {200, 100, 50, 255}}},
      {"Soft Edge.PNG",
       3,
       2,
       {{1, 2, 3, 0},
        {40, 50, 60, 128},
        {70, 80, 90, 255},
        {255, 255, 255, 1},
        {0, 0, 0, 254},
        {9, 9, 9, 0}}},
  };
}

void writeTestPictures(const std::string& folder) {
  for (const TestPicture& picture : testPictures()) {
    writeBytes(folder + "/" + picture.name,
               encodePng(rgbaPicture(picture.width, picture.height, picture.pixels)));
  }
}

void expectBmpsOfTestPictures(const std::string& folder) {
  std::vector<std::string> expectedNames;
  for (const TestPicture& picture : testPictures()) {
    const std::string bmpName = picture.name.substr(0, picture.name.size() - 3) + "bmp";
    expectedNames.push_back(bmpName);
    SCOPED_TRACE(bmpName);
    EXPECT_EQ(readBytes(folder + "/out/" + bmpName),
              expectedMaskPairBmp(picture.width, picture.height, picture.pixels));
  }
  // Plain byte order puts capitals first, so "Soft Edge.bmp" comes before "opaque.bmp", unlike the
  // order in testPictures().
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(listFolder(folder + "/out"), expectedNames);
}

}  // namespace maskpair::testing
