/*
 * Changes the current folder for the whole process.
 */
#include "platform/current_folder.h"

#include <unistd.h>

namespace maskpair {

bool enterFolder(const std::string& path) {
  // On failure the old folder stays current.
  return ::chdir(path.c_str()) == 0;
}

}  // namespace maskpair
