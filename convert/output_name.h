#pragma once

#include <string>
#include <string_view>

namespace maskpair {

// The name of the bitmap made from the file `sourceName`: its last three bytes
// replaced by "bmp", whatever they are ("a.png" -> "a.bmp", "Photo.PNG" ->
// "Photo.bmp"). A name shorter than three bytes is replaced whole.
std::string makeOutputName(std::string_view sourceName);

}  // namespace maskpair
