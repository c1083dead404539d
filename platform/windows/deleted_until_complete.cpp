#include "platform/windows/deleted_until_complete.h"

namespace maskpair {
namespace {

bool setDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

bool markDeletedUntilComplete(HANDLE file) noexcept {
  return setDeletion(file, true);
}

bool markComplete(HANDLE file, bool marked) noexcept {
  if (marked && !setDeletion(file, false)) return false;
  // The temporary was made hidden; the output it becomes is not. Zero times stay as they are.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace maskpair
