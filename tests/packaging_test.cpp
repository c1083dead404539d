// Installation and the Debian package, from the build folder these tests were
// built in: what lands under the prefix, what the package declares, and that the
// installed binary converts the installed samples like the built one.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/batch_expectations.h"
#include "tests/support/files.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

using testing::Bytes;
using testing::fileExists;
using testing::listFolder;
using testing::readBytes;
using testing::runProgram;
using testing::TempDir;
using testing::ToolResult;
using testing::ToolRun;

// Takes what comes before the last slash of the tool's path: "/b/maskpair" gives "/b". The install
// script and CPackConfig.cmake are looked for there, so this holds as long as the tool is built at
// the top of the build folder.
std::string buildDir() {
  const std::string tool = testing::toolPath();
  return tool.substr(0, tool.rfind('/'));
}

// For the install and packaging programs. The converter itself goes through runProgram directly,
// since it needs console input.
ToolResult run(const std::vector<std::string>& argv) {
  ToolRun plain;
  plain.unset = {"DESTDIR"};  // would move every installed file elsewhere
  plain.timeoutSeconds = 120;
  return runProgram(argv, plain);
}

std::string text(const std::string& path) {
  const Bytes bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Keeps the order of listFolder. A name must be longer than the suffix, so a bare ".png" is left
// out, and the match is by exact case: "a.png" counts, "B.PNG" does not.
std::vector<std::string> pngNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : listFolder(folder)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
  }
  return names;
}

struct BatchRun {
  ToolResult result;
  // The folder as typed on the console; the expected console text is built from this same path.
  std::string folder;
  std::vector<std::string> bmps;  // names in out/
};

// Runs `binary` on a fresh copy of the PNGs of `samples`, choosing the folder on the console.
BatchRun convertCopyOf(const std::string& binary, const std::string& samples, const TempDir& work) {
  BatchRun batch;
  batch.folder = work.path();
  // The samples are copied so that out/ comes into being in the work folder and the installed tree
  // stays as it was.
  for (const std::string& name : pngNamesIn(samples)) {
    testing::writeBytes(work.file(name), readBytes(samples + "/" + name));
  }
  // The binary gets no argument, so the folder reaches it through standard input; the newline
  // stands for the Enter key.
  ToolRun console;
  console.input = work.path() + "\n";
  batch.result = runProgram({binary}, console);
  // Lists whatever out/ holds, not just .bmp names, so a file left over there would also upset the
  // comparisons made later.
  batch.bmps = listFolder(work.file("out"));
  return batch;
}

// The one .deb in `folder`, or "".
std::string debIn(const std::string& folder) {
  std::string package;
  // The search does not stop at a match: if there were several packages, the last one listed would
  // be given.
  for (const std::string& name : listFolder(folder)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) package = folder + "/" + name;
  }
  return package;
}

// Shared steps of the install and package tests. The helpers return void because ASSERT_ macros
// can be used only in such functions; that is why makePackage gives its path through a parameter.
// A fatal failure ends just the helper, so callers of makePackage wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
class Packaging : public ::testing::Test {
 protected:
  // The Debian package that the test run made once (MASKPAIR_TEST_PACKAGE names its
  // folder), or else one made into `output`; its path.
  static void makePackage(const TempDir& output, std::string& package) {
    const char* made = std::getenv("MASKPAIR_TEST_PACKAGE");
    // A variable that is set but empty counts as not set, and the package is then made here.
    if (made != nullptr && *made != '\0') {
      package = debIn(made);
      // A named folder without a package fails the test; it does not fall back to running cpack.
      ASSERT_FALSE(package.empty()) << "no .deb in " << made;
      return;
    }
    // -B sends cpack's work and its package to `output`, so the build folder gains no .deb from
    // this test.
    const ToolResult pack =
        run({"cpack", "-G", "DEB", "--config", buildDir() + "/CPackConfig.cmake", "-B", output.path()});
    ASSERT_EQ(pack.exitStatus, 0) << pack.out << pack.err;
    package = debIn(output.path());
    ASSERT_FALSE(package.empty()) << "cpack made no .deb";
  }

