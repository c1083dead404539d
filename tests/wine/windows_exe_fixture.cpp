/*
 * Prepares and compares what the maskpair.exe cases work on, and holds the test program's entry
 * point. The environment that `main` registers fills `desktop` once for the run, and a requirement
 * not met ends up in its `problem`, which the fixture reads before each case. The helpers write
 * PNG inputs and predict the output tree and text, so that a case can compare a whole run with
 * them.
 */
#include "tests/wine/windows_exe_fixture.h"

#include <cstdlib>

#include "messages/messages.h"
#include "platform/png_entries.h"
#include "tests/support/locales.h"
#include "tests/support/png_builder.h"
#include "tests/support/test_main.h"
#include "tests/support/tool_text.h"

namespace maskpair::windows_exe {

std::unique_ptr<WineDesktop> desktop;

std::string windowsBuildDir() {
  return MASKPAIR_WINDOWS_BUILD_DIR;
}

std::string windowsExe() {
  return windowsBuildDir() + "/maskpair.exe";
}

std::string windowsZip() {
  std::string zip;
  int found = 0;
  for (const std::string& name : t::listFolder(windowsBuildDir())) {
    // A file called just ".zip" does not count: a name needs something before the extension.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) {
      zip = windowsBuildDir() + "/" + name;
      ++found;
    }
  }
  return found == 1 ? zip : "";
}

std::string buildDir() {
  const std::string tool = t::toolPath();
  return tool.substr(0, tool.rfind('/'));
}

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string expectedOutput(const std::string& folder, int notPngFiles) {
  std::string out =
      std::string(messages::kAnnouncementBeforePath) + folder + std::string(messages::kAnnouncementAfterPath);
  for (int i = 0; i < notPngFiles; ++i) out += messages::kNotAPngFile;
  return out + std::string(messages::kFinished);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty, since an empty string is found at every position and the loop
  // would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines = t::linesOf(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> sortedCauseLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : sortedLines(text)) {
    if (line.find(": libpng ") == std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Leaves off the last byte of `sjisCause`; a case that compares whole output appends "\n" itself.
std::string sjisCauseLine(const std::string& fileName, std::string_view sjisCause) {
  return fileName + ": " + std::string(sjisCause.substr(0, sjisCause.size() - 1));
}

int countNotPngFiles(const std::string& folder) {
  static const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  int count = 0;
  for (const std::string& name : t::listFolder(folder)) {
    if (!hasPngExtension(name) || t::folderExists(folder + "/" + name)) continue;
    const Bytes bytes = t::readBytes(folder + "/" + name);
    // The size is tested first because `std::equal` reads eight bytes from the file; an empty or
    // shorter file counts as not a PNG.
    if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
      ++count;
  }
  return count;
}

void copyFolder(const std::string& from, const std::string& to) {
  // `to` must not exist yet. A failed assertion returns from this function only, so the calling
  // case goes on unless it checks for the failure.
  ASSERT_EQ(::mkdir(to.c_str(), 0755), 0) << to;
  for (const std::string& name : t::listFolder(from)) {
    t::writeBytes(to + "/" + name, t::readBytes(from + "/" + name));
  }
}

Bytes goodPng() {
  return t::encodePng(t::rgbaPicture(2, 2, kGoodPixels));
}

Bytes goodBmp() {
  return t::expectedMaskPairBmp(2, 2, kGoodPixels);
}

Bytes olderBmp() {
  return t::expectedMaskPairBmp(1, 1, {{9, 9, 9, 9}});
}

std::vector<t::Bgra> pixelsOf(std::size_t index) {
  // The cast wraps at 256: index 7 gives 260, stored as 4, beside a second value of 7. Pictures
  // repeat only from index 256 on.
  return {{static_cast<std::uint8_t>(index * 37 + 1), static_cast<std::uint8_t>(index), 200, 255},
          {0, 0, 0, 0}};
}

// Keeps the dot and replaces three characters, so "a.PNG" becomes "a.bmp".
std::string bmpNameOf(const std::string& pngName) {
  return pngName.substr(0, pngName.size() - 3) + "bmp";
}

// Names must differ in more than the case of their extension: "a.png" and "a.PNG" would share the
// entry "out/a.bmp", and the later picture would replace the earlier.
Tree writePictures(const std::string& folder, const std::vector<std::string>& names) {
  Tree expected = {{"out", "<folder>"}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Bytes png = t::encodePng(t::rgbaPicture(2, 1, pixelsOf(i)));
    t::writeBytes(folder + "/" + names[i], png);
    expected[names[i]] = asString(png);
    expected["out/" + bmpNameOf(names[i])] = asString(t::expectedMaskPairBmp(2, 1, pixelsOf(i)));
  }
  return expected;
}

// `path` must be absolute: "/tmp/a" becomes "Z:\tmp\a".
std::string onDriveZ(const std::string& path) {
  return "Z:" + replaceAll(path, "/", "\\");
}

namespace {

std::string missingRequirement() {
  for (const char* program : {"Xvfb", "xdotool", "xwd", "unzip", "setpriv"}) {
    if (!t::programOnPath(program)) return std::string(program) + " is not installed (scripts/setup.sh)";
  }
  if (::access(windowsExe().c_str(), R_OK) != 0) {
    return windowsExe() + " is missing (scripts/build-windows.sh builds it)";
  }
  if (windowsZip().empty()) return "no single zip in " + windowsBuildDir() + " (scripts/build-windows.sh)";
  // wine takes code page 932 from the first; the Linux build writes Shift-JIS in the second.
  for (const char* locale : {"ja_JP.UTF-8", "ja_JP.SJIS"}) {
    if (!t::localeAvailable(locale))
      return std::string("locale ") + locale + " is missing (scripts/setup.sh)";
  }
  return "";
}

class WineDesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    desktop = std::make_unique<WineDesktop>();
    desktop->problem = missingRequirement();
    if (!desktop->problem.empty()) return;
    // The display comes before the prefix, which is created with its name.
    if (!desktop->display.start()) {
      desktop->problem = "Xvfb did not start";
      return;
    }
    desktop->prefix.create(desktop->display.name(), desktop->problem);
  }

  // Also runs when `SetUp` returned early, so the prefix or display stopped here may not have been
  // started.
  void TearDown() override {
    // wine's programs first, while their display is still there.
    desktop->prefix.stop();
    desktop->display.stop();
    desktop.reset();
  }
};

}  // namespace
}  // namespace maskpair::windows_exe

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new maskpair::windows_exe::WineDesktopEnvironment);
  return maskpair::testing::runAllTests();
}
