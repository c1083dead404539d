/*
 * Works by length alone and looks for no dot: "photo.jpeg" becomes "photo.jbmp".
 */
#include "convert/output_name.h"

namespace maskpair {

std::string makeOutputName(std::string_view sourceName) {
  constexpr std::string_view kExtension = "bmp";
  // Without the size test, the unsigned subtraction would wrap for short names.
  const std::size_t kept = sourceName.size() >= kExtension.size() ? sourceName.size() - kExtension.size() : 0;
  std::string name(sourceName.substr(0, kept));
  name += kExtension;
  return name;
}

}  // namespace maskpair
