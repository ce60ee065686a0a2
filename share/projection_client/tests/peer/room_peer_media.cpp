// The share media messages of the simulated room device: the encoder settings and rate requests
// it sends, and the client's capability body (20004), encode report (20007) and screen-type event
// (20018) decoded field by field from their wire layout.
#include <json/json.h>

#include <cstring>
#include <memory>

#include "room_peer.h"

namespace roompeer {
namespace {

// Builds the binary records and messages that set or steer the client's encoder, and decodes three
// bodies the client sends. The capability body is read at fixed little-endian offsets while a list
// of the ranges read is kept, so that a last pass can check the bytes between them. The encode
// report is big-endian instead, and the screen-type event is JSON text closed by a NUL. Each
// decoder checks size or framing before it reads, and returns nullopt rather than a partly filled
// value.
void Put32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
    }
}

// Plain char may be signed: a byte of 0xf0 would widen to a negative int and set the upper bits of
// the words put together below. The cast keeps it at 240.
uint8_t U8(const Bytes &b, size_t at)
{
    return uint8_t(b[at]);
}

uint16_t Le16(const Bytes &b, size_t at)
{
    return uint16_t(U8(b, at) | U8(b, at + 1) << 8);
}

uint32_t Le32(const Bytes &b, size_t at)
{
    return uint32_t(U8(b, at)) | uint32_t(U8(b, at + 1)) << 8 | uint32_t(U8(b, at + 2)) << 16 |
           uint32_t(U8(b, at + 3)) << 24;
}

// Used for the encode report: bytes 00 00 07 80 give 1920, where Le32 would give 0x80070000.
uint32_t Be32(const Bytes &b, size_t at)
{
    return uint32_t(U8(b, at)) << 24 | uint32_t(U8(b, at + 1)) << 16 | uint32_t(U8(b, at + 2)) << 8 |
           uint32_t(U8(b, at + 3));
}

// The bytes of the capability body a field names; the rest must be zero.
struct Span {
    // Counted from the start of the whole body, also for a range inside a nested entry.
    size_t at;
    size_t len;
};

// Reads one 20-byte entry starting at the given offset. Bytes 3, 6, 7, 18 and 19 of the entry
// belong to no field and are left out of named, so the zero check of the body looks at them.
H264CapEntry DecodeH264(const Bytes &b, size_t at, std::vector<Span> &named)
{
    H264CapEntry e;
    e.isExist = U8(b, at);
    e.profile = U8(b, at + 1);
    e.customByte = U8(b, at + 2);
    e.level = Le16(b, at + 4);
    e.frameRate = Le32(b, at + 8);
    e.customMaxMbpsByte = U8(b, at + 12);
    e.customMaxFsByte = U8(b, at + 13);
    e.customMaxMbps = Le16(b, at + 14);
    e.customMaxFs = Le16(b, at + 16);
    named.push_back({at, 3});
    named.push_back({at + 4, 2});
    // One range for five fields in a row: 4 + 1 + 1 + 2 + 2 = 10 bytes, from the frame rate to
    // customMaxFs.
    named.push_back({at + 8, 10});
    return e;
}

}  // namespace

std::string MediaCapsJson(uint32_t encryptCtr, uint32_t projectPort)
{
    std::string text = MediaCapsJson();
    text = JsonWith(text, "EncryptCTR", std::to_string(encryptCtr));
    return JsonWith(text, "projectPort", std::to_string(projectPort));
}

// The fixed part is 92 bytes, and offsets without a field (36 to 51, 64 to 79, and 89) stay zero.
// An extension adds a length word at 92 and its text from 96 on; without one the record ends at
// 92, with no zero length word.
Bytes EncoderRecord(const EncoderSetting &s)
{
    Bytes rec(92, '\0');
    const uint32_t words[][2] = {{0, s.proto},  {4, s.level},  {8, s.profile},   {12, s.format},
                                 {16, s.fps},   {20, s.bw},    {24, s.insertSkipFrame},
                                 {28, s.enableEmptyFrame},     {32, s.reverseCtrl}, {52, s.w},
                                 {56, s.h},     {60, s.fr},    {80, s.flagA},    {84, s.flagB}};
    for (const auto &w : words) {
        Put32(rec, w[0], w[1]);
    }
    rec[88] = char(s.mouseIsExist);
    rec[90] = char(s.mouseMaxFps & 0xff);
    rec[91] = char(s.mouseMaxFps >> 8);
    if (!s.extension.empty()) {
        Bytes ext = s.extension;
        // The length counts the closing NUL: the extension "ab" stores 3 at offset 92 and makes a
        // record of 96 + 3 = 99 bytes.
        ext.push_back('\0');
        rec.resize(96, '\0');
        Put32(rec, 92, uint32_t(ext.size()));
        rec += ext;
    }
    return rec;
}

