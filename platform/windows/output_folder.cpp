#include "platform/output_folder.h"

#include <direct.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/windows/file_output.h"
#include "platform/windows/output_namer.h"

namespace maskpair {

struct OutputFolder::Place {
  std::string prefix;  // put before a file's name: empty for the current folder, else "name\"
};

OutputFolder::OutputFolder(const char* name, MissingFolder missing) : place_(std::make_unique<Place>()) {
  if (missing == MissingFolder::Refuse && ::GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
    outcome_ = OutputFolderOutcome::CannotCreate;
    return;
  }
  if (::_mkdir(name) != 0 && errno != EEXIST) {
    outcome_ = OutputFolderOutcome::CannotCreate;
    return;
  }
  // The name may as well belong to a file.
  const DWORD attributes = ::GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    outcome_ = OutputFolderOutcome::CannotEnter;
    return;
  }
  place_->prefix = std::string(name) + '\\';
}

OutputFolder::~OutputFolder() = default;

OutputTicket OutputFolder::writeFile(const char* name, std::initializer_list<ByteSpan> parts,
                                     OutputsInFlight& inFlight) const {
  // A folder that could not be had must never turn into the current one.
  if (outcome_ != OutputFolderOutcome::Ready) return inFlight.namer().settled(FileWriteOutcome::CannotCreate);
  return inFlight.namer().settled(writeFileReplacing(place_->prefix.c_str(), name, parts));
}

bool OutputFolder::startStream(const char* name, OutputStream& stream) const {
  return outcome_ == OutputFolderOutcome::Ready && stream.start(*this, name);
}

}  // namespace maskpair