  // The installed binary must do on the installed samples what the built one does.
  void expectSameResultAsBuiltBinary(const std::string& installedBinary, const std::string& samples) {
    // Without this, an empty samples folder would leave both runs with nothing to compare, and the
    // equal counts below would hold at zero.
    ASSERT_FALSE(pngNamesIn(samples).empty()) << "no samples in " << samples;
    // One folder for each binary, so that neither finds the other's out/.
    TempDir installedWork, builtWork;
    const BatchRun installed = convertCopyOf(installedBinary, samples, installedWork);
    const BatchRun built = convertCopyOf(testing::toolPath(), samples, builtWork);
    EXPECT_EQ(installed.result.exitStatus, 0);
    EXPECT_EQ(installed.result.out, testing::expectedRunOutputUtf8(installed.folder));
    EXPECT_EQ(installed.result.err, "");
    EXPECT_EQ(installed.bmps.size(), pngNamesIn(samples).size());
    // Fatal, because the loop below reads both folders by the installed run's names.
    ASSERT_EQ(installed.bmps, built.bmps);
    for (const std::string& bmp : installed.bmps) {
      SCOPED_TRACE(bmp);
      // Compared inside EXPECT_TRUE so that a mismatch reports the name and not the picture's
      // bytes.
      EXPECT_TRUE(readBytes(installedWork.file("out/" + bmp)) == readBytes(builtWork.file("out/" + bmp)));
    }
  }
};

TEST_F(Packaging, InstallPutsBinaryManPageAndMenuEntryUnderThePrefix) {
  for (const char* program : {"cmake", "gzip", "desktop-file-validate"}) MASKPAIR_REQUIRE_PROGRAM(program);
  TempDir prefix;
  const ToolResult install = run({"cmake", "--install", buildDir(), "--prefix", prefix.path()});
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;

  const std::string binary = prefix.file("bin/maskpair");
  EXPECT_EQ(::access(binary.c_str(), X_OK), 0);

  const std::string manPage = prefix.file("share/man/man1/maskpair.1.gz");
  const ToolResult page = run({"gzip", "-dc", manPage});
  EXPECT_EQ(page.exitStatus, 0);
  // rfind with position 0 can match only at the very start, so this tests a prefix without
  // searching the whole page.
  EXPECT_EQ(page.out.rfind(".TH MASKPAIR 1", 0), 0u);
  // The Japanese texts are quoted as the user sees them, next to their English.
  for (std::string_view sjis : {messages::kBrowserTitle, messages::kFinished, messages::kPathError}) {
    // The messages are held in Shift_JIS and the page in UTF-8, so they are converted before the
    // search. The line end that a message may carry is dropped, as the page need not break the
    // line there.
    std::string quoted = testing::utf8FromSjis(sjis);
    if (quoted.back() == '\n') quoted.pop_back();
    EXPECT_NE(page.out.find(quoted), std::string::npos) << quoted;
  }

  const std::string entry = prefix.file("share/applications/maskpair.desktop");
  const std::string entryText = text(entry);
  // The newline closing each text pins the end of the value: "Exec=maskpair %F --jobs" would not
  // match.
  for (const char* line : {"Type=Application\n", "Exec=maskpair %F\n", "Terminal=true\n"}) {
    EXPECT_NE(entryText.find(line), std::string::npos) << line;
  }
  const ToolResult valid = run({"desktop-file-validate", entry});
  EXPECT_EQ(valid.exitStatus, 0) << valid.out << valid.err;
  EXPECT_TRUE(fileExists(prefix.file("share/bash-completion/completions/maskpair")));

  expectSameResultAsBuiltBinary(binary, prefix.file("share/doc/maskpair/samples"));
}

