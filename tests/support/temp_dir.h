#pragma once
// A fresh folder under the system's temporary folder, removed with all it holds.

#include <gtest/gtest.h>

#include <string>

namespace maskpair::testing {

class TempDir {
 public:
  TempDir();
  // A fresh folder under `base` instead.
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes `path` and everything below it, making read-only folders writable first.
void removeTree(const std::string& path);

// A test that runs inside a fresh temporary folder and goes back where it was after.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& dir() const { return temp_.path(); }

 private:
  TempDir temp_;
  std::string previous_;
};

// The current folder's absolute path.
std::string currentFolder();

}  // namespace maskpair::testing
