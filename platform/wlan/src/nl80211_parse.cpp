/*
 * Walks received netlink bytes level by level: messages, the attributes inside them, and the
 * attributes nested in the supported-types attribute. ForEachMessage and ForEachAttr do the length
 * checks and hand each payload to a lambda, which picks out the family id or gathers the type bits
 * of a device. Headers are copied out with memcpy, so the input needs no alignment. A length that
 * does not fit ends the walk, but what earlier messages put into the map stays there.
 */
#include "nl80211_parse.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <cstring>

namespace vyra::wlan {

namespace {

// Rounds up to netlink's 4-byte boundary: 5 becomes 8, and 8 stays 8.
constexpr size_t Align4(size_t n) { return (n + 3u) & ~size_t{3}; }

// Calls fn(type, payload, payloadLen) for each attribute of [data, data + len); false when one
// does not fit.
template <class Fn>
bool ForEachAttr(const uint8_t *data, size_t len, Fn fn)
{
    size_t off = 0;
    while (off + sizeof(nlattr) <= len) {
        nlattr a;
        std::memcpy(&a, data + off, sizeof(a));
        // A length of 0 would leave off unchanged and loop forever. The loop condition keeps off
        // below len, so len - off cannot wrap.
        if (a.nla_len < sizeof(nlattr) || a.nla_len > len - off) {
            return false;
        }
        fn(static_cast<uint16_t>(a.nla_type & NLA_TYPE_MASK), data + off + sizeof(nlattr), a.nla_len - sizeof(nlattr));
        // The step may pass len when the last attribute has no padding: with len 5 and nla_len 5,
        // off becomes 8 and the loop ends.
        off += Align4(a.nla_len);
    }
    return true;
}

bool ReadU32(const uint8_t *p, size_t n, uint32_t *v)
{
    if (n < sizeof(uint32_t)) {
        return false;
    }
    std::memcpy(v, p, sizeof(*v));
    return true;
}

// Calls fn(type, payload, payloadLen) with each message's body past the generic header.
template <class Fn>
ParseResult ForEachMessage(const uint8_t *data, size_t len, Fn fn)
{
    size_t off = 0;
    while (off + sizeof(nlmsghdr) <= len) {
        nlmsghdr h;
        std::memcpy(&h, data + off, sizeof(h));
        if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > len - off) {
            return ParseResult::kError;
        }
        if (h.nlmsg_type == NLMSG_DONE) {
            return ParseResult::kDone;
        }
        // A netlink acknowledgement has this type too and would count as an error, so requests
        // must not ask for one.
        if (h.nlmsg_type == NLMSG_ERROR) {
            return ParseResult::kError;
        }
        const size_t body = h.nlmsg_len - sizeof(nlmsghdr);
        if (body >= GENL_HDRLEN) {
            if (!fn(h.nlmsg_type, data + off + NLMSG_HDRLEN + GENL_HDRLEN, body - GENL_HDRLEN)) {
                return ParseResult::kError;
            }
        }
        off += NLMSG_ALIGN(h.nlmsg_len);
    }
    return ParseResult::kMore;
}

}  // namespace

uint16_t ParseFamilyId(const uint8_t *data, size_t len)
{
    uint16_t id = 0;
    ForEachMessage(data, len, [&](uint16_t type, const uint8_t *body, size_t n) {
        if (type != GENL_ID_CTRL) {
            return true;
        }
        return ForEachAttr(body, n, [&](uint16_t at, const uint8_t *p, size_t pn) {
            if (at == CTRL_ATTR_FAMILY_ID && pn >= sizeof(uint16_t)) {
                std::memcpy(&id, p, sizeof(id));
            }
        });
    });
    return id;
}

ParseResult ParseWiphyDump(const uint8_t *data, size_t len, uint16_t family, IftypeMap *map)
{
    return ForEachMessage(data, len, [&](uint16_t type, const uint8_t *body, size_t n) {
        if (type != family || family == 0) {
            return true;
        }
        bool haveWiphy = false;
        uint32_t wiphy = 0;
        uint32_t bits = 0;
        bool nestedOk = true;
        const bool ok = ForEachAttr(body, n, [&](uint16_t at, const uint8_t *p, size_t pn) {
            if (at == NL80211_ATTR_WIPHY) {
                haveWiphy = ReadU32(p, pn, &wiphy);
            } else if (at == NL80211_ATTR_SUPPORTED_IFTYPES) {
                // The walk stands left of && so that it runs even after an earlier failure, which
                // a later good list cannot clear. The nested attribute's type is itself the bit
                // number: types 8 and 9 give 0x300.
                nestedOk = ForEachAttr(p, pn, [&](uint16_t it, const uint8_t *, size_t) {
                    if (it < 32) {
                        bits |= 1u << it;
                    }
                }) && nestedOk;
            }
        });
        if (!ok || !nestedOk) {
            return false;
        }
        // At the limit, a device already in the map still gains bits; only new ones are dropped.
        if (haveWiphy && (map->count(wiphy) != 0 || map->size() < kMaxWiphys)) {
            (*map)[wiphy] |= bits;
        }
        return true;
    });
}

}  // namespace vyra::wlan
