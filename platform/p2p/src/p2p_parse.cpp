// What the daemon says, read strictly: every field is checked for its form before it is kept,
// since device names and group names come from other machines.
#include <arpa/inet.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vyra_p2p.h"

namespace {

// Turns the daemon's text into event fields and peer details. VyraP2pParseEvent strips line ends
// and a priority prefix, picks a branch by the event's name, takes values by key, by quotes or by
// position, and checks them before Copy stores them. Where a peer can choose part of the line, the
// branch decides whether the first or the last match of a key is believed. Nothing is kept between
// calls, and the output counts only when the result is VYRA_P2P_OK.
bool IsMac(const std::string &s)
{
    if (s.size() != 17u) {
        return false;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const bool colon = i % 3u == 2u;
        if (colon ? s[i] != ':' : !isxdigit(static_cast<unsigned char>(s[i]))) {
            return false;
        }
    }
    return true;
}

bool IsIp(const std::string &s)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

bool IsIfname(const std::string &s)
{
    if (s.empty() || s.size() >= VYRA_P2P_IFNAME_LEN) {
        return false;
    }
    for (char c : s) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') {
            return false;
        }
    }
    return true;
}

// The value of " key=" up to the next blank; found must be the first (fields before any
// peer text) or the last occurrence (fields after it), as the caller knows.
bool Field(const std::string &line, const char *key, bool last, std::string *out)
{
    // The leading blank makes the key match whole: " ip_addr=" is not found inside " go_ip_addr=",
    // where an underscore stands before ip_addr.
    const std::string k = std::string(" ") + key + "=";
    size_t at = last ? line.rfind(k) : line.find(k);
    if (at == std::string::npos) {
        return false;
    }
    at += k.size();
    size_t end = line.find(' ', at);
    *out = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return true;
}

// size must be at least 1, since size - 1u would wrap at 0. Longer text is cut to fit, so callers
// check the length first where a cut value would mislead.
void Copy(char *dst, size_t size, const std::string &s)
{
    size_t n = s.size() < size - 1u ? s.size() : size - 1u;
    memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

// The quoted device name: from "name='" to the quote that ends the field, i.e. the one
// followed by " <key>=" or by the end of the line. Escapes (\xNN, \\, \') are undone.
bool DeviceName(const std::string &line, std::string *out)
{
    size_t at = line.find(" name='");
    if (at == std::string::npos) {
        return false;
    }
    at += 7u;
    size_t end = std::string::npos;
    // A quote inside the name is passed over. In name='it's a name' config_methods=0x188 the first
    // quote is followed by s and skipped; the next is followed by a blank and config_methods=, so
    // it ends the field.
    for (size_t q = line.find('\'', at); q != std::string::npos; q = line.find('\'', q + 1u)) {
        if (q + 1u == line.size()) {
            end = q;
            break;
        }
        if (line[q + 1u] == ' ') {
            size_t eq = line.find('=', q + 2u);
            size_t sp = line.find(' ', q + 2u);
            // The next word must have its = before the following blank, with at least one
            // character ahead of it; the loop below allows only lower-case letters and underscores
            // there.
            bool key = eq != std::string::npos && (sp == std::string::npos || eq < sp) && eq > q + 2u;
            for (size_t i = q + 2u; key && i < eq; ++i) {
                key = islower(static_cast<unsigned char>(line[i])) || line[i] == '_';
            }
            if (key) {
                end = q;
                break;
            }
        }
    }
    if (end == std::string::npos) {
        return false;
    }
    std::string raw = line.substr(at, end - at);
    std::string name;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1u < raw.size()) {
            char n = raw[i + 1u];
            if (n == 'x' && i + 3u < raw.size() && isxdigit(static_cast<unsigned char>(raw[i + 2u])) &&
                isxdigit(static_cast<unsigned char>(raw[i + 3u]))) {
                name += static_cast<char>(strtol(raw.substr(i + 2u, 2u).c_str(), nullptr, 16));
                i += 3u;
                continue;
            }
            if (n == '\\' || n == '\'' || n == '"') {
                name += n;
                ++i;
                continue;
            }
        }
        name += raw[i];
    }
    // A name that doesn't fit with its closing NUL is refused, not cut. A decoded \x00 is refused
    // too, as it would end the C string early and hide the rest.
    if (name.size() >= VYRA_P2P_NAME_LEN || name.find('\0') != std::string::npos) {
        return false;
    }
    *out = name;
    return true;
}

