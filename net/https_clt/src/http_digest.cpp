// Digest authentication: challenge parameters and the response hash (MD5 and SHA-256 forms).
#include <cstdlib>
#include <initializer_list>
#include <string>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "http_internal.h"

namespace {

// The order is a contract: BuildDigest reads the values by index, with 0 for realm, 1 nonce, 2
// qop, 3 algorithm and 5 opaque. Names are matched with their case.
const char *const kChallengeNames[HTTP_CHALLENGE_PARAMS] = {"realm",  "nonce",  "qop",  "algorithm",
                                                            "domain", "opaque", "stale"};

// Hash of the text in lower-case hex (32 characters for MD5, 64 for SHA-256); empty on failure.
std::string HexHash(bool sha256, const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (sha256) {
        // Goes in as the size of the digest buffer and is read afterwards as the number of bytes
        // written.
        uint32_t n = sizeof digest;
        if (VYRA_CRYPT_digest(VYRA_CRYPT_SHA256, reinterpret_cast<const unsigned char *>(text.data()),
                              static_cast<uint32_t>(text.size()), digest, &n, nullptr) != 1) {
            return std::string();
        }
        length = n;
    } else if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return std::string();
    }
    char hex[2 * EVP_MAX_MD_SIZE + 1];
    // The closing NUL goes right behind the digits: 16 bytes of MD5 fill 0 to 31, with the NUL at
    // index 32.
    httpCvtHex(digest, hex, length, 2 * length);
    std::string out(hex);
    // The hashes are secrets (the first one stands for the password): no copy stays behind.
    OPENSSL_cleanse(digest, sizeof digest);
    OPENSSL_cleanse(hex, sizeof hex);
    return out;
}

// The pieces joined in one allocation, so that no secret is left in a buffer freed while the
// text grows.
std::string Join(std::initializer_list<const std::string *> pieces)
{
    // The sizes are added up first, so that the reserve below covers all appends.
    size_t total = 0;
    for (const std::string *p : pieces) {
        total += p->size();
    }
    std::string out;
    out.reserve(total);
    for (const std::string *p : pieces) {
        out.append(*p);
    }
    return out;
}

} // namespace

// Must run before HTTPAuthor_ParseField or HttpChallengeTableClear, as both free whatever the
// value pointers hold. The names point to constants and are not freed.
void HttpChallengeTableInit(HttpChallengeTable *table)
{
    for (uint32_t i = 0; i < HTTP_CHALLENGE_PARAMS; ++i) {
        table->name[i] = kChallengeNames[i];
        table->value[i] = nullptr;
    }
}

void HttpChallengeTableClear(HttpChallengeTable *table)
{
    for (uint32_t i = 0; i < HTTP_CHALLENGE_PARAMS; ++i) {
        HttpFreeText(table->value[i]);
    }
}