// The completion offers folders and .png files (any letter case), escaped as names,
// and the options where an option is begun; after "--" a dash begins a path.
TEST(BashCompletion, OffersFoldersPngFilesAndOptions) {
  MASKPAIR_REQUIRE_PROGRAM("bash");
  TempDir work;
  for (const char* folder : {"sprites", "-dash"}) ASSERT_EQ(::mkdir(work.file(folder).c_str(), 0755), 0);
  // "B.PNG" tries the letter case and "with blank.png" a name of two words; "notes.txt" and
  // "a.png.bak" must stay out of every offer.
  for (const char* file : {"a.png", "B.PNG", "with blank.png", "notes.txt", "a.png.bak"}) {
    testing::writeText(work.file(file), "");
  }
  struct Case {
    std::vector<std::string> words;  // the last is the word being completed
    std::vector<std::string> offered;
  };
  // The folder "-dash" shows where a dash changes meaning: an empty word offers it, "-" offers the
  // options without it, and "-d" after "--" offers it alone.
  const std::vector<Case> cases = {
      {{""}, {"-dash", "sprites", "B.PNG", "a.png", "with blank.png"}},
      {{"s"}, {"sprites"}},
      {{"--v"}, {"--version"}},
      {{"-"},
       {"--help", "--version", "--jobs", "--recursive", "--update", "--prune", "--dry-run", "--watch", "-h",
        "-V", "-j", "-r", "-u", "-n", "-w", "--"}},
      {{"--r"}, {"--recursive"}},
      {{"--", "-d"}, {"-dash"}},
  };
  for (const Case& c : cases) {
    std::string words = "maskpair";
    // The quotes keep an empty word as an element of its own and a blank inside its word. A word
    // with a single quote in it would break the script.
    for (const std::string& word : c.words) words += " '" + word + "'";
    // Sets the variables bash itself fills before a completion and calls the function directly.
    // Element 0 is the command, so the index of the last word equals the number of words: {"--",
    // "-d"} makes COMP_WORDS=(maskpair '--' '-d') and COMP_CWORD=2. Each offer is printed on a
    // line of its own.
    const std::string script = "source '" + testing::repositoryRoot() +
                               "/packaging/maskpair.bash-completion'\n" + "COMP_WORDS=(" + words +
                               "); COMP_CWORD=" + std::to_string(c.words.size()) +
                               "\n_maskpair\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    ToolRun in;
    in.workingDir = work.path();
    const ToolResult offered = runProgram({"bash", "-c", "LC_ALL=C; " + script}, in);
    SCOPED_TRACE(words);
    EXPECT_EQ(offered.exitStatus, 0) << offered.err;
    std::vector<std::string> got = testing::linesOf(offered.out);
    // The order of the offers is left open, but a name offered twice still fails, since the sorted
    // lists must be equal in length.
    std::vector<std::string> sortedGot = got, sortedWanted = c.offered;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedWanted.begin(), sortedWanted.end());
    EXPECT_EQ(sortedGot, sortedWanted);
  }
}

