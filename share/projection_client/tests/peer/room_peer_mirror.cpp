// The mirror and BYOM messages of the simulated room device, written from their JSON layout.
#include <json/json.h>

#include <memory>

#include "room_peer.h"

namespace roompeer {

namespace {

// Decodes the JSON requests and answers a client sends about mirroring and BYOM, and writes the
// room device's JSON side of the exchange. A decoder first checks how the bytes end, then parses
// strictly, then takes the members with their types checked, and gives nullopt as soon as one step
// fails. The endings differ: a mirror request closes with one NUL, a BYOM request with a newline
// and a NUL, and a key update answer has no NUL at all. The writers fill a document and turn it
// into text through one shared helper.
bool ParseObject(const char *begin, const char *end, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    // Strict root still lets an array through, hence the object test on the result.
    builder["strictRoot"] = true;
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string err;
    return reader->parse(begin, end, root, &err) && root->isObject();
}

// The object test comes first because a lookup by name is only defined for an object or null;
// callers can therefore pass a nested value without checking it.
bool Number(const Json::Value &v, const char *name, uint32_t &out)
{
    if (!v.isObject() || !v[name].isUInt()) {
        return false;
    }
    out = v[name].asUInt();
    return true;
}

std::string Compact(const Json::Value &doc)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation puts the whole document on one line, without a newline at the end.
    builder["indentation"] = "";
    return Json::writeString(builder, doc);
}

}  // namespace

std::optional<MirrorRequest> DecodeMirrorRequest(const Bytes &b)
{
    if (b.empty() || b.back() != '\0' || b.find('\0') != b.size() - 1) {
        return std::nullopt;
    }
    Json::Value root;
    if (!ParseObject(b.data(), b.data() + b.size() - 1, &root)) {
        return std::nullopt;
    }
    MirrorRequest r;
    // When an outer member is absent, the lookups below it give null as well, and Number then
    // refuses the request.
    const Json::Value &caps = root["mirrorProjectionCaps"];
    const Json::Value &video = caps["videoEncode"];
    const Json::Value &resolution = video["resolution"];
    if (!Number(root, "cmdID", r.cmdId) || !Number(video, "codecType", r.codecType) ||
        !Number(resolution, "width", r.width) || !Number(resolution, "height", r.height) ||
        !Number(video, "bandWidth", r.bandWidth) || !Number(video, "framerate", r.frameRate) ||
        !Number(caps, "profile", r.profile) || !Number(caps, "level", r.level) ||
        !Number(root["multicastCaps"], "support", r.multicastSupport)) {
        return std::nullopt;
    }
    return r;
}

std::string MirrorResultJson(const MirrorAnswer &a)
{
    Json::Value doc(Json::objectValue);
    doc["cmdID"] = a.cmdId;
    doc["result"] = a.result;
    // Keys, ids and address go only into a successful answer to a non-zero cmdId. With cmdId 1 and
    // result 5 the text is just {"cmdID":1,"result":5}.
    if (a.cmdId != 0u && a.result == 0u) {
        doc["key"] = Base64(a.key);
        doc["IV"] = Base64(a.iv);
        doc["aad"] = Base64(a.aad);
        doc["rtpMirrorEncMultiplexId"] = a.rtpMultiplexId;
        doc["rtcpMirrorEncMultiplexId"] = a.rtcpMultiplexId;
        doc["castIp"] = a.castIp;
        doc["castPort"] = a.castPort;
        doc["transNetwork"] = a.transNetwork;
    }
    return Compact(doc);
}

std::string MirrorKeyUpdateJson(const Bytes &key, const Bytes &iv, const Bytes &aad)
{
    Json::Value doc(Json::objectValue);
    doc["rootType"] = "mirrorKeyUpdate";
    // Key, IV and aad are raw bytes, which JSON text cannot carry as they are, hence Base64.
    doc["key"] = Base64(key);
    doc["IV"] = Base64(iv);
    doc["aad"] = Base64(aad);
    return Compact(doc);
}

std::string MirrorReleaseJson(uint32_t reason)
{
    Json::Value doc(Json::objectValue);
    doc["reason"] = reason;
    return Compact(doc);
}

// Requires rootType to be a string but does not compare it; the caller gets the value to check.
// Token and key may be empty strings but must be present.
std::optional<MirrorKeyUpdateAnswer> DecodeMirrorKeyUpdateAnswer(const Bytes &b)
{
    if (b.empty() || b.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    Json::Value root;
    if (!ParseObject(b.data(), b.data() + b.size(), &root) || !root["rootType"].isString() ||
        !root["token"].isString() || !root["key"].isString() || !root["result"].isUInt()) {
        return std::nullopt;
    }
    MirrorKeyUpdateAnswer a;
    a.rootType = root["rootType"].asString();
    a.result = root["result"].asUInt();
    a.token = root["token"].asString();
    a.key = root["key"].asString();
    return a;
}

std::optional<ByomRequest> DecodeByomRequest(const Bytes &b)
{
    // The size test must come first: with a single byte, size() - 2 would wrap around to a huge
    // index.
    if (b.size() < 2u || b.back() != '\0' || b[b.size() - 2u] != '\n' || b.find('\0') != b.size() - 1) {
        return std::nullopt;
    }
    Json::Value root;
    // Newline and NUL are both cut off before parsing: of the 4 bytes of "{}\n" and its NUL, 2
    // reach the parser.
    if (!ParseObject(b.data(), b.data() + b.size() - 2u, &root) || root["rootType"] != "BYOMCapsReq") {
        return std::nullopt;
    }
    ByomRequest r;
    if (!Number(root, "cmdID", r.cmdId) || !Number(root, "requestCmd", r.requestCmd) ||
        !Number(root, "BYOMPort", r.port)) {
        return std::nullopt;
    }
    const Json::Value &video = root["BYOMCaps"]["videoEncode"];
    // Video is optional as a whole: without the object the request is accepted and hasVideo keeps
    // its default, but an object that lacks one of the four numbers makes the whole request fail.
    if (video.isObject()) {
        r.hasVideo = Number(video["resolution"], "width", r.width) && Number(video["resolution"], "height", r.height) &&
                     Number(video, "frameRate", r.frameRate) && Number(video, "bandWidth", r.bandWidth);
        if (!r.hasVideo) {
            return std::nullopt;
        }
    }
    return r;
}

std::string ByomResultJson(uint32_t cmdId, uint32_t result, uint32_t action)
{
    Json::Value doc(Json::objectValue);
    doc["rootType"] = "BYOMCapsRsp";
    // Spelled cmdId here, while the request has cmdID; JSON names are case-sensitive.
    doc["cmdId"] = cmdId;
    doc["result"] = result;
    doc["responseCmdType"] = action;
    return Compact(doc);
}

}  // namespace roompeer
