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

bool markComplete(HANDLE file, bool marked, DWORD attributes) noexcept {
  if (marked && !setDeletion(file, false)) return false;
  // The temporary was made hidden; the output it becomes has the attributes it is
  // given. Zero times stay as they are.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes;
  return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace maskpair