// The first blank-separated word after the event name.
std::string Word(const std::string &line, size_t index)
{
    size_t pos = 0;
    // Each round steps over one blank. For "P2P-GROUP-STARTED p2p-wlan0-0 client", index 0 gives
    // p2p-wlan0-0 and index 1 gives client. Too few words give an empty string, which the callers'
    // checks refuse.
    for (size_t i = 0; i <= index; ++i) {
        size_t sp = line.find(' ', pos);
        if (sp == std::string::npos) {
            return std::string();
        }
        pos = sp + 1u;
    }
    size_t end = line.find(' ', pos);
    return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

bool StatusField(const std::string &line, int32_t *status)
{
    std::string v;
    // An empty value is refused here because strtol would read it as 0 with nothing left over,
    // which looks like a valid status.
    if (!Field(line, "status", true, &v) || v.empty()) {
        return false;
    }
    char *end = nullptr;
    long n = strtol(v.c_str(), &end, 10);
    if (*end != '\0' || n < -1000 || n > 1000) {
        return false;
    }
    *status = static_cast<int32_t>(n);
    return true;
}

}  // namespace

extern "C" int VyraP2pParseEvent(const char *text, uint32_t len, VyraP2pEvent *out)
{
    if (text == nullptr || out == nullptr) {
        return VYRA_P2P_E_PARAM;
    }
    // Cleared first, so fields the line doesn't carry read as empty or 0 even when the caller
    // reuses the struct. kind may already be set when a later check fails, so only the return
    // value tells whether the event is valid.
    memset(out, 0, sizeof(*out));
    std::string line(text, strnlen(text, len));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    // The prefix is a level in angle brackets, as in <3>. Its closing bracket may stand at index 3
    // at most; anything longer is refused.
    if (line.size() > 2u && line[0] == '<') {
        size_t gt = line.find('>');
        if (gt == std::string::npos || gt > 3u) {
            return VYRA_P2P_E_PARAM;
        }
        line.erase(0, gt + 1u);
    }
    const std::string name = line.substr(0, line.find(' '));
    std::string v;
    if (name == "P2P-DEVICE-FOUND") {
        std::string dev;
        if (!Field(line, "p2p_dev_addr", false, &dev) || !IsMac(dev) || !DeviceName(line, &v)) {
            return VYRA_P2P_E_PARAM;
        }
        out->kind = VYRA_P2P_EV_DEVICE_FOUND;
        Copy(out->addr, sizeof(out->addr), dev);
        Copy(out->name, sizeof(out->name), v);
        std::string isNew;
        // Only new=0 marks a device as already known; a missing field counts as new.
        out->isNew = !Field(line, "new", true, &isNew) || isNew != "0" ? 1u : 0u;
        return VYRA_P2P_OK;
    }
    if (name == "P2P-DEVICE-LOST") {
        if (!Field(line, "p2p_dev_addr", false, &v) || !IsMac(v)) {
            return VYRA_P2P_E_PARAM;
        }
        out->kind = VYRA_P2P_EV_DEVICE_LOST;
        Copy(out->addr, sizeof(out->addr), v);
        return VYRA_P2P_OK;
    }
    // The daemon says it is going away: the link is lost, whatever the socket still does.
    if (name == "CTRL-EVENT-TERMINATING") {
        out->kind = VYRA_P2P_EV_LINK_LOST;
        return VYRA_P2P_OK;
    }
    if (name == "P2P-FIND-STOPPED") {
        out->kind = VYRA_P2P_EV_FIND_STOPPED;
        return VYRA_P2P_OK;
    }
    if (name == "P2P-GO-NEG-SUCCESS") {
        out->kind = VYRA_P2P_EV_GO_NEG_SUCCESS;
        // The address is optional: if it is missing or malformed, the event still goes out with
        // addr empty.
        if (Field(line, "peer_dev", false, &v) && IsMac(v)) {
            Copy(out->addr, sizeof(out->addr), v);
        }
        return VYRA_P2P_OK;
    }
    if (name == "P2P-GO-NEG-FAILURE") {
        out->kind = VYRA_P2P_EV_GO_NEG_FAILURE;
        if (!StatusField(line, &out->status)) {
            return VYRA_P2P_E_PARAM;
        }
        return VYRA_P2P_OK;
    }
    if (name == "P2P-GROUP-FORMATION-FAILURE") {
        out->kind = VYRA_P2P_EV_GROUP_FORMATION_FAILURE;
        return VYRA_P2P_OK;
    }
    if (name == "P2P-GROUP-STARTED" || name == "P2P-GROUP-REMOVED") {
        const std::string ifname = Word(line, 0);
        const std::string role = Word(line, 1);
        if (!IsIfname(ifname) || (role != "GO" && role != "client")) {
            return VYRA_P2P_E_PARAM;
        }
        out->kind = name == "P2P-GROUP-STARTED" ? VYRA_P2P_EV_GROUP_STARTED : VYRA_P2P_EV_GROUP_REMOVED;
        Copy(out->ifname, sizeof(out->ifname), ifname);
        out->isGo = role == "GO" ? 1u : 0u;
        if (out->kind == VYRA_P2P_EV_GROUP_STARTED) {
            // These follow the group's name, which the peer chose: the last occurrence counts.
            if (Field(line, "go_dev_addr", true, &v) && IsMac(v)) {
                Copy(out->addr, sizeof(out->addr), v);
            }
            if (Field(line, "ip_addr", true, &v) && IsIp(v)) {
                Copy(out->ip, sizeof(out->ip), v);
            }
            if (Field(line, "go_ip_addr", true, &v) && IsIp(v)) {
                Copy(out->goIp, sizeof(out->goIp), v);
            }
        }
        return VYRA_P2P_OK;
    }
    if (name == "P2P-PROV-DISC-PBC-RESP") {
        v = Word(line, 0);
        if (!IsMac(v)) {
            return VYRA_P2P_E_PARAM;
        }
        out->kind = VYRA_P2P_EV_PROV_DISC_PBC_RESP;
        Copy(out->addr, sizeof(out->addr), v);
        return VYRA_P2P_OK;
    }
    if (name == "P2P-PROV-DISC-FAILURE") {
        // The address is required, but the status is not: without a usable one it stays 0.
        if (!Field(line, "p2p_dev_addr", false, &v) || !IsMac(v)) {
            return VYRA_P2P_E_PARAM;
        }
        out->kind = VYRA_P2P_EV_PROV_DISC_FAILURE;
        Copy(out->addr, sizeof(out->addr), v);
        (void)StatusField(line, &out->status);
        return VYRA_P2P_OK;
    }
    return VYRA_P2P_E_PARAM;
}

