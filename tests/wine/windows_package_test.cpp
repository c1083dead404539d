// What a Windows user gets besides the conversion: what Windows shows of the built
// maskpair.exe itself, read back from the file as any resource viewer reads it
// (wrestool, of icoutils): the version resource of its Properties and the application
// manifest that Windows reads when it starts it; and the zip's read-me, which says
// what every message means.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/message_texts.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;

std::string windowsExe() {
  return std::string(MASKPAIR_WINDOWS_BUILD_DIR) + "/maskpair.exe";
}

// The zip that scripts/build-windows.sh packs, or "" when there is not exactly one.
std::string windowsZip() {
  std::vector<std::string> zips;
  for (const std::string& name : t::listFolder(MASKPAIR_WINDOWS_BUILD_DIR)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) zips.push_back(name);
  }
  return zips.size() == 1 ? std::string(MASKPAIR_WINDOWS_BUILD_DIR) + "/" + zips[0] : "";
}

class ExeResources : public ::testing::Test {
 protected:
  void SetUp() override {
    MASKPAIR_REQUIRE_PROGRAM("wrestool");
    MASKPAIR_REQUIRE_PROGRAM("xmllint");
    MASKPAIR_REQUIRE(::access(windowsExe().c_str(), R_OK) == 0,
                     windowsExe() + " is missing (scripts/build-windows.sh builds it)");
  }

  // The raw bytes of the exe's resource of `type`, name 1.
  static std::string resource(int type) {
    t::ToolRun run;
    run.timeoutSeconds = 30;
    const t::ToolResult result = t::runProgram(
        {"wrestool", "-x", "--raw", "--type=" + std::to_string(type), "--name=1", windowsExe()}, run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.out;
  }
};

std::string utf16le(const std::string& ascii) {
  std::string units;
  for (char c : ascii) units += {c, '\0'};
  return units;
}

// The text that the version resource holds under `key`: after the key and its
// terminating zero, on the next 32-bit boundary, zero-terminated UTF-16 (ASCII here).
std::string versionText(const std::string& resource, const std::string& key) {
  const std::string name = utf16le(key) + std::string(2, '\0');
  std::size_t at = resource.find(name);
  if (at == std::string::npos) return "<no " + key + ">";
  at = (at + name.size() + 3) / 4 * 4;
  std::string text;
  for (; at + 1 < resource.size() && (resource[at] != '\0' || resource[at + 1] != '\0'); at += 2) {
    text += resource[at + 1] == '\0' ? resource[at] : '?';
  }
  return text;
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// The first line of LICENSE that begins with "Copyright".
std::string copyrightLine() {
  const t::Bytes licence = t::readBytes(std::string(MASKPAIR_SOURCE_DIR) + "/LICENSE");
  const std::string text(licence.begin(), licence.end());
  const std::size_t at = text.rfind("\nCopyright ") + 1;
  return text.substr(at, text.find('\n', at) - at);
}

TEST_F(ExeResources, TheExeHoldsAVersionResourceAndAManifest) {
  t::ToolRun run;
  run.timeoutSeconds = 30;
  const t::ToolResult listing = t::runProgram({"wrestool", "-l", windowsExe()}, run);
  ASSERT_EQ(listing.exitStatus, 0) << listing.err;
  EXPECT_NE(listing.out.find("--type=16 --name=1 "), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("--type=24 --name=1 "), std::string::npos) << listing.out;
}

TEST_F(ExeResources, ThePropertiesNameTheProductItsVersionAndCopyright) {
  const std::string version = resource(16);
  EXPECT_EQ(versionText(version, "ProductName"), "maskpair");
  EXPECT_EQ(versionText(version, "ProductVersion"), MASKPAIR_VERSION);
  EXPECT_EQ(versionText(version, "FileVersion"), MASKPAIR_VERSION);
  EXPECT_EQ(versionText(version, "OriginalFilename"), "maskpair.exe");
  EXPECT_EQ(versionText(version, "FileDescription"),
            "Turns the PNG pictures of a folder into mask-pair BMPs");
  EXPECT_EQ(versionText(version, "LegalCopyright"), copyrightLine());

  // The numbers Windows compares: VS_FIXEDFILEINFO after its signature.
  const std::size_t fixed = version.find("\xbd\x04\xef\xfe");
  ASSERT_NE(fixed, std::string::npos);
  const std::uint32_t high = MASKPAIR_VERSION_MAJOR << 16 | MASKPAIR_VERSION_MINOR;
  const std::uint32_t low = MASKPAIR_VERSION_PATCH << 16;
  EXPECT_EQ(le32(version, fixed + 8), high);  // file version
  EXPECT_EQ(le32(version, fixed + 12), low);
  EXPECT_EQ(le32(version, fixed + 16), high);  // product version
  EXPECT_EQ(le32(version, fixed + 20), low);
  EXPECT_EQ(le32(version, fixed + 36), 1u);  // VFT_APP
}

TEST_F(ExeResources, TheManifestNamesTheSupportedWindowsAndLongPaths) {
  const std::string manifest = resource(24);
  // Windows refuses to start a program whose manifest is no well-formed XML.
  const std::string path = ::testing::TempDir() + "maskpair-manifest.xml";
  t::writeText(path, manifest);
  t::ToolRun run;
  run.timeoutSeconds = 30;
  const t::ToolResult lint = t::runProgram({"xmllint", "--noout", path}, run);
  EXPECT_EQ(lint.exitStatus, 0) << lint.err;
  ::unlink(path.c_str());

  struct Expected {
    const char* what;
    const char* text;
  };
  for (const Expected& expected : {
           Expected{"Windows 10 and 11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"},
           Expected{"Windows 8.1", "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"},
           Expected{"Windows 8", "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"},
           Expected{"Windows 7", "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"},
           Expected{"long paths",
                    "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                    "true</longPathAware>"},
           Expected{"the rights of whoever starts it", "<requestedExecutionLevel level=\"asInvoker\""},
       }) {
    SCOPED_TRACE(expected.what);
    EXPECT_NE(manifest.find(expected.text), std::string::npos) << manifest;
  }
  // Names go through the wide calls; an ANSI code page of UTF-8 would change what the
  // narrow ones see.
  EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
}

TEST(WindowsReadMe, SaysWhatEveryMessageMeansInBothLanguages) {
  MASKPAIR_REQUIRE_PROGRAM("unzip");
  MASKPAIR_REQUIRE(!windowsZip().empty(), std::string("no single zip in ") + MASKPAIR_WINDOWS_BUILD_DIR +
                                              " (scripts/build-windows.sh)");
  t::ToolRun run;
  run.timeoutSeconds = 30;
  const t::ToolResult readMe = t::runProgram({"unzip", "-p", windowsZip(), "*/README.txt"}, run);
  ASSERT_EQ(readMe.exitStatus, 0) << readMe.err;
  // Each text as the console shows it, once where the Japanese part explains it and
  // once where the English part does.
  for (const t::japanese::StoredTextCase& text : t::japanese::storedTexts()) {
    SCOPED_TRACE(text.name);
    std::string shown(text.expected);
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    const std::size_t first = readMe.out.find(shown);
    ASSERT_NE(first, std::string::npos);
    if (text.stored != messages::kPausePrompt) {  // the interpreter's, not the tool's
      EXPECT_NE(readMe.out.find(shown, first + shown.size()), std::string::npos) << "named only once";
    }
  }
  for (const char* place : {"\"out\"", "「out」"})
    EXPECT_NE(readMe.out.find(place), std::string::npos) << place;
}

}  // namespace
}  // namespace maskpair
