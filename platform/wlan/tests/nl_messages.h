// Building generic netlink answers (nl80211 wiphy messages, the controller's family answer, the
// dump's end) for the WLAN layer's tests and its fuzz seeds.
#ifndef VYRA_WLAN_NL_MESSAGES_H
#define VYRA_WLAN_NL_MESSAGES_H

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <cstdint>
#include <cstring>
#include <vector>
#include "vyra_test_bytes.h"

namespace wlan_test {

// nla_len holds the length without padding while the buffer grows by the padded one: a 2-byte id
// gives nla_len 6 and takes 8 bytes. The payload must not point into out, since resize may move
// its storage.
inline void PutAttr(std::vector<uint8_t> *out, uint16_t type, const void *payload, size_t len)
{
    nlattr a{};
    a.nla_len = static_cast<uint16_t>(NLA_HDRLEN + len);
    a.nla_type = type;
    const size_t at = out->size();
    out->resize(at + NLA_ALIGN(a.nla_len), 0);
    std::memcpy(out->data() + at, &a, sizeof(a));
    if (len > 0) {
        std::memcpy(out->data() + at + NLA_HDRLEN, payload, len);
    }
}

// The attributes must already be padded, as PutAttr leaves them; then the message length is a
// multiple of 4.
inline std::vector<uint8_t> Message(uint16_t type, const std::vector<uint8_t> &attrs)
{
    std::vector<uint8_t> out(NLMSG_HDRLEN + GENL_HDRLEN, 0);
    nlmsghdr h{};
    h.nlmsg_len = static_cast<uint32_t>(out.size() + attrs.size());
    h.nlmsg_type = type;
    std::memcpy(out.data(), &h, sizeof(h));
    vyra::test::Append(out, attrs);
    return out;
}

// A wiphy message: its index and, when types is not empty, the interface types it supports.
inline std::vector<uint8_t> Wiphy(uint16_t family, uint32_t index, const std::vector<uint16_t> &types)
{
    std::vector<uint8_t> attrs;
    PutAttr(&attrs, NL80211_ATTR_WIPHY, &index, sizeof(index));
    if (!types.empty()) {
        std::vector<uint8_t> nested;
        // The interface type is the attribute's type and there is no payload, so {8, 9} becomes
        // two bare 4-byte headers.
        for (uint16_t t : types) {
            PutAttr(&nested, t, nullptr, 0);
        }
        // The reader masks the nested flag off with NLA_TYPE_MASK before it compares types.
        PutAttr(&attrs, NL80211_ATTR_SUPPORTED_IFTYPES | NLA_F_NESTED, nested.data(), nested.size());
    }
    return Message(family, attrs);
}

// The controller's message type is what makes ParseFamilyId look inside.
inline std::vector<uint8_t> FamilyAnswer(uint16_t id)
{
    std::vector<uint8_t> attrs;
    PutAttr(&attrs, CTRL_ATTR_FAMILY_ID, &id, sizeof(id));
    return Message(GENL_ID_CTRL, attrs);
}

// The header is followed by four zero bytes, 20 in all; the reader stops at the type and does not
// look at them.
inline std::vector<uint8_t> Done()
{
    std::vector<uint8_t> out(NLMSG_HDRLEN + 4, 0);
    nlmsghdr h{};
    h.nlmsg_len = static_cast<uint32_t>(out.size());
    h.nlmsg_type = NLMSG_DONE;
    std::memcpy(out.data(), &h, sizeof(h));
    return out;
}

// Adds no padding between the parts, so each should be a multiple of 4 long for the reader to find
// the next header.
inline std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace wlan_test

#endif
