// The local display stream's JSON commands and application notices from the server's clients:
// a text that parses gives exactly one kind of command, "cmd" decides it when present, and a
// notice needs both names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "local_display_stream.h"
#include "media_json.h"

namespace {
void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    LocalDisplayCommand command;
    const int result = LocalDisplayParseCommand(text, command);
    MediaJson json;
    const bool parsed = GetJsonValue(text, json) == 0;
    Check((result == 0) == parsed);
    if (result != 0) {
        return 0;
    }
    if (json.IsMember("cmd")) {
        const std::string cmd = json["cmd"].AsString();
        Check(command.cmd == cmd);
        Check((command.kind == LocalDisplayCommand::SNAPSHOT) == (cmd == "snapshot"));
        Check((command.kind == LocalDisplayCommand::CAMERA_PREVIEW) == (cmd == "cameraPreview"));
        Check(command.kind != LocalDisplayCommand::NOTICE && command.kind != LocalDisplayCommand::NONE);
        if (command.kind == LocalDisplayCommand::SNAPSHOT) {
            Check(json.IsMember("format") || command.format == 1);
            Check(json.IsMember("snapshotQueueId") || command.queueId == 0);
        }
    } else {
        const bool notice = json.IsMember("packageName") && json.IsMember("className");
        Check(command.kind == (notice ? LocalDisplayCommand::NOTICE : LocalDisplayCommand::NONE));
    }
    return 0;
}
