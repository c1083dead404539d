#pragma once
// Where a picture's bitmap goes: the folder "out" beside it, under its name with "bmp".

#include <string>
#include <string_view>

namespace maskpair {

// The folder, in the source's own folder, that every bitmap goes into.
inline constexpr char kOutFolder[] = "out";

// The name of the bitmap made from the file `sourceName`: its last three bytes
// replaced by "bmp", whatever they are ("a.png" -> "a.bmp", "Photo.PNG" ->
// "Photo.bmp"). A name shorter than three bytes is replaced whole.
std::string makeOutputName(std::string_view sourceName);

}  // namespace maskpair