extern "C" {

// Splits a list such as realm="cam", nonce=abc into the table, skipping names it does not know.
// Returns 1 for null arguments, a name of 64 characters or more, a value above 255 or lack of
// memory. Values stored before a failure stay in the table for the caller to clear.
uint32_t HTTPAuthor_ParseField(const char *text, HttpChallengeTable *table)
{
    if (text == nullptr || table == nullptr) {
        return 1;
    }
    const char *p = text;
    while (*p != '\0') {
        while (HttpIsBlank(*p)) {
            ++p;
        }
        const char *name = p;
        while (*p != '\0' && *p != '=' && *p != ',' && !HttpIsBlank(*p)) {
            ++p;
        }
        const size_t nameLength = static_cast<size_t>(p - name);
        if (nameLength >= 64) {
            return 1;
        }
        while (HttpIsBlank(*p)) {
            ++p;
        }
        std::string value;
        bool hasValue = false;
        if (*p == '=') {
            hasValue = true;
            ++p;
            while (HttpIsBlank(*p)) {
                ++p;
            }
            if (*p == '"') {
                ++p;
                while (*p != '\0' && *p != '"') {
                    // A backslash is dropped and the character after it taken as it is, so "a\"b"
                    // gives a"b and the inner quote does not end the value. A missing closing
                    // quote is tolerated.
                    if (*p == '\\' && p[1] != '\0') {
                        ++p;
                    }
                    value.push_back(*p++);
                }
                if (*p == '"') {
                    ++p;
                }
            } else {
                while (*p != '\0' && *p != ',' && !HttpIsBlank(*p)) {
                    value.push_back(*p++);
                }
            }
            if (value.size() > 255) {
                return 1;
            }
        }
        // Whatever stands between the value and the next comma is ignored, as in realm="cam" x,
        // nonce=abc.
        while (*p != '\0' && *p != ',') {
            ++p;
        }
        if (*p == ',') {
            ++p;
        }
        // A name without = and a value without a name are passed over. An empty value still
        // counts: realm="" is stored as an empty text, not as null.
        if (!hasValue || nameLength == 0) {
            continue;
        }
        for (uint32_t i = 0; i < HTTP_CHALLENGE_PARAMS; ++i) {
            if (table->name[i] != nullptr && std::strlen(table->name[i]) == nameLength &&
                std::strncmp(table->name[i], name, nameLength) == 0) {
                // When a name occurs twice the last value wins; the earlier one has to be freed
                // first or it would leak.
                HttpFreeText(table->value[i]);
                table->value[i] = HttpDup(value.c_str());
                if (table->value[i] == nullptr) {
                    return 1;
                }
            }
        }
    }
    return 0;
}

// Returns the response hash in hex as a heap text that the caller frees, or null. The user name
// hashed is the argument, not input->username. Null fields of input count as empty texts, except
// qop, whose absence selects the shorter final form.
char *HTTPAuthor_Calculate(const HttpDigestInput *input, const char *user, const char *password, const char *method,
                           const uint8_t *body, uint32_t bodyLength)
{
    if (input == nullptr || user == nullptr || password == nullptr || method == nullptr) {
        return nullptr;
    }
    auto text = [](const char *t) { return std::string(t != nullptr ? t : ""); };
    const std::string algorithm = text(input->algorithm);
    // Any other algorithm, an absent one included, falls to MD5 without the session step.
    const bool sha256 = algorithm == "SHA-256" || algorithm == "SHA-256-sess";
    const bool sess = algorithm == "MD5-sess" || algorithm == "SHA-256-sess";
    const std::string nonce = text(input->nonce);
    const std::string cnonce = text(input->cnonce);
    const std::string uri = text(input->uri);

    const std::string colon = ":";
    const std::string realm = text(input->realm);
    std::string userText = user;
    std::string passwordText = password;
    // Needs both texts intact, so they are wiped right after it and not before.
    std::string a1 = Join({&userText, &colon, &realm, &colon, &passwordText});
    HttpWipeString(passwordText);
    HttpWipeString(userText);
    std::string ha1 = HexHash(sha256, a1);
    HttpWipeString(a1);
    // The session form hashes the first result again with nonce and cnonce. An empty ha1 means the
    // hash failed and is kept empty for the check below.
    if (sess && !ha1.empty()) {
        std::string inner = Join({&ha1, &colon, &nonce, &colon, &cnonce});
        HttpWipeString(ha1);
        ha1 = HexHash(sha256, inner);
        HttpWipeString(inner);
    }
    std::string a2 = std::string(method) + ":" + uri;
    // The body counts only when qop is exactly "auth-int". A null body is hashed as empty text,
    // whatever bodyLength says.
    if (input->qop != nullptr && std::strcmp(input->qop, "auth-int") == 0) {
        const std::string content(reinterpret_cast<const char *>(body != nullptr ? body : reinterpret_cast<const uint8_t *>("")),
                                  body != nullptr ? bodyLength : 0u);
        a2 += ":" + HexHash(sha256, content);
    }
    const std::string ha2 = HexHash(sha256, a2);
    // HexHash reports failure as an empty string. Without this check a response would be built
    // from a missing part.
    if (ha1.empty() || ha2.empty()) {
        HttpWipeString(ha1);
        return nullptr;
    }
    std::string final;
    if (input->qop != nullptr) {
        const std::string nc = text(input->nc);
        const std::string qop = input->qop;
        // qop and nc enter the hash as given, so the header line has to carry the same texts.
        final = Join({&ha1, &colon, &nonce, &colon, &nc, &colon, &cnonce, &colon, &qop, &colon, &ha2});
    } else {
        final = Join({&ha1, &colon, &nonce, &colon, &ha2});
    }
    HttpWipeString(ha1);
    const std::string response = HexHash(sha256, final);
    HttpWipeString(final);
    return response.empty() ? nullptr : HttpDup(response.c_str());
}

} // extern "C"

// Fills out with 32 characters and a closing NUL. On false nothing has been written to out, so the
// caller must test the result before using it, as BuildDigest does.
bool HttpMakeCnonce(char out[33])
{
    unsigned char bytes[33];
    if (VYRA_CPYPT_RealRandom(bytes, sizeof bytes) != 0) {
        return false;
    }
    for (int i = 0; i < 32; ++i) {
        const unsigned v = 36u * bytes[i] / 255u;
        out[i] = static_cast<char>(v < 10 ? '0' + v : 87 + v);
    }
    out[32] = '\0';
    OPENSSL_cleanse(bytes, sizeof bytes);
    return true;
}