TEST_F(Packaging, DebianPackageDeclaresItsDependenciesAndItsBinaryRuns) {
  for (const char* program : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) MASKPAIR_REQUIRE_PROGRAM(program);
  TempDir output;
  std::string package;
  ASSERT_NO_FATAL_FAILURE(makePackage(output, package));

  const ToolResult fields = run({"dpkg-deb", "-f", package, "Package", "Depends", "Recommends"});
  ASSERT_EQ(fields.exitStatus, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: maskpair\n"), std::string::npos) << fields.out;
  // Found as a part of the field, so a version bound after the name, or a longer name such as
  // libpng16-16t64, also passes.
  EXPECT_NE(fields.out.find("libpng16-16"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Recommends: zenity"), std::string::npos) << fields.out;

  TempDir root;
  // Only unpacks the files: nothing is installed on the system and no maintainer script runs.
  const ToolResult unpack = run({"dpkg-deb", "-x", package, root.path()});
  ASSERT_EQ(unpack.exitStatus, 0) << unpack.err;
  for (const char* path :
       {"usr/bin/maskpair", "usr/share/man/man1/maskpair.1.gz", "usr/share/applications/maskpair.desktop",
        "usr/share/bash-completion/completions/maskpair"}) {
    EXPECT_TRUE(fileExists(root.file(path))) << path;
  }
  expectSameResultAsBuiltBinary(root.file("usr/bin/maskpair"), root.file("usr/share/doc/maskpair/samples"));
}

// The copyright file carries the licence of LICENSE word for word, and the control
// file, the copyright file and the changelog name the same maintainer.
TEST_F(Packaging, DebianPackageCarriesTheLicenceAndOneMaintainer) {
  for (const char* program : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "gzip"})
    MASKPAIR_REQUIRE_PROGRAM(program);
  TempDir output;
  std::string package;
  ASSERT_NO_FATAL_FAILURE(makePackage(output, package));
  TempDir root;
  ASSERT_EQ(run({"dpkg-deb", "-x", package, root.path()}).exitStatus, 0);

  const std::string copyright = text(root.file("usr/share/doc/maskpair/copyright"));
  EXPECT_EQ(
      copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
  EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos) << copyright;
  // Every line of the licence, in order, each indented by one space in its stanza.
  const std::string licence = text(testing::repositoryRoot() + "/LICENSE");
  ASSERT_FALSE(licence.empty());
  std::size_t at = copyright.find("\nLicense: Expat\n");
  std::size_t lineStart = licence.find("Permission is hereby granted");
  ASSERT_NE(lineStart, std::string::npos);
  while (lineStart < licence.size() && at != std::string::npos) {
    const std::size_t lineEnd = licence.find('\n', lineStart);
    const std::string line = licence.substr(lineStart, lineEnd - lineStart);
    // Each search starts where the last match began, which keeps the order; the newline ending one
    // line also opens the next. A blank line is written as " ." in this format, so "A", "", "B"
    // are sought as " A", " .", " B". A line not found sets `at` to npos and ends the loop.
    at = copyright.find("\n " + (line.empty() ? std::string(".") : line) + "\n", at);
    EXPECT_NE(at, std::string::npos) << "licence line missing or out of order: " << line;
    // After a final newline this reaches the size of the text, so no extra empty line is sought. A
    // last line without a newline ends the loop too.
    lineStart = lineEnd == std::string::npos ? licence.size() : lineEnd + 1;
  }

  const ToolResult fields = run({"dpkg-deb", "--showformat=${Maintainer}\n${Version}\n", "-W", package});
  ASSERT_EQ(fields.exitStatus, 0) << fields.err;
  const std::vector<std::string> values = testing::linesOf(fields.out);
  // Fatal, because the two values are taken by index below.
  ASSERT_EQ(values.size(), 2u) << fields.out;
  const std::string& maintainer = values[0];
  const std::string& version = values[1];
  EXPECT_EQ(maintainer.find("localhost"), std::string::npos) << maintainer;
  // The newlines on both sides make this a match of the whole line, so the contact must equal the
  // maintainer exactly.
  EXPECT_NE(copyright.find("\nUpstream-Contact: " + maintainer + "\n"), std::string::npos) << copyright;
  const ToolResult changelog = run({"gzip", "-dc", root.file("usr/share/doc/maskpair/changelog.gz")});
  ASSERT_EQ(changelog.exitStatus, 0) << changelog.err;
  // A changelog has its newest entry first, so its opening line must carry the version of the
  // package.
  EXPECT_EQ(changelog.out.rfind("maskpair (" + version + ") ", 0), 0u) << changelog.out;
  // An entry closes with " -- ", the maintainer, two blanks and the date; the two blanks mark
  // where the maintainer ends.
  EXPECT_NE(changelog.out.find("\n -- " + maintainer + "  "), std::string::npos) << changelog.out;
}

// What Debian's own checker says of the package: no error and no warning.
TEST_F(Packaging, LintianFindsNoErrorOrWarningInTheDebianPackage) {
  for (const char* program : {"cpack", "dpkg-shlibdeps", "lintian"}) MASKPAIR_REQUIRE_PROGRAM(program);
  TempDir output;
  std::string package;
  ASSERT_NO_FATAL_FAILURE(makePackage(output, package));
  // --fail-on sets which findings change the exit status. --display-info adds lines beginning with
  // "I: ", which show up in the failure text but do not fail the test.
  const ToolResult check = run({"lintian", "--fail-on", "error,warning", "--display-info", package});
  EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
  // Reports each error or warning as a failure of its own, with the line that names it.
  for (const std::string& line : testing::linesOf(check.out)) {
    EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
  }
}

}  // namespace
}  // namespace maskpair
