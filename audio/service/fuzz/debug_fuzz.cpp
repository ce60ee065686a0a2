// The debug commands fed with arbitrary command lines: the first byte picks the command, the
// rest is split at spaces into its words. There is no bus, no configuration client and no
// engine library: every post, read and forward fails at once, and every answer is checked and
// sent into the linked debug-shell client.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio_service_internal.h"
#include "vyra_audio_debug.h"
#include "vyra_om_ssh_client.h"

namespace {

AudioDbgHandler TraceHandler(AudioDbgCommandsFunc commands)
{
    const VyraOmSshCmdEntry *table = nullptr;
    uint32_t count = 0;
    if (commands(&table, &count) == 0) {
        for (uint32_t i = 0; i < count; ++i) {
            if (strcmp(table[i].cmdName, "SetTrace") == 0) {
                return table[i].handler;
            }
        }
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool once = [] {
        AudEngineBridgeSetLibrary("/nonexistent/libvyra_no_engine.so");
        return true;
    }();
    (void)once;
    if (size < 1 || size > 4096) {
        return 0;
    }
    const AudioDbgHandler handlers[] = {
        AudSerDbgGetLayerInfo,      AudSerDbgGetStreamtaskInfo, AudSerDbgSetOutputVol,
        AudSerDbgDisplayMemMonitor, AudSerDbgTraceMsgRec,       AudSerDbgSetEncStreamGain,
        AudSerDbgSetoutPutMode,     AudSerSetLineInSend,        AudSerDbgGetoutPutMode,
        AudioDbgSetHdmiForceOut,    TraceHandler(AudioDebugMasterGetCommands),
        TraceHandler(AudioDebugSlaveGetCommands),
    };
    const AudioDbgHandler h = handlers[data[0] % (sizeof(handlers) / sizeof(handlers[0]))];
    if (h == nullptr) {
        __builtin_trap();
    }
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else if (c != '\0') {
            word.push_back(c);
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    if (words.size() > 8u) {
        words.resize(8u);
    }
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    (void)h(static_cast<uint32_t>(words.size()), argv.data(), 1u, 2u);
    return 0;
}
