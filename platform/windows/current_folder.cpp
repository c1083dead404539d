#include "platform/current_folder.h"

#include <direct.h>

namespace maskpair {

bool enterFolder(const std::string& path) {
  return ::_chdir(path.c_str()) == 0;
}

}  // namespace maskpair
