// Starting and stopping the monitor, and the state Init writes before any notification comes.
#include <atomic>
#include <cstring>

#include "devmon_internal.h"

namespace devmon {

namespace {

AudMonitCallbacks g_callbacks{};
std::atomic<uint32_t> g_softType{0};
std::atomic<bool> g_ports[AUD_PORT_BUTT]{};
std::atomic<Manager *> g_manager{nullptr};

}  // namespace

// Pairs with the release store in PublishManager: a thread that gets a non-null pointer here also
// sees the writes made while the manager was built.
Manager *CurrentManager()
{
    return g_manager.load(std::memory_order_acquire);
}

void PublishManager(Manager *manager)
{
    g_manager.store(manager, std::memory_order_release);
}

const AudMonitCallbacks &Callbacks()
{
    return g_callbacks;
}

// The range test comes first, so a value of AUD_PORT_BUTT or more never indexes the flags.
bool PortListed(uint32_t portType)
{
    return portType < AUD_PORT_BUTT && g_ports[portType].load();
}

}  // namespace devmon

using devmon::kAdapterSource;

extern "C" int32_t AudioDeviceMonitorInit(const char *name, const AudMonitCallbacks *callbacks, uint32_t softType,
                                          const uint32_t *portList, uint32_t count)
{
    // These tests come before any write, so a call refused here leaves the state as it was; a
    // count of 0 is refused too.
    if (callbacks == nullptr || portList == nullptr || count < 1 || count > AUD_MONIT_MAX_PORTS) {
        return AUD_MONIT_INIT_E_PARAM;
    }
    devmon::g_softType.store(softType);
    for (uint32_t i = 0; i < count; ++i) {
        if (portList[i] > AUD_MONIT_MAX_PORTS) {
            return AUD_MONIT_INIT_E_PORT;  // the flags of the entries before it stay set
        }
        devmon::g_ports[portList[i]].store(true);
    }
    // Copied before the manager exists: no notification thread reads the table before this.
    memcpy(&devmon::g_callbacks, callbacks, sizeof(devmon::g_callbacks));
    if (devmon::PortListed(AUD_PORT_USB_MIC) || devmon::PortListed(AUD_PORT_USB_SPK)) {
        // Log is a function, not a macro, so its argument is evaluated and the start happens even
        // with no log function registered.
        devmon::Log(kAdapterSource, __LINE__, "AudioUsbManagerInit ret=%d", AudioUsbManagerInit());
    }
    if (devmon::PortListed(AUD_PORT_AI_UAC) || devmon::PortListed(AUD_PORT_UAC_PCM)) {
        devmon::Log(kAdapterSource, __LINE__, "AudioUacManagerInit ret=%d", AudioUacManagerInit());
    }
    (void)devmon::AudioDevManagerInit(name, &devmon::g_callbacks);
    // One slot for each port the loop below can visit, so bspCount cannot run past the end.
    // Walking the flags rather than portList gives ascending order without duplicates: on a first
    // Init with {6, 0, 6} the client is handed {0, 6} and a count of 2.
    uint32_t bsp[AUD_PORT_AI_TYPEC3 + 1];
    uint32_t bspCount = 0;
    for (uint32_t port = 0; port <= AUD_PORT_AI_TYPEC3; ++port) {
        if (devmon::PortListed(port)) {
            bsp[bspCount++] = port;
        }
    }
    devmon::Log(kAdapterSource, __LINE__, "%s ret=%d\n", "AudInitBspClient", AudioBspClientInit(bsp, bspCount));
    // Results of the parts started above are logged or dropped, so OK means that the arguments
    // were accepted, not that each part runs.
    return AUD_MONIT_INIT_OK;
}

extern "C" int32_t AudioDeviceMonitorDeInit(void)
{
    // The USB, UAC and board-support parts never start on this platform.
    return devmon::AudioDevManagerDeInit();
}

extern "C" uint32_t AudioGetDeviceSoftType(void)
{
    return devmon::g_softType.load();
}

namespace {

AudMonitAuxResult g_aux{};
AudMonitContext g_context{};
AudMonitIoCallback g_io{};

}  // namespace

// Null keeps the record set last; the getter hands out a copy, zeroed until the first set.
extern "C" void AudioMonSetAuxResult(const AudMonitAuxResult *record)
{
    if (record != nullptr) {
        memcpy(&g_aux, record, sizeof(g_aux));
    }
}

extern "C" AudMonitAuxResult AudioMonGetAuxResult(void)
{
    return g_aux;
}

extern "C" void AudioMonSetContext(const AudMonitContext *record)
{
    if (record != nullptr) {
        memcpy(&g_context, record, sizeof(g_context));
    }
}

extern "C" AudMonitContext AudioMonGetContext(void)
{
    return g_context;
}

extern "C" void AudioMonSetAioCallback(const AudMonitIoCallback *record)
{
    if (record != nullptr) {
        memcpy(&g_io, record, sizeof(g_io));
    }
}

extern "C" AudMonitIoCallback AudioMonGetIoCallbackParam(void)
{
    return g_io;
}
