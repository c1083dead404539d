#pragma once
// The real platform of the system the tool was built for.

#include <memory>

#include "platform/platform.h"

namespace maskpair {

// The process's own console, folder browser and pause. Call setUpProcess first.
std::unique_ptr<Platform> makeSystemPlatform();

}  // namespace maskpair
