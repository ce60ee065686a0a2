// The device's JSON bodies of the conference family as a device may send them: trust answers
// (61000), cast permission values (36104), BYOM answers and notices (51001, 51002), cast-client
// pages (31010) and projection codes (36103), in any projection state. The first byte picks the
// message, the second the state, the rest is the body. What must hold: every status and flag
// stays one of its values, no trust timer is left running, and a permission value that parses
// is stored bit for bit.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "conference_family.h"
#include "session_links.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

constexpr CtrlMsgHandler kHandlers[] = {ConfOnTrustResult,       ConfOnCastPermissionValues, ConfOnByomDeviceResult,
                                        ConfOnByomDeviceNotice,  ConfOnCastClientList,       ConfOnLatestProjectionCode};

bool PermissionValue(const uint8_t *data, uint32_t len, uint32_t *value)
{
    const char *text = reinterpret_cast<const char *>(data);
    if (!ProjectionClientCheckJsonText(text, len)) {
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errs;
    if (!reader->parse(text, text + std::strlen(text), &root, &errs) || !root.isObject()) {
        return false;
    }
    const Json::Value &v = root["castAuthValue"];
    if (!v.isUInt()) {
        return false;
    }
    *value = v.asUInt();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        if (ProjectionClientTcpInit() != 0u) {
            return false;
        }
        ProjectionClientByomSeamSetUsable(1);
        ProjectionClientGetTcpClientGlbMngr()->byomCallbackRegistered.store(true);
        std::memcpy(ProjectionClientGetTcpClientGlbMngr()->devCap.deviceSn, "SN-FUZZ", 8);
        return true;
    }();
    Check(ready);
    if (size < 2) {
        return 0;
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    const size_t which = data[0] % (sizeof(kHandlers) / sizeof(kHandlers[0]));
    SetAirStatus(data[1] % 8u);
    const uint8_t *body = data + 2;
    const uint32_t len = static_cast<uint32_t>(size - 2);
    (void)kHandlers[which](body, len, 0u, 0u);

    Check(m->trust.byomTrustStatus.load() <= CONF_TRUST_REFUSED);
    Check(m->trust.mirrorTrustStatus.load() <= CONF_TRUST_REFUSED);
    Check(m->trust.trustBusyCmd.load() <= CONF_TRUST_CMD_MIRROR);
    Check(!ProjectionClientTrustTimerRunningForTest()); /* the handlers never start one */
    Check((m->byom.flags.load() & ~7u) == 0u);
    Check(m->byom.displayMode.load() <= 2u);
    Check(m->castNotice.load() <= 1u && m->isMirrorAuthed.load() <= 1u && m->isProjectionAuthed.load() <= 1u);
    uint32_t value = 0;
    if (kHandlers[which] == ConfOnCastPermissionValues && PermissionValue(body, len, &value)) {
        Check(m->castNotice.load() == ((value >> 2) & 1u));
        Check(m->isMirrorAuthed.load() == (value & 1u));
        Check(m->isProjectionAuthed.load() == ((value >> 1) & 1u));
        Check(m->trust.mirrorTrustStatus.load() == ((value & 1u) != 0u ? CONF_TRUST_TRUSTED : CONF_TRUST_NONE));
    }
    return 0;
}