Bytes EncoderRecord()
{
    return EncoderRecord(EncoderSetting());
}

// Has the size of a plain encoder record and puts the rate at offset 20, where EncoderRecord
// writes bw; all other bytes are zero.
Bytes FlowControlRecord(uint32_t bandwidthKbps)
{
    Bytes rec(92, '\0');
    Put32(rec, 20, bandwidthKbps);
    return rec;
}

DeviceMsg RecreateEncoderMsg(const Bytes &record)
{
    return DeviceMsg::Data(21008, record);
}

DeviceMsg KeyFrameRequestMsg()
{
    return DeviceMsg::Compact(21009);
}

DeviceMsg FrameCodeRateMsg(uint32_t frameRate, uint32_t codeRateKbps)
{
    return DeviceMsg::Compact(21012, frameRate, codeRateKbps);
}

DeviceMsg MouseHiddenStateMsg(uint32_t state)
{
    return DeviceMsg::Compact(21015, state);
}

std::optional<CapabilityBody> DecodeCapabilityBody(const Bytes &b)
{
    // The exact size stands in for bounds checks further down: the last entry read starts at 560 +
    // 20 * 3 = 620 and ends at 640.
    if (b.size() != 640) {
        return std::nullopt;
    }
    CapabilityBody c;
    std::vector<Span> named;
    c.bandwidth = Le32(b, 0);
    c.frameRate = Le32(b, 4);
    c.picFormatBits = U8(b, 8);
    c.nonstdMultiPic = U8(b, 9);
    c.isCustomPicFormat = U8(b, 10);
    c.customPicFormatCount = U8(b, 11);
    named.push_back({0, 12});
    // All 32 slots are decoded whatever customPicFormatCount says, so data in slots beyond the
    // count shows up in the result and not as a gap.
    for (size_t i = 0; i < 32; ++i) {
        const size_t at = 12 + 12 * i;
        CustomPicFormat &f = c.customPicFormat[i];
        f.frameRate = Le32(b, at);
        f.maxWidth = Le16(b, at + 4);
        f.maxHeight = Le16(b, at + 6);
        f.minWidth = Le16(b, at + 8);
        f.minHeight = Le16(b, at + 10);
    }
    named.push_back({12, 384});
    c.h264Svc = U8(b, 396);
    c.h264Num = U8(b, 397);
    named.push_back({396, 2});
    for (size_t i = 0; i < 4; ++i) {
        c.h264[i] = DecodeH264(b, 400 + 20 * i, named);
    }
    c.reverseCtrl = Le32(b, 480);
    const char *version = b.data() + 484;
    // A version that fills all 16 bytes has no NUL, so the search must stop there. Bytes after an
    // earlier NUL are dropped, and the zero check passes over them because the range at 480
    // includes them.
    c.dataVersion.assign(version, strnlen(version, 16));
    c.dataWidth = Le32(b, 500);
    c.dataHeight = Le32(b, 504);
    c.dataFrameRate = Le32(b, 508);
    named.push_back({480, 32});
    c.h265IsExist = U8(b, 528);
    c.h265Payload = U8(b, 529);
    c.h265ProfileSpace = U8(b, 530);
    c.h265ProfileId = U8(b, 531);
    c.h265TierFlag = U8(b, 532);
    c.h265MaxTileRows = U8(b, 533);
    c.h265MaxTileCols = U8(b, 534);
    c.h265LevelId = Le16(b, 536);
    c.h265MaxFps = Le16(b, 538);
    c.h265MaxBr = Le32(b, 540);
    c.h265MaxLumaPs = Le32(b, 544);
    c.h265MaxLumaSr = Le32(b, 548);
    // Ends before byte 535, which lies between the single bytes and the 16-bit level at 536 and
    // must be zero.
    named.push_back({528, 7});
    named.push_back({536, 16});
    c.mouseIsExist = U8(b, 552);
    c.mousePayload = U8(b, 553);
    c.mouseFrameRate = Le16(b, 554);
    c.h264HwSvc = U8(b, 556);
    c.h264HwNum = U8(b, 557);
    named.push_back({552, 6});
    for (size_t i = 0; i < 4; ++i) {
        c.h264Hw[i] = DecodeH264(b, 560 + 20 * i, named);
    }
    // Marking byte by byte lets the ranges come in any order. A stray value, say at 535, only
    // clears zeroGaps; the decoded fields are still returned.
    std::vector<bool> covered(b.size(), false);
    for (const Span &s : named) {
        for (size_t i = 0; i < s.len; ++i) {
            covered[s.at + i] = true;
        }
    }
    for (size_t i = 0; i < b.size(); ++i) {
        if (!covered[i] && b[i] != '\0') {
            c.zeroGaps = false;
        }
    }
    return c;
}

