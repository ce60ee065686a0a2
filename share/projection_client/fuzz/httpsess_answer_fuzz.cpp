// The device's answers are read by templates and substring search; whatever arrives, a reader
// either refuses or returns a value that stands in the answer and fits its field. The answers then
// go through the receive path of a live session record, to the handler of the request the first
// byte names (session, certificate, authorisation: the site name's base64 step and the storing
// of the session keys), with the timers held so nothing is armed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ctrl_channel.h"
#include "https_session.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

void CheckText(const std::string &text, const char *name, uint32_t size, bool escaped)
{
    char field[HTTPS_SITE_NAME_LEN + 1];
    std::memset(field, 'x', sizeof(field));
    const uint32_t ret = escaped ? ProjectionHttpsReadEscapedText(text.c_str(), name, field, size)
                                 : ProjectionHttpsReadText(text.c_str(), name, field, size);
    if (field[size] != 'x') {
        std::abort();  // wrote past the field
    }
    if (ret != 0u) {
        return;
    }
    const size_t len = std::strlen(field);
    if (len == 0u || len >= size || std::strchr(field, escaped ? '\\' : '"') != nullptr ||
        text.find(field) == std::string::npos) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

constexpr uint32_t kAnswerTypes[] = {PROJECTION_HTTPS_RESPONSE_SESSIONID, PROJECTION_HTTPS_RESPONSE_CERTIFICATE,
                                     PROJECTION_HTTPS_RESPONSE_AUTHRESULT};

// The session identifier the channel sends: within its field, zeros after it.
void CheckTransmitId()
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
    const size_t len = strnlen(m->transmitId, sizeof(m->transmitId));
    if (len == sizeof(m->transmitId)) {
        std::abort();
    }
    for (size_t i = len; i < sizeof(m->transmitId); ++i) {
        if (m->transmitId[i] != '\0') {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t n = size < HTTPS_ANSWER_LEN - 1u ? size : HTTPS_ANSWER_LEN - 1u;
    std::string text(reinterpret_cast<const char *>(data), n);
    text = text.c_str();  // the readers see the answer up to its first NUL
    uint32_t number = 0;
    (void)ProjectionHttpsReadNumber(text.c_str(), "auth", &number);
    (void)ProjectionHttpsReadNumber(text.c_str(), "serial", &number);
    CheckText(text, "sessionID", HTTPS_ID_LEN, false);
    CheckText(text, "key", 64u, false);
    CheckText(text, "AES-MODE", 4u, false);
    CheckText(text, "sitename", HTTPS_SITE_NAME_LEN, true);
    static bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        // Without a session record the receive path refuses every answer.
        const uint8_t probe[] = "{\"success\":1}";
        if (ProjectionHttpsHandleAnswerBytes(probe, sizeof(probe)) != 1u) {
            std::abort();
        }
        ProjectionHttpsSeamHoldTimers(true);
        ProjectionClientCtrlSeamHoldTimers(true);
        return ProjectionClientTcpInit() == 0u && ProjectionClientHttpsInit() == 0u;
    }();
    if (!ready || size == 0u) {
        return 0;
    }
    (void)ProjectionHttpsSetResponseType(kAnswerTypes[data[0] % 3u]);
    const uint32_t len = static_cast<uint32_t>(size - 1u < HTTPS_ANSWER_LEN ? size - 1u : HTTPS_ANSWER_LEN);
    (void)ProjectionHttpsHandleAnswerBytes(data + 1, len);
    CheckTransmitId();
    return 0;
}
