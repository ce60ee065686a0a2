// The peer's own codecs: control frames, HTTP request heads and answers, Base64. Written from the
// wire format alone; nothing of the library is used.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "room_peer.h"
#include "room_peer_internal.h"

namespace roompeer {

namespace {

// Encodes and decodes what the peer exchanges: control frames, HTTP heads and answers, Base64,
// JSON edits and small tar.gz archives. Outgoing messages pass from the DeviceMsg factories
// through EncodeDeviceMsg and EncodeBlock to EncodeFrame, while DecodeClientFrame takes a received
// frame apart. The outer frame length is little-endian but the fields inside are big-endian, so
// the two families of helpers must not be swapped. ParseHttpHead fills the request that Header,
// Query and ActionId read later. The JSON functions scan text for a key and do no real parsing.
// Nothing here keeps state between calls.
void PutBe16(Bytes &b, uint16_t v)
{
    b.push_back(char(v >> 8));
    b.push_back(char(v & 0xff));
}

void PutBe32(Bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(char((v >> shift) & 0xff));
    }
}

void PutLe32(Bytes &b, uint32_t v)
{
    for (int shift = 0; shift <= 24; shift += 8) {
        b.push_back(char((v >> shift) & 0xff));
    }
}

}  // namespace

uint16_t GetBe16(const char *p)
{
    // Read as unsigned, since a plain char of 0x80 or more could be negative and spoil the other
    // byte; the caller must have two bytes at p.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint16_t((u[0] << 8) | u[1]);
}

uint32_t GetBe32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

uint32_t GetLe32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (uint32_t(u[3]) << 24) | (uint32_t(u[2]) << 16) | (uint32_t(u[1]) << 8) | uint32_t(u[0]);
}

DeviceMsg DeviceMsg::Compact(uint16_t id, uint32_t p1, uint32_t p2, uint16_t sub)
{
    DeviceMsg m;
    m.compact = true;
    m.id = id;
    m.sub = sub;
    m.p1 = p1;
    m.p2 = p2;
    return m;
}

DeviceMsg DeviceMsg::Data(uint16_t id, Bytes body, uint16_t sub)
{
    DeviceMsg m;
    m.compact = false;
    m.id = id;
    m.sub = sub;
    m.body = std::move(body);
    return m;
}

DeviceMsg DeviceMsg::Json(uint16_t id, const std::string &text, uint16_t sub)
{
    Bytes body = text;
    // The closing NUL counts as part of the body, so the text {} is sent with data length 3.
    body.push_back('\0');
    return Data(id, std::move(body), sub);
}

Bytes EncodeDeviceMsg(const DeviceMsg &msg)
{
    Bytes b;
    // The compact form is always 16 bytes and has no length field; the other form has a 12-byte
    // head whose length counts the body alone.
    if (msg.compact) {
        b = "cccc";
        PutBe16(b, msg.id);
        PutBe16(b, msg.sub);
        PutBe32(b, msg.p1);
        PutBe32(b, msg.p2);
    } else {
        b = "dddd";
        PutBe16(b, msg.id);
        PutBe16(b, msg.sub);
        PutBe32(b, uint32_t(msg.body.size()));
        b += msg.body;
    }
    return b;
}

Bytes EncodeBlock(const std::vector<DeviceMsg> &msgs)
{
    Bytes b;
    for (const DeviceMsg &m : msgs) {
        b += EncodeDeviceMsg(m);
    }
    return b;
}

Bytes EncodeFrame(const Bytes &inner, const std::string &tag)
{
    Bytes b = tag.substr(0, 4);
    // The tag is cut or padded with NULs to exactly 4 bytes, and the length written next excludes
    // the 8-byte head: a compact message gives length 16 and a frame of 24 bytes.
    b.resize(4, '\0');
    PutLe32(b, uint32_t(inner.size()));
    b += inner;
    return b;
}

std::string TagForSerial(uint32_t serial)
{
    char text[16];
    // Serial 7 gives "[07]". The tag keeps four characters, so 100 gives "[100" without the
    // closing bracket.
    std::snprintf(text, sizeof(text), "[%02u]", serial);
    return std::string(text, 4);
}

std::string ClientMsg::Text() const
{
    size_t nul = body.find('\0');
    return body.substr(0, nul);
}

