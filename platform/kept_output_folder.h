#pragma once
// The output folder of a batch, opened once for all of its files.

#include <memory>
#include <mutex>

#include "platform/output_folder.h"

namespace maskpair {

// The folder `name` of the current folder, opened (made first where missing) for the
// first file written there and kept for the files after it. One found gone (an
// "rm -r out" during the batch) is forgotten, and the next file opens or makes the
// folder anew. The batch's threads share it.
class KeptOutputFolder {
 public:
  explicit KeptOutputFolder(const char* name) : name_(name) {}

  // The folder kept, or else opened now; with MissingFolder::Refuse none is made,
  // and a folder that could not be had is not kept.
  std::shared_ptr<const OutputFolder> folder(MissingFolder missing = MissingFolder::Create);

  // `gone`, which folder() gave, was found removed: it is kept no longer.
  void forget(const OutputFolder* gone);
  // The folder kept, whichever it is, was found removed when a file written there was
  // to take its name (some file systems make files in a removed folder all the same):
  // it is kept no longer.
  void forget();

 private:
  const char* const name_;
  std::mutex mutex_;  // guards kept_
  std::shared_ptr<const OutputFolder> kept_;
};

}  // namespace maskpair
