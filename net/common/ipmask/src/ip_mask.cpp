/*
 * Chooses a masker by the separators in the text: a '.' tries the IPv4 form first, and only if
 * that refuses the text does a ':' lead to the IPv6 form. Both maskers cut the text with the same
 * splitter, judge it by length and part sizes alone, and print the kept parts around fixed stars.
 * Characters are not checked to be digits. The output is zeroed before an attempt, so a refused
 * text leaves an empty string.
 */
#include "vyra_ip_mask.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits text at separator; runs of separators count as one.
std::vector<std::string> SplitRuns(const char *text, char separator, size_t maxParts)
{
    std::vector<std::string> parts;
    const char *p = text;
    while (*p != '\0' && parts.size() < maxParts) {
        while (*p == separator) {
            ++p;
        }
        // A separator run at the end of the text adds no empty part.
        if (*p == '\0') {
            break;
        }
        const char *end = p;
        while (*end != '\0' && *end != separator) {
            ++end;
        }
        parts.emplace_back(p, static_cast<size_t>(end - p));
        p = end;
    }
    return parts;
}

bool MaskIpv4(const char *address, size_t len, char *out, unsigned int size)
{
    if (len < 7 || len > 15) {
        return false;
    }
    std::vector<std::string> parts = SplitRuns(address, '.', 4);
    if (parts.size() < 4) {
        return false;
    }
    for (const std::string &part : parts) {
        if (part.size() > 3) {
            return false;
        }
    }
    (void)std::snprintf(out, size, "%s.%s.%s.%s", parts[0].c_str(), "**", "**", parts[3].c_str());
    return true;
}

void MaskIpv6(const char *address, size_t len, char *out, unsigned int size)
{
    if (len < 15 || len > 45) {
        return;
    }
    // The limit of 12 lies above the 10 parts accepted below, so a text of 11 parts is seen as
    // such and not cut to an accepted count.
    std::vector<std::string> parts = SplitRuns(address, ':', 12);
    for (const std::string &part : parts) {
        if (part.size() > 4) {
            return;
        }
    }
    const char *m = "****";
    // Eight parts print at most 39 characters (32 and 7 colons), which fits the smallest accepted
    // output.
    if (parts.size() == 8) {
        (void)std::snprintf(out, size, "%s:%s:%s:%s:%s:%s:%s:%s", parts[0].c_str(), parts[1].c_str(), m, m, m, m,
                            parts[6].c_str(), parts[7].c_str());
    } else if (parts.size() == 10) {
        (void)std::snprintf(out, size, "%s:%s:%s:%s:%s:%s:%s:%s:%s:%s", parts[0].c_str(), parts[1].c_str(), m, m, m,
                            m, parts[6].c_str(), parts[7].c_str(), parts[8].c_str(), parts[9].c_str());
    }
}

} // namespace

extern "C" void VyraIpMaskText(const char *address, char *out, unsigned int size)
{
    if (address == nullptr || out == nullptr || size < VYRA_IP_MASK_MIN_OUT) {
        return;
    }
    const size_t len = std::strlen(address);
    if (std::strchr(address, '.') != nullptr) {
        std::memset(out, 0, size);
        if (MaskIpv4(address, len, out, size)) {
            return;
        }
    }
    if (std::strchr(address, ':') != nullptr) {
        std::memset(out, 0, size);
        MaskIpv6(address, len, out, size);
    }
}
