/*
 * Stream requests that carry a block: the watermark with its type detection, DTMF numbers and
 * the remote packet-loss report.
 */
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "audio_api_internal.h"

// Each request checks its arguments and posts one flat block to the service without waiting for an
// answer, so a return of 0 means posted, not applied. The watermark call first runs
// AudWaterMarkType over its own copy of the text; that may shorten the text, so the type and
// length fields are filled in afterwards. No state is kept between calls.
#define AUD_API_MODULE "audio_api_conf"

namespace {

constexpr uint32_t kMarkIpv4 = 0, kMarkIpv6 = 1, kMarkDigits = 2, kMarkAtDigits = 3, kMarkOther = 4, kMarkAtOther = 5;
constexpr uint32_t kMarkDataLen = 524;
constexpr uint32_t kMarkLenMin = 2;
constexpr size_t kDigitsChecked = 6;
constexpr uint32_t kDtmfDataLen = 88;
constexpr uint32_t kDtmfDigitsMax = 64;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsIpv4(const std::string &s)
{
    in_addr a;
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

bool IsIpv6(const std::string &s)
{
    in6_addr a;
    return inet_pton(AF_INET6, s.c_str(), &a) == 1;
}

/* A decimal port 0 to 65535 and nothing else. */
bool IsPort(const std::string &s)
{
    if (s.empty() || s.size() > 5u) {
        return false;
    }
    uint32_t v = 0;
    for (char c : s) {
        if (!IsDigit(c)) {
            return false;
        }
        // At most five digits keep v at or below 99999, so it cannot overflow; "65536" passes the
        // loop and fails the range check.
        v = v * 10u + static_cast<uint32_t>(c - '0');
    }
    return v <= 65535u;
}

}  // namespace

/* The watermark type of text (length counts the terminating zero); an address with a port is
 * cut to the bare address and length follows it. */
uint32_t AudWaterMarkType(char *text, uint32_t *length)
{
    const uint32_t len = *length;
    if (len >= kMarkLenMin) {
        // An '@' decides the type before any address test; the last counted byte, the terminating
        // zero, is not searched. Up to six characters before it must be digits: in "room123456@x"
        // the '@' is at index 10, indexes 4 to 9 are checked, and the type is kMarkAtDigits.
        const char *at = static_cast<const char *>(memchr(text, '@', len - 1u));
        if (at != nullptr) {
            const size_t pos = static_cast<size_t>(at - text);
            const size_t from = pos > kDigitsChecked ? pos - kDigitsChecked : 0u;
            for (size_t i = from; i < pos; ++i) {
                if (!IsDigit(text[i])) {
                    return kMarkAtOther;
                }
            }
            return kMarkAtDigits;
        }
    }
    const std::string s(text, strnlen(text, len));
    if (IsIpv6(s)) {
        return kMarkIpv6;
    }
    const size_t close = s.find("]:");
    // With '[' at index 0, "]:" can be found at 1 at the earliest, so close - 1u cannot wrap. If
    // the port or the address fails, the tests below still get the text.
    if (!s.empty() && s[0] == '[' && close != std::string::npos && IsPort(s.substr(close + 2u)) &&
        IsIpv6(s.substr(1u, close - 1u))) {
        const std::string addr = s.substr(1u, close - 1u);
        // Wipes the whole buffer so that nothing of the port is left behind; addr is a separate
        // copy. text must therefore have VYRA_AUDIO_WATERMARK_TEXT_LEN bytes, whatever *length
        // says.
        memset(text, 0, VYRA_AUDIO_WATERMARK_TEXT_LEN);
        memcpy(text, addr.c_str(), addr.size() + 1u);
        *length = static_cast<uint32_t>(addr.size() + 1u);
        return kMarkIpv6;
    }
    if (IsIpv4(s)) {
        return kMarkIpv4;
    }
    const size_t colon = s.find(':');
    if (colon != std::string::npos && IsPort(s.substr(colon + 1u)) && IsIpv4(s.substr(0, colon))) {
        // The address already starts at index 0, so cutting at the colon is enough. A 9-character
        // address has its colon at index 9 and gets length 10.
        memset(text + colon, 0, VYRA_AUDIO_WATERMARK_TEXT_LEN - colon);
        *length = static_cast<uint32_t>(colon + 1u);
        return kMarkIpv4;
    }
    const size_t n = s.size();
    // Up to six last characters decide: "AB123456" gives kMarkDigits, while "AB12345" is checked
    // from index 1 and the 'B' makes it kMarkOther.
    for (size_t i = n > kDigitsChecked ? n - kDigitsChecked : 0u; i < n; ++i) {
        if (!IsDigit(s[i])) {
            return kMarkOther;
        }
    }
    return kMarkDigits;
}

extern "C" {

VYRA_AUDIO_API_API uint32_t VyraAudioSetWaterMark(uint32_t channel, const char *text, uint32_t length)
{
    if (text == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "info");
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, "set watermark, channel:0x%x, size:%d", channel, static_cast<int>(length));
    if (!AudIsRcvChannel(channel) || length < kMarkLenMin || length > VYRA_AUDIO_WATERMARK_TEXT_LEN) {
        AUD_API_LOG(AUD_LOG_ERROR, "watermark error param, channel:0x%x size:%d", channel, static_cast<int>(length));
        return 1;
    }
    uint8_t data[kMarkDataLen] = {0};
    // Block layout: channel at 0, type at 4, text at 8 to 519, length at 520. The type detection
    // cuts this copy, not the caller's text.
    char *body = reinterpret_cast<char *>(data + 8);
    memcpy(body, text, length);
    uint32_t len = length;
    const uint32_t type = AudWaterMarkType(body, &len);
    memcpy(data, &channel, 4);
    memcpy(data + 4, &type, 4);
    memcpy(data + 520, &len, 4);
    const uint32_t ret = AudApiPostData(AUD_SER_MSG_SET_WATER_MARK_INFO, data, sizeof(data));
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "watermark send msg Failed! ret[0x%x]", ret);
        return 1;
    }
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioStreamSendDtmf(uint32_t channel, const VyraAudioDtmfNumber *number)
{
    if (!AudIsSendChannel(channel) || number == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "outPort[0x%x] is invalid", channel);
        return 1;
    }
    if (number->numberLen < 1u || number->numberLen > kDtmfDigitsMax || number->dialUpType > 1u || number->pt >= 128u) {
        AUD_API_LOG(AUD_LOG_ERROR, "error param! numberLen:%u, dialUpType:%u, pt:%u", number->numberLen,
                    number->dialUpType, number->pt);
        return 1;
    }
    uint8_t data[kDtmfDataLen] = {0};
    const uint32_t one = 1;
    memcpy(data, &channel, 4);
    memcpy(data + 4, &one, 4);
    memcpy(data + 8, &number->numberLen, 4);
    memcpy(data + 12, &number->pt, 4);
    memcpy(data + 16, &number->dialUpType, 4);
    // The digits start at 20, so the maximum of 64 ends at 83, inside the block; unused places
    // stay zero.
    memcpy(data + 20, number->digits, number->numberLen);
    const uint32_t ret = AudApiPostData(AUD_SER_MSG_AUTH_DTMF_NO, data, sizeof(data));
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "channel:%#x, AuthorityNo: Type[%u] Pt[%u] Len[%u], ret:%d",
                channel, number->dialUpType, number->pt, number->numberLen, static_cast<int>(ret));
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSendDtmf(VyraAudioDtmfNumber number)
{
    return VyraAudioStreamSendDtmf(0xBB000001u, &number);
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetRemotePktLossInfo(const VyraAudioPktLossInfo *info)
{
    if (info == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "pktLossInfoPtr");
        return 1;
    }
    // A negated range, so that a NaN ratio, for which both comparisons are false, is rejected too.
    if (!AudIsSendChannel(info->channel) || !(info->lossRatio >= 0.0f && info->lossRatio <= 100.0f)) {
        AUD_API_LOG(AUD_LOG_ERROR, "loss ratio out of range");
        return 1;
    }
    const uint32_t ret = AudApiPostData(AUD_SER_MSG_REMOTE_PKT_LOSS, info, sizeof(*info), 1);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "send msg Failed! ret[0x%x]", ret);
        return 1;
    }
    return 0;
}

}  // extern "C"