// device_name is required, while a missing group_capab leaves persistent at 0. A name too long for
// the caller's buffer or for VYRA_P2P_NAME_LEN gives an error, not a cut name.
extern "C" int VyraP2pParsePeer(const char *answer, uint32_t len, char *name, uint32_t nameSize, uint8_t *persistent)
{
    if (answer == nullptr || name == nullptr || nameSize == 0u || persistent == nullptr) {
        return VYRA_P2P_E_PARAM;
    }
    name[0] = '\0';
    *persistent = 0;
    const std::string text(answer, strnlen(answer, len));
    if (text.compare(0, 4, "FAIL") == 0 || text.empty()) {
        return VYRA_P2P_E_COMMAND;
    }
    size_t pos = 0;
    bool sawName = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string l = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1u;
        if (l.compare(0, 12, "device_name=") == 0) {
            std::string n = l.substr(12);
            if (n.size() >= nameSize || n.size() >= VYRA_P2P_NAME_LEN) {
                return VYRA_P2P_E_PARAM;
            }
            Copy(name, nameSize, n);
            sawName = true;
        } else if (l.compare(0, 12, "group_capab=") == 0) {
            // Base 0 lets strtoul take the 0x form. Only bit 0x02 is tested: 0x2 and 0x3 give 1,
            // 0x0 and 0x1 give 0.
            unsigned long cap = strtoul(l.c_str() + 12, nullptr, 0);
            *persistent = (cap & 0x02u) != 0u ? 1u : 0u;
        }
    }
    return sawName ? VYRA_P2P_OK : VYRA_P2P_E_PARAM;
}
