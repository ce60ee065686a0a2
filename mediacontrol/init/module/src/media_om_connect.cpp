// Connections of the media-control service to the O&M services.
#include <cstring>
#include <string>

#include "media_capability.h"
#include "media_config.h"
#include "media_http.h"
#include "media_init_module.h"
#include "media_init_module_internal.h"
#include "media_logger.h"
#include "media_system_event.h"
#include "vyra_om_log_client.h"

namespace {
const char *const kFile = "InitModule";
const char kLogName[] = "MediaControl.log";

// Written by a successful log creation, read by every log line.
std::atomic<uint16_t> g_logModuleId{0};

// Saves the line as a command log first, then records it under the module id current at that
// moment. The text is passed as an argument of "%s", so a percent sign inside it is not taken for
// a format.
void ModuleLogHook(MediaLogger::Level level, const char *function, const char *file, int line, const char *text)
{
    MediaLogger::SaveCommandLog(level, function, file, line, text);
    VyraOmLogModuleLogRecord(static_cast<uint8_t>(level), g_logModuleId.load(), file,
                             static_cast<uint8_t>(std::strlen(file)), static_cast<uint32_t>(line), "%s", text);
}

// Unlike ModuleLogHook, this leaves out the function name and does not save a command log.
void SysLogHook(MediaLogger::Level level, const char * /*function*/, const char *file, int line, const char *text)
{
    std::string copy(text);
    VyraOmLogGeneralLogRecord(static_cast<uint8_t>(level), 0, file, static_cast<uint8_t>(std::strlen(file)),
                              static_cast<uint32_t>(line), "%s", copy.c_str());
}
} // namespace

// Stops the build when a change to the structure alters its size.
static_assert(sizeof(CreateLogConfig) == 44, "the log file description is 44 bytes");

// Returns 0 until MediaOmLogServerInit has created the log.
uint16_t MediaLogModuleId()
{
    return g_logModuleId.load();
}

CreateLogConfig MediaLogFileDescription()
{
    CreateLogConfig description;
    // Fields not set below, and the rest of the name after its text, stay zero.
    std::memset(&description, 0, sizeof(description));
    description.maxSize = 512;
    description.fileNum = 6;
    description.fileSize = 3145728;
    // sizeof counts the terminator: 16 characters plus one make 17 bytes, so the copied name is
    // always terminated.
    static_assert(sizeof(kLogName) <= sizeof(description.name), "log name fits");
    std::memcpy(description.name, kLogName, sizeof(kLogName));
    return description;
}

void MediaOmLogServerInit(const char *moduleName)
{
    if (moduleName == nullptr) {
        return;
    }
    uint32_t len = static_cast<uint32_t>(std::strlen(moduleName));
    (void)VyraOmLogClientInit(moduleName, len);
    (void)VyraOmLogSetDebugLogLevel(4);
    if (VyraOmLogClientInit(moduleName, len) != 0) {
        return;
    }
    CreateLogConfig description = MediaLogFileDescription();
    // The log client leaves the id as it is when the log service does not answer, so the id of
    // an earlier creation stays in use until a later one succeeds.
    uint16_t id = g_logModuleId.load();
    if (VyraOmLogCreateLog(&description, &id) != 0) {
        return;
    }
    // The id is stored before the hooks are installed, so the first line that goes through
    // ModuleLogHook already carries it. The early returns above leave the hooks as they were.
    g_logModuleId.store(id);
    MediaLogger::LogInit(ModuleLogHook);
    MediaLogger::SysLogInit(SysLogHook);
}

// Passes on the current log id, so it has to run after MediaOmLogServerInit for the configuration
// client to get the created id and not 0.
void MediaOmConfigServerInit()
{
    int ret = MediaConfigInit("RedarOdeDivOra", "Mediactrl", g_logModuleId.load());
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "MediaOmConfigServerInit", kFile, __LINE__,
                              "Media config init failed:%#x.", static_cast<unsigned>(ret));
        return;
    }
    MediaLogger::LogPrint(MediaLogger::INFO, "MediaOmConfigServerInit", kFile, __LINE__, "Media config init succeed!");
}

void MediaOmDevmServerInit()
{
    int ret = MediaSystemEventInit("RedarOdeDivOra", 0, g_logModuleId.load());
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "MediaOmDevmServerInit", kFile, __LINE__,
                              "Media system event init failed:%#x.", static_cast<unsigned>(ret));
    }
    // HTTP is set up whether or not the system events came up. The success line below waits until
    // this is done.
    MediaHttpInit(g_logModuleId.load());
    if (ret == 0) {
        MediaLogger::LogPrint(MediaLogger::INFO, "MediaOmDevmServerInit", kFile, __LINE__,
                              "Media system event init succeed.");
    }
}

// Needs the log id too, so the log has to be created first.
void MediaLoadCapability()
{
    MediaCapabilityInit(g_logModuleId.load());
}
