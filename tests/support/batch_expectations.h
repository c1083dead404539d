#pragma once
// What a whole run of the tool must leave behind: its console text and its BMPs,
// for tests that drive the built binary through a folder browser of any form.

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/expected_bmp.h"
#include "tests/support/iconv_text.h"  // utf8FromSjis, which these expectations are written in

namespace maskpair::testing {

// Standard output of a normal run over `folder` in a UTF-8 locale (announcement,
// then the closing text), when no file is rejected.
std::string expectedRunOutputUtf8(const std::string& folder);

// Standard output of a run that ends with the path error, in a UTF-8 locale.
std::string expectedPathErrorUtf8();

// A few small pictures with opaque, soft and fully transparent pixels.
struct TestPicture {
  std::string name;  // file name, with ".png"
  std::uint32_t width;
  std::uint32_t height;
  std::vector<Bgra> pixels;  // B, G, R, A, top row first
};
std::vector<TestPicture> testPictures();

// Writes every test picture as a PNG file into `folder`.
void writeTestPictures(const std::string& folder);

// Checks, with gtest expectations, that `folder`/out holds exactly one BMP per test
// picture and that each holds the right bytes.
void expectBmpsOfTestPictures(const std::string& folder);

}  // namespace maskpair::testing
