#pragma once
// When two output names are one file.

#include <string>

namespace maskpair {

// `name` (an output's bare name) in the form in which the system's file system tells
// names apart: two names with the same key are one file. On Linux that is the name
// itself, byte for byte; on Windows its letters are made capitals by the file
// system's own rules, as NTFS ignores letter case ("Sprite.bmp" is "sprite.BMP").
std::string outputNameKey(const std::string& name);

}  // namespace maskpair