// Compares the same ten fields that DecodeEncodeReport fills; a field added there has to be added
// here too, or reports that differ in it compare equal.
bool EncodeReport::operator==(const EncodeReport &o) const
{
    return format == o.format && frameRate == o.frameRate && width == o.width && height == o.height &&
           type == o.type && dataFrameRate == o.dataFrameRate && dataWidth == o.dataWidth &&
           dataHeight == o.dataHeight && screenWidth == o.screenWidth && screenHeight == o.screenHeight;
}

std::optional<EncodeReport> DecodeEncodeReport(const Bytes &b)
{
    if (b.size() != 40) {
        return std::nullopt;
    }
    EncodeReport r;
    // The order of this table is the wire order: entry 3, the height, comes from bytes 12 to 15.
    uint32_t *fields[] = {&r.format,        &r.frameRate, &r.width,      &r.height,      &r.type,
                          &r.dataFrameRate, &r.dataWidth, &r.dataHeight, &r.screenWidth, &r.screenHeight};
    for (size_t i = 0; i < 10; ++i) {
        *fields[i] = Be32(b, 4 * i);
    }
    return r;
}

std::optional<ScreenTypeEvent> DecodeScreenTypeEvent(const Bytes &b)
{
    // The first NUL found must be the last byte, which rules out a second one: "{}" with one NUL
    // passes (2 == 3 - 1), with two it is refused (2 against 3).
    if (b.empty() || b.back() != '\0' || b.find('\0') != b.size() - 1) {
        return std::nullopt;
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    builder["strictRoot"] = true;
    // Without this the parser would quietly keep one of two members with the same name.
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string err;
    if (!reader->parse(b.data(), b.data() + b.size() - 1, &root, &err) || !root.isObject()) {
        return std::nullopt;
    }
    // A missing member reads as null, which the object test below refuses. That test must come
    // before the lookups inside info and event.
    const Json::Value &info = root["UserEventInfo"];
    const Json::Value &event = root["event"];
    if (!info.isObject() || !event.isObject()) {
        return std::nullopt;
    }
    auto text = [](const Json::Value &v, const char *name, std::string &out) {
        if (!v[name].isString()) {
            return false;
        }
        out = v[name].asString();
        return true;
    };
    auto number = [](const Json::Value &v, const char *name, uint32_t &out) {
        // Refuses negative numbers and those above 32 bits, so the conversion below cannot fail.
        if (!v[name].isUInt()) {
            return false;
        }
        out = v[name].asUInt();
        return true;
    };
    ScreenTypeEvent e;
    if (!number(info, "eventId", e.eventId) || !text(info, "faultType", e.faultType) ||
        !text(info, "faultLevel", e.faultLevel) || !text(info, "privacyLevel", e.privacyLevel) ||
        !text(info, "platform", e.platform) || !number(event, "paramId", e.paramId) || !text(event, "name", e.name) ||
        !number(event, "type", e.type)) {
        return std::nullopt;
    }
    return e;
}

}  // namespace roompeer
