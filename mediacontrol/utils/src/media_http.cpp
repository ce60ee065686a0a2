#include "media_http.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "media_http_internal.h"
#include "media_json.h"
#include "media_utils_log.h"

namespace {

const char kSource[] = "MsgHttp";
const char kLayoutPath[] = "/v1/mediacontrol/layout";
const char kConfPath[] = "/v1/meeting/conference/conf-param";
const char kCastPath[] = "/v1/cast/share";
const char kFlowPath[] = "/v1/mediacontrol/data-flow-control";
constexpr uint32_t kMethodGet = 3;
constexpr uint32_t kMethodSet = 2;
constexpr uint32_t kMethodCastStart = 0;
constexpr uint32_t kMethodCastStop = 1;

std::atomic<uint16_t> g_logId{0};
std::atomic<MediaHttpSendSeam> g_send{VyraOmDevmHttpSyncSend};
std::atomic<MediaHttpFreeSeam> g_free{VyraOmDevmHttpFreeResp};

#define HTTP_LOG(...) MediaUtilsLog(VYRA_OM_LOG_LEVEL_ERROR, g_logId.load(), kSource, __LINE__, __VA_ARGS__)

// The log texts of one request kind.
struct Texts {
    const char *copyFailed;
    const char *sendFailed;
    const char *noAnswer;
};
const Texts kPlain = {"strcpy url error!", "VyraOmDevmHttpSyncSend error, ret = %d",
                      "VyraOmDevmHttpSyncSend error, recv nullptr"};
const Texts kFlow = {"Http MidScreen FlowControl strcpy url error!", "Http send MidScreen FlowControl error, ret = %d",
                     "Http send MidScreen FlowControl error, recv nullptr"};

bool PeerOf(MediaTripleScreenType type, uint32_t &peer)
{
    if (type < 0 || type > 2) {
        HTTP_LOG("not support type %d", type);
        return false;
    }
    peer = static_cast<uint32_t>(type) + 1;
    return true;
}

// One request: true with the answer text when one came back.
bool Send(MediaTripleScreenType type, uint32_t method, const char *path, const MediaJson *body, const Texts &texts,
          std::string &answer)
{
    uint32_t peer = 0;
    if (!PeerOf(type, peer)) {
        return false;
    }
    VyraOmDevmHttpReq request;
    std::memset(&request, 0, sizeof(request));
    request.method = method;
    const size_t pathLen = std::strlen(path);
    if (pathLen >= sizeof(request.path)) {
        HTTP_LOG("%s", texts.copyFailed);
        return false;
    }
    std::memcpy(request.path, path, pathLen + 1);
    request.pathLen = static_cast<uint32_t>(pathLen);
    std::unique_ptr<char[]> buffer;
    if (body != nullptr) {
        const std::string text = body->ToStyledString();
        buffer.reset(new (std::nothrow) char[text.size() + 1]);
        if (buffer == nullptr) {
            HTTP_LOG("%s", texts.copyFailed);
            return false;
        }
        std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
        request.body = buffer.get();
        request.bodyLen = static_cast<uint32_t>(text.size());
    }
    char *reply = nullptr;
    const int ret = g_send.load()(peer, &request, &reply);
    buffer.reset();
    if (ret != 0) {
        HTTP_LOG(texts.sendFailed, ret);
        if (reply != nullptr) {
            (void)g_free.load()(reply);
        }
        return false;
    }
    if (reply == nullptr) {
        HTTP_LOG("%s", texts.noAnswer);
        return false;
    }
    answer = reply;
    (void)g_free.load()(reply);
    return true;
}

bool SucceededAnswer(const std::string &answer)
{
    MediaJson json;
    if (GetJsonValue(answer, json) != 0) {
        return false;
    }
    const MediaJson &constJson = json;
    return constJson.IsMember("success") && constJson["success"].AsUInt() == 1;
}

} // namespace

void MediaHttpSetTransportForTest(MediaHttpSendSeam send, MediaHttpFreeSeam release)
{
    g_send.store(send == nullptr ? VyraOmDevmHttpSyncSend : send);
    g_free.store(release == nullptr ? VyraOmDevmHttpFreeResp : release);
}

void MediaHttpInit(uint16_t logId)
{
    g_logId.store(logId);
}

std::string MediaHttpSendGetLayout(MediaTripleScreenType type)
{
    std::string answer;
    return Send(type, kMethodGet, kLayoutPath, nullptr, kPlain, answer) ? answer : std::string();
}

std::string MediaHttpSendSetLayout(MediaTripleScreenType type, int layoutMode, int view)
{
    MediaJson body;
    body["layoutMode"] = layoutMode;
    body["layoutViewList"].Append(view);
    std::string answer;
    return Send(type, kMethodSet, kLayoutPath, &body, kPlain, answer) ? answer : std::string();
}

bool MediaHttpSendIsInConf(MediaTripleScreenType type)
{
    std::string answer;
    return Send(type, kMethodGet, kConfPath, nullptr, kPlain, answer) && SucceededAnswer(answer);
}

int MediaHttpSendSetCast(MediaTripleScreenType type, int castType, bool flag)
{
    MediaJson body;
    body["castType"] = castType;
    std::string answer;
    const uint32_t method = flag ? kMethodCastStart : kMethodCastStop;
    return Send(type, method, kCastPath, &body, kPlain, answer) && SucceededAnswer(answer) ? 0 : 1;
}

int MediaHttpSendTripleScreenMidFlowControl(MediaTripleScreenType type, uint32_t bandwidth, int streamType)
{
    MediaJson body;
    body["bandwidth"] = bandwidth;
    body["streamType"] = streamType;
    std::string answer;
    return Send(type, kMethodSet, kFlowPath, &body, kFlow, answer) ? 0 : 1;
}
