// A single run's request text: its "name" and "cmd" members, and the stop text made from the
// name it gives.
#include <cstdint>
#include <string>
#include <vector>

#include "inspect_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> block(data, data + size);
    char name[INSPECT_NAME_LEN];
    char cmd[INSPECT_DETAIL_LEN];
    (void)inspect::ParseRequest(block.data(), block.size(), name, cmd);
    const std::string stop = inspect::StopText(name);
    char again[INSPECT_NAME_LEN];
    (void)inspect::ParseRequest(stop.data(), stop.size(), again, cmd);
    // The stop text is one object whose name reads back as the name it was made from.
    if (std::string(again) != name || std::string(cmd) != "stop") {
        __builtin_trap();
    }
    return 0;
}
