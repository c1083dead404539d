// A folder given with -r: the built binary over a real tree, with every kind of
// folder a game's assets hold: folders of folders, an "out" of an earlier run, a
// hidden folder, a link to a folder, a folder that cannot be entered.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected_bmp.h"
#include "tests/support/files.h"
#include "tests/support/held_file.h"
#include "tests/support/message_texts.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/png_builder.h"
#include "tests/support/requirements.h"
#include "tests/support/run_tool.h"
#include "tests/support/small_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_text.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;
namespace ja = maskpair::testing::japanese;

void makeFolder(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

// tree/a.png, tree/ui/b.png, tree/ui/icons/c.png, tree/fx/d.png; besides them
// tree/fx/out/x.png (in an "out"), tree/.git/e.png (hidden), tree/link (a link to ui).
void makeTree(const std::string& root) {
  for (const char* folder : {"tree", "tree/ui", "tree/ui/icons", "tree/fx", "tree/fx/out", "tree/.git"}) {
    makeFolder(root + "/" + folder);
  }
  for (const char* picture : {"tree/a.png", "tree/ui/b.png", "tree/ui/icons/c.png", "tree/fx/d.png",
                              "tree/fx/out/x.png", "tree/.git/e.png"}) {
    t::writeBytes(root + "/" + picture, t::smallPicturePng());
  }
  ASSERT_EQ(::symlink("ui", (root + "/tree/link").c_str()), 0);
}

const std::vector<std::string> kConverted = {"tree/out/a.bmp", "tree/ui/out/b.bmp", "tree/ui/icons/out/c.bmp",
                                             "tree/fx/out/d.bmp"};

// Each folder is announced as a folder path is, the folder before those below it and
// those of a folder by their names; a link is named once, and nothing is converted
// where no folder was entered. A second run over the tree, its "out" folders made,
// does the same.
TEST(RecursiveRun, ConvertsEveryFolderOfTheTreeIntoItsOwnOut) {
  t::TempDir work;
  ASSERT_NO_FATAL_FAILURE(makeTree(work.path()));
  for (const char* round : {"first run", "second run"}) {
    SCOPED_TRACE(round);
    t::ToolRun run;
    run.workingDir = work.path();
    run.arguments = {"-r", "tree"};
    const t::ToolResult result = t::runTool(run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, ja::announcement("tree") + ja::announcement("tree/fx") +
                              ja::announcement("tree/ui") + ja::announcement("tree/ui/icons") +
                              std::string(ja::kFinished));
    EXPECT_EQ(t::linesOf(result.err),
              std::vector<std::string>{t::causeLine("tree/link", messages::cause::kLinkNotFollowed)});
    for (const std::string& bmp : kConverted)
      EXPECT_EQ(t::readBytes(work.file(bmp)), t::smallPictureBmp()) << bmp;
    EXPECT_EQ(t::listFolder(work.file("tree/fx/out")), (std::vector<std::string>{"d.bmp", "x.png"}));
    EXPECT_FALSE(t::fileExists(work.file("tree/.git/out")));
    EXPECT_FALSE(t::fileExists(work.file("tree/ui/out/link")));
  }
}

// Without -r only the folder itself is converted, as always.
TEST(RecursiveRun, IsOnlyWhatTheOptionAsksFor) {
  t::TempDir work;
  ASSERT_NO_FATAL_FAILURE(makeTree(work.path()));
  t::ToolRun run;
  run.workingDir = work.path();
  run.arguments = {"tree"};
  const t::ToolResult result = t::runTool(run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(t::listFolder(work.file("tree/out")), std::vector<std::string>{"a.bmp"});
  EXPECT_FALSE(t::fileExists(work.file("tree/ui/out")));
}

// A folder of the tree that cannot be entered is named with its cause, the status
// tells it, and the folders after it are still converted.
TEST(RecursiveRun, AFolderThatCannotBeEnteredIsNamedAndTheRestConverts) {
  MASKPAIR_REQUIRE(::geteuid() == 0, "needs root to run the tool as nobody");
  t::TempDir work;
  ASSERT_NO_FATAL_FAILURE(makeTree(work.path()));
  makeFolder(work.file("tree/locked"));
  t::writeBytes(work.file("tree/locked/z.png"), t::smallPicturePng());
  ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
  ASSERT_EQ(t::runProgram({"chown", "-R", std::to_string(t::nobodyUid()), work.file("tree")}, {}).exitStatus,
            0);
  ASSERT_EQ(::chown(work.file("tree/locked").c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(work.file("tree/locked").c_str(), 0700), 0);
  const std::string binary = work.file("maskpair");  // where nobody can run it from
  t::writeBytes(binary, t::readBytes(t::toolPath()));
  ASSERT_EQ(::chmod(binary.c_str(), 0755), 0);
  t::ToolRun run;
  run.workingDir = work.path();
  run.prefix = t::asNobody();
  const t::ToolResult result = t::runProgram({binary, "-r", "tree"}, run);
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(result.out, ja::announcement("tree") + ja::announcement("tree/fx") +
                            ja::announcement("tree/locked") + ja::announcement("tree/ui") +
                            ja::announcement("tree/ui/icons") + std::string(ja::kFinished));
  EXPECT_EQ(t::linesOf(result.err),
            (std::vector<std::string>{t::causeLine("tree/link", messages::cause::kLinkNotFollowed),
                                      t::causeLine("tree/locked", messages::cause::kCannotEnterFolder)}));
  for (const std::string& bmp : kConverted)
    EXPECT_EQ(t::readBytes(work.file(bmp)), t::smallPictureBmp()) << bmp;
}

// A folder of the tree renamed while the run converts an earlier one is named with
// its cause when its turn comes, and the status tells it; the others convert.
TEST(RecursiveRun, AFolderRenamedMeanwhileIsNamedWithItsCause) {
  t::TempDir work;
  ASSERT_NO_FATAL_FAILURE(makeTree(work.path()));
  t::HeldFile held(work.file("tree/a.png"));
  MASKPAIR_REQUIRE(held.held(), "this file system takes no lease");
  std::thread holder([&] {
    if (!t::pollUntil([&held] { return held.asked(); })) return;
    ::rename(work.file("tree/ui").c_str(), work.file("tree/ui-moved").c_str());
    held.release();
  });
  t::ToolRun run;
  run.workingDir = work.path();
  run.arguments = {"-r", "tree"};
  const t::ToolResult result = t::runTool(run);
  holder.join();
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(t::linesOf(result.err),
            (std::vector<std::string>{t::causeLine("tree/link", messages::cause::kLinkNotFollowed),
                                      t::causeLine("tree/ui", messages::cause::kCannotEnterFolder),
                                      t::causeLine("tree/ui/icons", messages::cause::kCannotEnterFolder)}));
  EXPECT_EQ(t::readBytes(work.file("tree/out/a.bmp")), t::smallPictureBmp());
  EXPECT_EQ(t::readBytes(work.file("tree/fx/out/d.bmp")), t::smallPictureBmp());
  EXPECT_FALSE(t::fileExists(work.file("tree/ui-moved/out")));
}

}  // namespace
}  // namespace maskpair