// Checks from the outside in, each one making the next read possible; a failed check returns with
// error set and the fields read so far. With idWidth 32 and a body of 8 bytes, n is 40, the outer
// length 52 and the frame 60 bytes.
ClientMsg DecodeClientFrame(const Bytes &frame, size_t idWidth)
{
    ClientMsg m;
    m.raw = frame;
    if (frame.size() < 8) {
        m.error = "frame shorter than its 8-byte head";
        return m;
    }
    m.tag = frame.substr(0, 4);
    m.outerLength = GetLe32(frame.data() + 4);
    if (frame.size() - 8 != m.outerLength) {
        m.error = "outer length " + std::to_string(m.outerLength) + " but " + std::to_string(frame.size() - 8) +
                  " bytes follow";
        return m;
    }
    const char *inner = frame.data() + 8;
    size_t innerLen = m.outerLength;
    if (innerLen < 12) {
        m.error = "inner block shorter than the 12-byte message head";
        return m;
    }
    if (std::memcmp(inner, "dddd", 4) != 0) {
        m.error = "inner block does not start with \"dddd\"";
        return m;
    }
    m.id = GetBe16(inner + 4);
    m.sub = GetBe16(inner + 6);
    m.n = GetBe32(inner + 8);
    // Widened before adding, so on a 64-bit build a length near 2^32 cannot wrap around; bytes
    // left over after the message fail too.
    if (size_t(m.n) + 12 != innerLen) {
        m.error = "data length " + std::to_string(m.n) + " does not fill the inner block of " +
                  std::to_string(innerLen) + " bytes (one message per frame)";
        return m;
    }
    if (m.n < idWidth) {
        m.error = "data length " + std::to_string(m.n) + " shorter than the session identifier (" +
                  std::to_string(idWidth) + ")";
        return m;
    }
    m.transmitId.assign(inner + 12, idWidth);
    m.body.assign(inner + 12 + idWidth, m.n - idWidth);
    return m;
}

// ---------------------------------------------------------------------------------------------
// HTTP
// ---------------------------------------------------------------------------------------------

std::optional<std::string> HttpRequest::Header(const std::string &name) const
{
    for (const auto &h : headers) {
        // Names match whatever their case and the first match wins; the value comes back as
        // ParseHttpHead stored it, with any blanks after the colon.
        if (h.first.size() == name.size() && strncasecmp(h.first.c_str(), name.c_str(), name.size()) == 0) {
            return h.second;
        }
    }
    return std::nullopt;
}

// The first match wins, case matters and nothing is percent-decoded. For /x?a=1&b, a gives "1", b
// gives an empty string and c gives nullopt.
std::optional<std::string> HttpRequest::Query(const std::string &name) const
{
    size_t q = target.find('?');
    if (q == std::string::npos) {
        return std::nullopt;
    }
    std::string query = target.substr(q + 1);
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string part = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = part.find('=');
        if (part.substr(0, eq) == name) {
            return eq == std::string::npos ? std::string() : part.substr(eq + 1);
        }
        if (amp == std::string::npos) {
            break;
        }
        pos = amp + 1;
    }
    return std::nullopt;
}

std::string HttpRequest::ActionId() const
{
    // rfind with position 0 only tests the prefix. Another path and a missing ActionID give the
    // same empty string.
    if (target.rfind("/action.cgi?", 0) != 0) {
        return std::string();
    }
    return Query("ActionID").value_or(std::string());
}

// Headers are appended, so req should come in fresh; on false it holds what was parsed up to the
// bad line.
bool ParseHttpHead(const std::string &head, HttpRequest &req, std::string &error)
{
    // head: everything before the blank line, lines separated by CRLF.
    size_t lineEnd = head.find("\r\n");
    req.requestLine = head.substr(0, lineEnd);
    size_t sp1 = req.requestLine.find(' ');
    size_t sp2 = sp1 == std::string::npos ? std::string::npos : req.requestLine.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) {
        error = "request line without method, target and version";
        return false;
    }
    req.method = req.requestLine.substr(0, sp1);
    req.target = req.requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = req.requestLine.substr(sp2 + 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        std::string line = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? head.size() : end + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            error = "header line without a name and ':'";
            return false;
        }
        req.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    return true;
}

