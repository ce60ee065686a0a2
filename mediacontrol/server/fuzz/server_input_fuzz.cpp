// What reaches the server from outside: the plug-in library document, request headers with
// their text payloads, and event payloads summarised for the history. Whatever the bytes, the
// names taken are plain or refused, and nothing reads outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media_server_internal.h"
#include "media_server_test_hooks.h"
#include "server_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t mode = 0;
    if (!ServerFuzzInput(data, size, mode)) {
        return 0;
    }
    const char *text = reinterpret_cast<const char *>(data + 1);
    const size_t len = size - 1;
    switch (mode % 3) {
    case 0: {
        std::vector<std::string> names;
        (void)ParseLibraryXmlText(text, len, names);
        for (const std::string &name : names) {
            if (MediaIsValidLibraryName(name) && name.find_first_of("/.\\ ") != std::string::npos) {
                std::abort();
            }
        }
        break;
    }
    case 1: {
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        std::memcpy(&msg, text, len < sizeof(msg) ? len : sizeof(msg));
        msg.data = nullptr;
        (void)MediaSrvCheckMsgData(&msg, msg.msgId);
        // The sender name as a client connection takes it: whatever its bytes, only a name that
        // fits its field is handed to the bus.
        char sender[OS_MSG_NAME_LEN + 1] = {};
        std::memcpy(sender, msg.sendProcName, OS_MSG_NAME_LEN);
        (void)MediaMsgSubscribeEvent(sender, 0, kMsgProcExit);
        std::vector<char> payload(text, text + len);
        (void)MediaCheckValidString(payload.data(), static_cast<uint32_t>(payload.size()));
        break;
    }
    default: {
        int32_t event = static_cast<int32_t>(mode / 3) % 46;
        std::vector<char> payload(text, text + len);
        MediaSrvRecordEventForTest(static_cast<VyraMediaEvent>(event), payload.data(),
                                   static_cast<uint32_t>(payload.size()));
        (void)MediaSrvPrintNotifyEvent(200);
        (void)MediaSrvPrintAllEventDetail();
        break;
    }
    }
    return 0;
}
