#pragma once
// What the process needs settled before anything else runs.

namespace maskpair {

// Takes the user's locale and the reactions to signals that the batch relies on.
// Called once, first thing in main.
void setUpProcess();

}  // namespace maskpair
