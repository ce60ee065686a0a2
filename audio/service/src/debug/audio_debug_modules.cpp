// The engine's debug modules as the service offers them to the debug shell: six command tables
// whose handlers forward their command to the engine's debug entry, the registration of those
// and of the service's own module, and the chunked text sending every answer goes through.
#include "debug/audio_debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "debug/audio_debug_cmd_lists.h"
#include "vyra_audio_common.h"
#include "vyra_om_log_client.h"

namespace {

// ---- The debug shell's calls ---------------------------------------------------------------

struct SshSlots {
    std::atomic<VyraOmSshInitFunc> init{VyraOmSshInit};
    std::atomic<int (*)(void)> deinit{VyraOmSshDeinit};
    std::atomic<VyraOmSshRegisterCmdFunc> registerCmd{VyraOmSshRegisterCmd};
    std::atomic<VyraOmSshSendFunc> send{VyraOmSshSend};
    std::atomic<void (*)(uint32_t, uint32_t)> traceSwitch{VyraOmSshTraceSwitch};
};
SshSlots g_ssh;

constexpr char kOwner[] = "vyra_audio";
constexpr char kInvalidParam[] = "Invalid param";

// ---- Forwarding -----------------------------------------------------------------------------

int Forward(uint32_t type, AudioDbgHandler self, uint32_t argc, char **argv, uint32_t w1, uint32_t w2);

#define AUD_FWD_DEF(prefix, type, name)                                      \
    int prefix##name(uint32_t argc, char **argv, uint32_t w1, uint32_t w2) \
    {                                                                                   \
        return Forward(type, prefix##name, argc, argv, w1, w2);                         \
    }

}  // namespace

// The forwarders, one per command, named after the command with their module's prefix.
#define AUD_IGNORE_L(name, handler, usage)
#define AUD_HAI_F(name) AUD_FWD_DEF(AudSerhaiDbg, 1u, name)
#define AUD_HAI_U(name, usage) AUD_HAI_F(name)
#define AUD_HAO_F(name) AUD_FWD_DEF(AudhaoDbg, 2u, name)
#define AUD_HAO_U(name, usage) AUD_HAO_F(name)
#define AUD_TEST_F(name) AUD_FWD_DEF(AudmCapDbg, 4u, name)
#define AUD_TEST_U(name, usage) AUD_TEST_F(name)
#define AUD_AUDM_F(name) AUD_FWD_DEF(AudmDbg, 5u, name)
#define AUD_AUDM_U(name, usage) AUD_AUDM_F(name)
#define AUD_AUDIO_F(name) AUD_FWD_DEF(AudDbg, 6u, name)
#define AUD_AUDIO_U(name, usage) AUD_AUDIO_F(name)
#define AUD_MIC_F(name) AUD_FWD_DEF(AudMicDbg, 7u, name)
#define AUD_MIC_U(name, usage) AUD_MIC_F(name)
#define AUD_NO_C(name, usage)

namespace {
AUD_DBG_HAI_CMDS(AUD_HAI_F, AUD_HAI_U, AUD_NO_C, AUD_IGNORE_L)
AUD_DBG_HAO_CMDS(AUD_HAO_F, AUD_HAO_U, AUD_NO_C, AUD_IGNORE_L)
AUD_DBG_TEST_CMDS(AUD_TEST_F, AUD_TEST_U, AUD_NO_C, AUD_IGNORE_L)
AUD_DBG_AUDM_CMDS(AUD_AUDM_F, AUD_AUDM_U, AUD_NO_C, AUD_IGNORE_L)
AUD_DBG_AUDIO_CMDS(AUD_AUDIO_F, AUD_AUDIO_U, AUD_NO_C, AUD_IGNORE_L)
AUD_DBG_MIC_CMDS(AUD_MIC_F, AUD_MIC_U, AUD_NO_C, AUD_IGNORE_L)
}  // namespace

// Handlers with a local step before they forward.
extern "C" int AudmDbgSetTrace(uint32_t argc, char **argv, uint32_t w1, uint32_t w2);
extern "C" int AudDbgSetTrace(uint32_t argc, char **argv, uint32_t w1, uint32_t w2);

// The tables: access level 3, no description, the usage text.
#define AUD_ENTRY(prefix, name, usage) {0u, 0u, #name, "", usage, prefix##name, AUD_DBG_ACCESS_LEVEL},
#define AUD_PLAIN_USAGE(name) "example:\n\r" #name " \r\n"
#define AUD_HAI_E(name) AUD_ENTRY(AudSerhaiDbg, name, AUD_PLAIN_USAGE(name))
#define AUD_HAI_EU(name, usage) AUD_ENTRY(AudSerhaiDbg, name, usage)
#define AUD_HAO_E(name) AUD_ENTRY(AudhaoDbg, name, AUD_PLAIN_USAGE(name))
#define AUD_HAO_EU(name, usage) AUD_ENTRY(AudhaoDbg, name, usage)
#define AUD_TEST_E(name) AUD_ENTRY(AudmCapDbg, name, AUD_PLAIN_USAGE(name))
#define AUD_TEST_EU(name, usage) AUD_ENTRY(AudmCapDbg, name, usage)
#define AUD_AUDM_E(name) AUD_ENTRY(AudmDbg, name, AUD_PLAIN_USAGE(name))
#define AUD_AUDM_EU(name, usage) AUD_ENTRY(AudmDbg, name, usage)
#define AUD_AUDIO_E(name) AUD_ENTRY(AudDbg, name, AUD_PLAIN_USAGE(name))
#define AUD_AUDIO_EU(name, usage) AUD_ENTRY(AudDbg, name, usage)
#define AUD_MIC_E(name) AUD_ENTRY(AudMicDbg, name, AUD_PLAIN_USAGE(name))
#define AUD_MIC_EU(name, usage) AUD_ENTRY(AudMicDbg, name, usage)
#define AUD_LOCAL_E(name, handler, usage) {0u, 0u, #name, "", usage, handler, AUD_DBG_ACCESS_LEVEL},

namespace {

const VyraOmSshCmdEntry kHaiCmds[] = {AUD_DBG_HAI_CMDS(AUD_HAI_E, AUD_HAI_EU, AUD_HAI_EU, AUD_LOCAL_E)};
const VyraOmSshCmdEntry kHaoCmds[] = {AUD_DBG_HAO_CMDS(AUD_HAO_E, AUD_HAO_EU, AUD_HAO_EU, AUD_LOCAL_E)};
const VyraOmSshCmdEntry kTestCmds[] = {AUD_DBG_TEST_CMDS(AUD_TEST_E, AUD_TEST_EU, AUD_TEST_EU, AUD_LOCAL_E)};
const VyraOmSshCmdEntry kAudmCmds[] = {AUD_DBG_AUDM_CMDS(AUD_AUDM_E, AUD_AUDM_EU, AUD_AUDM_EU, AUD_LOCAL_E)};
const VyraOmSshCmdEntry kAudioCmds[] = {AUD_DBG_AUDIO_CMDS(AUD_AUDIO_E, AUD_AUDIO_EU, AUD_AUDIO_EU, AUD_LOCAL_E)};
const VyraOmSshCmdEntry kMicCmds[] = {AUD_DBG_MIC_CMDS(AUD_MIC_E, AUD_MIC_EU, AUD_MIC_EU, AUD_LOCAL_E)};

template <size_t N> constexpr uint32_t Count(const VyraOmSshCmdEntry (&)[N]) { return static_cast<uint32_t>(N); }
static_assert(sizeof(kHaiCmds) / sizeof(kHaiCmds[0]) == 6, "AudHAI commands");
static_assert(sizeof(kHaoCmds) / sizeof(kHaoCmds[0]) == 4, "AudHAO commands");
static_assert(sizeof(kTestCmds) / sizeof(kTestCmds[0]) == 3, "AudioTest commands");
static_assert(sizeof(kAudmCmds) / sizeof(kAudmCmds[0]) == 14, "Audm commands");
static_assert(sizeof(kAudioCmds) / sizeof(kAudioCmds[0]) == 137, "Audio commands");
static_assert(sizeof(kMicCmds) / sizeof(kMicCmds[0]) == 21, "AudMic commands");

int32_t Give(const VyraOmSshCmdEntry *cmds, uint32_t n, const VyraOmSshCmdEntry **table, uint32_t *count)
{
    if (table == nullptr || count == nullptr) {
        return -1;
    }
    *table = cmds;
    *count = n;
    return 0;
}

}  // namespace

#define AUD_MODULE_OPS(Name, text, helpText, cmds, type)                                             \
    extern "C" const char *AudioDebug##Name##GetModuleName(void) { return text; }                   \
    extern "C" const char *AudioDebug##Name##GetHelpInfo(void) { return helpText; }                 \
    extern "C" int32_t AudioDebug##Name##GetCommands(const VyraOmSshCmdEntry **table, uint32_t *count) \
    {                                                                                                \
        return Give(cmds, Count(cmds), table, count);                                                \
    }                                                                                                \
    extern "C" uint32_t AudioDebug##Name##GetType(void) { return type; }

AUD_MODULE_OPS(Input, "AudHAI", "input help", kHaiCmds, 1u)
AUD_MODULE_OPS(Output, "AudHAO", "output help", kHaoCmds, 2u)
AUD_MODULE_OPS(Test, "AudioTest", "test help", kTestCmds, 4u)
AUD_MODULE_OPS(Master, "Audm", "master help", kAudmCmds, 5u)
AUD_MODULE_OPS(Slave, "Audio", "audio help", kAudioCmds, 6u)
AUD_MODULE_OPS(Mic, "AudMic", "mic help", kMicCmds, 7u)

namespace {

const AudioDebugModule kModules[AUDIO_DEBUG_MODULE_SLOTS] = {
    {nullptr, nullptr, nullptr},
    {AudioDebugInputGetModuleName, AudioDebugInputGetHelpInfo, AudioDebugInputGetCommands},
    {AudioDebugOutputGetModuleName, AudioDebugOutputGetHelpInfo, AudioDebugOutputGetCommands},
    {nullptr, nullptr, nullptr},
    {AudioDebugTestGetModuleName, AudioDebugTestGetHelpInfo, AudioDebugTestGetCommands},
    {AudioDebugMasterGetModuleName, AudioDebugMasterGetHelpInfo, AudioDebugMasterGetCommands},
    {AudioDebugSlaveGetModuleName, AudioDebugSlaveGetHelpInfo, AudioDebugSlaveGetCommands},
    {AudioDebugMicGetModuleName, AudioDebugMicGetHelpInfo, AudioDebugMicGetCommands},
};

// The second lookup: ids 0..4.
const AudioDebugModule *const kById[] = {&kModules[5], &kModules[6], &kModules[7], &kModules[1], &kModules[2]};

int Forward(uint32_t type, AudioDbgHandler self, uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    if (type >= AUDIO_DEBUG_MODULE_SLOTS || kModules[type].commands == nullptr) {
        return -1;
    }
    AudioDbgCmdReq req;
    memset(&req, 0, sizeof(req));
    if (kModules[type].commands(&req.table, &req.count) != 0) {
        return -1;
    }
    req.moduleType = type;
    req.handler = self;
    req.argc = argc;
    req.argv = argv;
    req.word1 = w1;
    req.word2 = w2;
    return AudioDbgCmdToIAE(&req);
}

const VyraOmSshCmdEntry *EntryOf(const VyraOmSshCmdEntry *table, uint32_t count, AudioDbgHandler handler)
{
    for (uint32_t i = 0; table != nullptr && handler != nullptr && i < count; ++i) {
        if (table[i].handler == handler) {
            return &table[i];
        }
    }
    return nullptr;
}

// Level 0..3 and "on"/"off": the level and the switch, else false.
bool TraceArgs(char *levelText, char *enableText, uint32_t *level, uint32_t *on)
{
    if (AudioVerifyIntLimit(levelText, 0, 3) == 0 || enableText == nullptr) {
        return false;
    }
    if (strcmp(enableText, "on") != 0 && strcmp(enableText, "off") != 0) {
        return false;
    }
    *level = static_cast<uint32_t>(AudioStrToInt(levelText, 0));
    *on = strcmp(enableText, "on") == 0 ? 1u : 0u;
    return true;
}

// The service's trace switch of the level, or of levels 0, 1 and 2 for level 3.
void SetServiceTrace(uint32_t level, uint32_t on)
{
    if (level == 3u) {
        for (uint32_t l = 0; l < 3u; ++l) {
            AudioSetTraceOn(l, on);
        }
    } else {
        AudioSetTraceOn(level, on);
    }
}

int InvalidParam(uint32_t w1, uint32_t w2)
{
    AudSvcSsh().send(w1, w2, kInvalidParam, static_cast<int32_t>(sizeof(kInvalidParam) - 1u));
    return 1;
}

bool Register(const char *module, const char *help, const VyraOmSshCmdEntry *table, uint32_t count)
{
    VyraOmSshModule record;
    memset(&record, 0, sizeof(record));
    const size_t nameLen = strlen(module);
    const size_t helpLen = strlen(help);
    if (nameLen >= sizeof(record.szModuleName) || helpLen >= sizeof(record.szModuleHelp)) {
        return false;
    }
    memcpy(record.szModuleName, module, nameLen);
    memcpy(record.szProcName, kOwner, sizeof(kOwner));
    memcpy(record.szModuleHelp, help, helpLen);
    record.cmdCount = count;
    AudSvcSsh().registerCmd(table, &record, count, 1u);
    return true;
}

}  // namespace

void AudSvcSetSshFuns(const AudSvcSshFuns *funs)
{
    g_ssh.init.store(funs != nullptr ? funs->init : VyraOmSshInit);
    g_ssh.deinit.store(funs != nullptr ? funs->deinit : VyraOmSshDeinit);
    g_ssh.registerCmd.store(funs != nullptr ? funs->registerCmd : VyraOmSshRegisterCmd);
    g_ssh.send.store(funs != nullptr ? funs->send : VyraOmSshSend);
    g_ssh.traceSwitch.store(funs != nullptr ? funs->traceSwitch : VyraOmSshTraceSwitch);
}

AudSvcSshFuns AudSvcSsh()
{
    return AudSvcSshFuns{g_ssh.init.load(), g_ssh.deinit.load(), g_ssh.registerCmd.load(), g_ssh.send.load(),
                         g_ssh.traceSwitch.load()};
}

void AudDbgAnswer(uint32_t word1, uint32_t word2, const char *text)
{
    if (text != nullptr) {
        AudioSendTextToSSH(word1, word2, text, static_cast<uint32_t>(strlen(text)));
    }
}

void AudDbgOpRecord(uint8_t level, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    (void)vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    static const char kSource[] = "audio_server_debug.c";
    VyraOmLogGeneralLogRecord(level, 0u, kSource, static_cast<uint8_t>(sizeof(kSource) - 1u),
                              static_cast<uint32_t>(__LINE__), "%s", text);
}

extern "C" {

int32_t AudioOmSshInit(void)
{
    return AudSvcSsh().init("AUDIOCTRL", 2u);
}

void AudioOmSshUnInit(void)
{
    const int ret = AudSvcSsh().deinit();
    if (ret != 0) {
        AUD_LOGE("VyraOmSshDeinit failed: %d", ret);
    }
    AUD_LOGI("VyraOmSshDeinit succee");
}

int32_t AudioRegisterCommands(void)
{
    const VyraOmSshCmdEntry *table = nullptr;
    uint32_t count = 0;
    const int32_t got = AudSerDebugGetCommands(&table, &count);
    if (got != 0) {
        AUD_TRACE(0u, "[%s] get aud ser Cmds failed: %d", "AudioRegisterSerCommands", static_cast<int>(got));
        AUD_TRACE(0u, "[%s] reg audio service debug cmd failed!", "AudioRegisterCommands");
    } else {
        AUD_TRACE(2u, "[%s] AudioRegisterSerCommands register", "AudioRegisterSerCommands");
        if (!Register(AudSerDebugGetModuleName(), AudSerDebugGetHelpInfo(), table, count)) {
            AUD_TRACE(0u, "[%s] reg audio service debug cmd failed!", "AudioRegisterCommands");
        }
    }
    bool stopped = false;
    for (uint32_t type = 0; type < AUDIO_DEBUG_MODULE_SLOTS; ++type) {
        const AudioDebugModule &m = kModules[type];
        if (m.commands == nullptr) {
            AUD_TRACE(2u, "[%s] register cmd of type %d is null, will be ignored", "AudioRegisterEngineCommands",
                      static_cast<int>(type));
            continue;
        }
        const int32_t ret = m.commands(&table, &count);
        if (ret != 0) {
            AUD_TRACE(0u, "[%s] getCmds failed: %d", "AudioRegisterEngineCommands", static_cast<int>(ret));
            stopped = true;
            break;
        }
        if (!Register(m.name(), m.help(), table, count)) {
            stopped = true;
            break;
        }
        AUD_TRACE(2u, "[%s] om ssh register cmd module: %s, count: %d success", "AudioRegisterEngineCommands",
                  m.name(), static_cast<int>(count));
    }
    if (stopped) {
        AUD_TRACE(0u, "[%s] reg audio engine debug cmd failed!", "AudioRegisterCommands");
    }
    return 0;
}

const AudioDebugModule *AudioGetDebugList(uint32_t *count)
{
    if (count == nullptr) {
        return nullptr;
    }
    *count = AUDIO_DEBUG_MODULE_SLOTS;
    return kModules;
}

int32_t AudioDbgCmdToIAE(const AudioDbgCmdReq *request)
{
    if (request == nullptr || request->handler == nullptr || request->table == nullptr) {
        return -1;
    }
    const VyraOmSshCmdEntry *entry = EntryOf(request->table, request->count, request->handler);
    if (entry == nullptr) {
        return -1;
    }
    // The words live on this stack for the call: the engine answers before it returns.
    uint32_t words[2] = {request->word1, request->word2};
    IAEDebugInfo info;
    memset(&info, 0, sizeof(info));
    info.moduleType = request->moduleType;
    info.index = 0u;
    info.cmdName = entry->cmdName;
    info.argc = request->argc;
    info.argv = request->argv;
    info.outputContext = words;
    info.outputCallback = OnIAEDebugRespond;
    return AudEngineDebug(&info);
}

void OnIAEDebugRespond(const char *text, uint32_t reserved, void *context)
{
    (void)reserved;
    if (text == nullptr || context == nullptr) {
        return;
    }
    const size_t len = strlen(text);
    if (len + 1u < len || len + 1u > UINT32_MAX) {
        AUD_TRACE(0u, "[%s] OnIAEDebugRespond malloc overflow", "OnIAEDebugRespond");
        return;
    }
    std::unique_ptr<char[]> copy(new (std::nothrow) char[len + 1u]);
    if (!copy) {
        AUD_TRACE(0u, "[%s] OnIAEDebugRespond malloc failed", "OnIAEDebugRespond");
        return;
    }
    memcpy(copy.get(), text, len + 1u);
    const auto *words = static_cast<const uint32_t *>(context);
    AudioSendTextToSSH(words[0], words[1], copy.get(), static_cast<uint32_t>(len + 1u));
}

void AudioSendTextToSSH(uint32_t word1, uint32_t word2, const char *text, uint32_t length)
{
    if (text == nullptr || length == 0u || AudGetSoftType() == 3) {
        return;
    }
    const VyraOmSshSendFunc send = AudSvcSsh().send;
    for (uint32_t off = 0; off < length; off += AUDIO_DEBUG_CHUNK_LEN) {
        const uint32_t n = length - off < AUDIO_DEBUG_CHUNK_LEN ? length - off : AUDIO_DEBUG_CHUNK_LEN;
        send(word1, word2, text + off, static_cast<int32_t>(n));
    }
}

const char *GetNameOfFunc(uint32_t moduleId, AudioDbgHandler handler)
{
    if (moduleId >= sizeof(kById) / sizeof(kById[0])) {
        return nullptr;
    }
    const VyraOmSshCmdEntry *table = nullptr;
    uint32_t count = 0;
    if (kById[moduleId]->commands(&table, &count) != 0) {
        return nullptr;
    }
    const VyraOmSshCmdEntry *e = EntryOf(table, count, handler);
    return e != nullptr ? e->cmdName : nullptr;
}

const char *GetTypeOfSsh(uint32_t moduleId)
{
    return moduleId < sizeof(kById) / sizeof(kById[0]) ? kById[moduleId]->name() : nullptr;
}

const char *GetCommandStrOfFunc(const AudioDbgCmdReq *request)
{
    if (request == nullptr) {
        return nullptr;
    }
    const VyraOmSshCmdEntry *e = EntryOf(request->table, request->count, request->handler);
    return e != nullptr ? e->cmdName : nullptr;
}

int AudmDbgSetTrace(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    uint32_t level = 0;
    uint32_t on = 0;
    if (argc != 2u || argv == nullptr || !TraceArgs(argv[0], argv[1], &level, &on)) {
        return InvalidParam(w1, w2);
    }
    if (on != 0u) {
        AudSvcSsh().traceSwitch(w1, 1u);
        SetServiceTrace(level, 1u);
    }
    (void)AudEnableAudioProxyTrace(level, on);
    return Forward(5u, AudmDbgSetTrace, 2u, argv, w1, w2);
}

int AudDbgSetTrace(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    uint32_t mode = 0;
    uint32_t on = 0;
    if (argc != 3u || argv == nullptr || AudioVerifyIntLimit(argv[0], 0, 9) == 0 ||
        !TraceArgs(argv[1], argv[2], &mode, &on)) {
        return InvalidParam(w1, w2);
    }
    AudSvcSsh().traceSwitch(w1, on);
    SetServiceTrace(mode, on);
    return Forward(6u, AudDbgSetTrace, 3u, argv, w1, w2);
}

// Commands of no table: the lookup finds no entry, so nothing reaches the engine.
#define AUD_ORPHAN(name, type)                                            \
    int name(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)       \
    {                                                                     \
        return Forward(type, name, argc, argv, w1, w2);                   \
    }
AUD_ORPHAN(AudmDbgGetLayerInfo, 5u)
AUD_ORPHAN(AudMicDbgSetRcvEnable, 7u)
AUD_ORPHAN(AudMicDbgSetSendEnable, 7u)
AUD_ORPHAN(CallGcovFlush, 6u)
AUD_ORPHAN(AudDbgShowMiu, 6u)
AUD_ORPHAN(AudDbgCapMaec, 6u)
AUD_ORPHAN(AudDbgSetClosePlcTest, 6u)
AUD_ORPHAN(AudDbgSetAORCAGain, 6u)
AUD_ORPHAN(AudDbgSetDigitAuxFollow, 6u)
AUD_ORPHAN(AudDbgSetUacInPlcSwitch, 6u)
AUD_ORPHAN(AudDbgSetAuxToRemote, 6u)
AUD_ORPHAN(AudDbgSetAuxLocalPlay, 6u)
#undef AUD_ORPHAN

}  // extern "C"