// Accepts digits with blanks or tabs around them: " 42 " gives 42, while "", "-1" and "42x" fail.
// length may have been changed even when the result is false.
bool ParseContentLength(const std::string &value, size_t &length)
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
        ++i;
    }
    size_t digits = 0;
    length = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i, ++digits) {
        if (digits > 9) {
            return false;
        }
        length = length * 10 + size_t(value[i] - '0');
    }
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
        ++i;
    }
    return digits > 0 && i == value.size();
}

static const char *ReasonText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 423: return "Locked";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

Bytes BuildHttpAnswer(const HttpAnswer &answer)
{
    if (!answer.raw.empty()) {
        return answer.raw;
    }
    std::string b = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonText(answer.status) + "\r\n";
    if (!answer.contentType.empty()) {
        b += "Content-Type: " + answer.contentType + "\r\n";
    }
    // Sent for an empty body too, since on a kept-alive connection the client has no other sign of
    // where the answer ends.
    b += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    b += answer.closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    b += "\r\n";
    b += answer.body;
    return b;
}

// ---------------------------------------------------------------------------------------------
// Base64 and the small text scans the peer does on its own answers
// ---------------------------------------------------------------------------------------------

std::string Base64(const Bytes &data)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    const auto *u = reinterpret_cast<const unsigned char *>(data.data());
    // Three bytes make four characters; one or two left over are filled up with zero bits and the
    // output with '=': the single byte 'M' gives "TQ==".
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = (uint32_t(u[i]) << 16) | (uint32_t(u[i + 1]) << 8) | u[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = data.size() - i;
    if (rest == 1) {
        uint32_t v = uint32_t(u[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t(u[i]) << 16) | (uint32_t(u[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> JsonTextMember(const std::string &json, const std::string &name)
{
    // Finds the first such key at any depth, and only when no blanks stand around the colon.
    std::string key = "\"" + name + "\":\"";
    size_t at = json.find(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::string out;
    for (size_t i = at + key.size(); i < json.size(); ++i) {
        char c = json[i];
        if (c == '"') {
            return out;
        }
        if (c == '\\' && i + 1 < json.size()) {
            // The backslash is dropped and the next character taken as it is, so an escaped quote
            // does not end the text.
            c = json[++i];
        }
        out += c;
    }
    return std::nullopt;
}

std::optional<uint32_t> JsonNumberMember(const std::string &json, const std::string &name)
{
    std::string key = "\"" + name + "\":";
    size_t at = json.find(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    size_t i = at + key.size();
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < json.size() && json[i] >= '0' && json[i] <= '9' && digits < 10; ++i, ++digits) {
        v = v * 10 + uint64_t(json[i] - '0');
    }
    // Ten digits can exceed 32 bits, hence the 64-bit sum: 4294967295 is returned, 4294967296 is
    // not. A sign or quote gives no digits and so nullopt.
    if (digits == 0 || v > 0xffffffffULL) {
        return std::nullopt;
    }
    return uint32_t(v);
}

namespace {

// Where the member's key starts and where its value ends (one past), or false.
bool FindMember(const std::string &json, const std::string &name, size_t &keyAt, size_t &valueAt, size_t &end)
{
    // In {"a":1,"b":[2,3]} the member b gives keyAt 7, valueAt 11 and end 16. On false valueAt and
    // end stay unset, so callers must test the result first.
    std::string key = "\"" + name + "\":";
    keyAt = json.find(key);
    if (keyAt == std::string::npos) {
        return false;
    }
    valueAt = keyAt + key.size();
    int depth = 0;
    bool inText = false;
    for (size_t i = valueAt; i < json.size(); ++i) {
        char c = json[i];
        if (inText) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inText = false;
                if (depth == 0) {
                    end = i + 1;
                    return true;
                }
            }
            continue;
        }
        if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the enclosing object, so the value ended
            // just before it.
            if (depth == 0) {
                end = i;
                return true;
            }
            if (--depth == 0) {
                end = i + 1;
                return true;
            }
        } else if (c == ',' && depth == 0) {
            end = i;
            return true;
        }
    }
    end = json.size();
    return true;
}

}  // namespace

std::string JsonWithout(const std::string &json, const std::string &name)
{
    size_t keyAt;
    size_t valueAt;
    size_t end;
    if (!FindMember(json, name, keyAt, valueAt, end)) {
        return json;
    }
    // One comma goes with the member, the one after it or else the one before: {"a":1,"b":2}
    // becomes {"b":2} or {"a":1}, and a lone member leaves {}.
    if (end < json.size() && json[end] == ',') {
        ++end;
    } else if (keyAt > 0 && json[keyAt - 1] == ',') {
        --keyAt;
    }
    return json.substr(0, keyAt) + json.substr(end);
}

// rawValue is inserted as it stands, so a text needs its own quotes. A missing member is not
// added; the JSON comes back unchanged.
std::string JsonWith(const std::string &json, const std::string &name, const std::string &rawValue)
{
    size_t keyAt;
    size_t valueAt;
    size_t end;
    if (!FindMember(json, name, keyAt, valueAt, end)) {
        return json;
    }
    return json.substr(0, valueAt) + rawValue + json.substr(end);
}

// ---------------------------------------------------------------------------------------------
// Archives for the CA-bundle server
// ---------------------------------------------------------------------------------------------

namespace {

uint32_t Crc32(const Bytes &data)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void PutOctal(Bytes &block, size_t offset, size_t width, uint64_t value)
{
    // width - 1 octal digits and a NUL
    char text[32];
    std::snprintf(text, sizeof(text), "%0*llo", int(width - 1), static_cast<unsigned long long>(value));
    // Only width - 1 characters are written; the closing NUL is the zero fill already in the
    // block. With width 8, 0644 becomes "0000644".
    block.replace(offset, width - 1, text, width - 1);
}

Bytes TarHeader(const TarEntry &e)
{
    Bytes h(512, '\0');
    // Stops at 99 bytes so the 100-byte name field keeps a closing NUL; both lengths agree, so the
    // header stays 512 bytes.
    h.replace(0, std::min<size_t>(e.name.size(), 99), e.name, 0, 99);
    PutOctal(h, 100, 8, e.type == '5' ? 0755 : 0644);
    PutOctal(h, 108, 8, 0);
    PutOctal(h, 116, 8, 0);
    PutOctal(h, 124, 12, e.type == '5' ? 0 : e.data.size());
    PutOctal(h, 136, 12, 1700000000);
    h[156] = e.type;
    h.replace(257, 6, "ustar\0", 6);
    h.replace(263, 2, "00");
    // The checksum is taken with its own field as blanks.
    h.replace(148, 8, "        ");
    uint32_t sum = 0;
    for (unsigned char c : h) {
        sum += c;
    }
    char text[8];
    // 512 bytes add up to at most 130560, octal 377000, so six digits are enough.
    std::snprintf(text, sizeof(text), "%06o", sum);
    h.replace(148, 6, text, 6);
    h[154] = '\0';
    h[155] = ' ';
    return h;
}

}  // namespace

Bytes MakeTgz(const std::vector<TarEntry> &entries)
{
    Bytes tar;
    for (const TarEntry &e : entries) {
        tar += TarHeader(e);
        if (e.type != '5') {
            tar += e.data;
            // Fills the data to a multiple of 512: 100 bytes get 412 more, and the outer remainder
            // makes it 0 when the size already fits.
            tar.append((512 - e.data.size() % 512) % 512, '\0');
        }
    }
    tar.append(1024, '\0');

    Bytes gz("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    size_t pos = 0;
    do {
        // A stored block has a 16-bit length, so 66048 tar bytes go out as 65535 and 513; the
        // length is followed by its complement.
        size_t len = std::min<size_t>(65535, tar.size() - pos);
        bool last = pos + len == tar.size();
        gz.push_back(last ? 1 : 0);  // stored block
        gz.push_back(char(len & 0xff));
        gz.push_back(char(len >> 8));
        gz.push_back(char(~len & 0xff));
        gz.push_back(char((~len >> 8) & 0xff));
        gz.append(tar, pos, len);
        pos += len;
    } while (pos < tar.size());
    // The trailer covers the uncompressed tar, not gz, and both numbers are little-endian.
    PutLe32(gz, Crc32(tar));
    PutLe32(gz, uint32_t(tar.size()));
    return gz;
}

}  // namespace roompeer
