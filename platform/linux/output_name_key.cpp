#include "platform/output_name_key.h"

namespace maskpair {

// Linux file systems compare names byte for byte. One that folds letter case (FAT,
// say) under a linked "out" is not asked: the rule is that of the usual ones.
std::string outputNameKey(const std::string& name) {
  return name;
}

}  // namespace maskpair
