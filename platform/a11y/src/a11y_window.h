// The X server's facts about an application window, for finding it in the accessibility tree.
#pragma once

#include <cstdint>
#include <string>

namespace vyra_a11y {

// The window's process (0 when it names none) and title. VYRA_A11Y_ERR_NOT_FOUND when the window
// does not exist, VYRA_A11Y_ERR_DISPLAY without an X server.
int WindowFacts(uint64_t window, uint32_t *pid, std::string *title);

}  // namespace vyra_a11y
