// Answers to 401 and 407 challenges (Basic and Digest) and the credentials they use.
#include <cstdlib>
#include <string>

#include <openssl/crypto.h>

#include "http_internal.h"

namespace {

const char kModule[] = "http_clientauth";

// What one scan leaves for Answer. The two params texts hold what follows the scheme name and its
// first blank, so "Basic realm="cam"" leaves realm="cam". basic records that the scheme was seen,
// while basicUsable is cleared again when another scheme follows it.
struct Challenge {
    bool digest = false;
    std::string digestParams;
    bool basic = false;
    bool basicUsable = false;
    std::string basicParams;
};

std::string HeaderValue(const HttpMessage *m, const HttpHeaderNode *h)
{
    // The value is taken by offset and length, so NUL bytes inside it stay in the string, where
    // the check in ScanChallenges can find them.
    return std::string(reinterpret_cast<const char *>(m->headerBlock + h->valueOffset), h->valueLength);
}

// Scans the challenge headers whose names begin with prefix: Digest wins whenever seen; Basic
// counts when no Digest came before it; another scheme drops a Basic seen before it.
bool ScanChallenges(const HttpMessage *m, const char *prefix, Challenge *c)
{
    bool found = false;
    for (const HttpHeaderNode *h = m->first; h != nullptr; h = h->next) {
        if (!HttpStartsWithNoCase(m->headerBlock + h->nameOffset, h->nameLength, prefix)) {
            continue;
        }
        const std::string value = HeaderValue(m, h);
        // The explicit length 3 makes the NUL one of the characters searched for; a plain literal
        // would end before it.
        if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            // Its values would be copied into the answer's header line and split it.
            HTTP_LOG(HTTP_LOG_ERROR, kModule, "challenge with a line break or NUL refused");
            continue;
        }
        // A value without a blank is all scheme name: substr takes the whole text and the
        // parameters stay empty.
        const size_t blank = value.find(' ');
        const std::string scheme = value.substr(0, blank);
        const std::string params = blank == std::string::npos ? std::string() : value.substr(blank + 1);
        // The prefix test and the size together compare the whole word without regard to case:
        // "DigestX" passes the first but has 7 characters. A later Digest header replaces the
        // parameters of an earlier one.
        if (HttpStartsWithNoCase(scheme.c_str(), "Digest") && scheme.size() == 6) {
            c->digest = true;
            c->digestParams = params;
            found = true;
        } else if (HttpStartsWithNoCase(scheme.c_str(), "Basic") && scheme.size() == 5) {
            if (!c->digest) {
                c->basic = true;
                c->basicUsable = true;
                c->basicParams = params;
                found = true;
            }
        } else if (c->basic) {
            // found stays true, so the caller still goes to Answer, which reports
            // HTTP_AUTH_UNUSABLE instead of treating the response as one without a challenge. A
            // Basic header further on sets the flag again.
            c->basicUsable = false;
        }
    }
    return found;
}

// Last step of both builders: hands the caller a heap copy of the finished line and clears the
// working string. The caller owns the copy.
uint32_t CopyLine(std::string &work, char **line)
{
    *line = HttpDup(work.c_str());
    // Comes before the result is looked at, so the credentials in the working string are cleared
    // even when the copy could not be allocated.
    HttpWipeString(work);
    return *line != nullptr ? HTTP_AUTH_LINE_BUILT : HTTP_AUTH_NO_MEMORY;
}

uint32_t BuildBasic(bool proxy, const std::string &params, const char *user, const char *password, char **line)
{
    // "realm" must be named; a value given to it must be a quoted text with its closing quote.
    size_t p = params.find_first_not_of(" \t");
    // With empty or blank parameters the search starts at the end of the text, finds nothing, and
    // the challenge is refused.
    const size_t realm = params.find("realm", p == std::string::npos ? params.size() : p);
    if (realm == std::string::npos) {
        return HTTP_AUTH_UNUSABLE;
    }
    // Steps over the 5 letters of "realm". A bare name with nothing after it leaves p at npos and
    // is accepted; realm=cam and realm="cam are refused, realm="cam" passes.
    p = params.find_first_not_of(" \t", realm + 5);
    if (p != std::string::npos && params[p] == '=') {
        p = params.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos || params[p] != '"' || params.find('"', p + 1) == std::string::npos) {
            return HTTP_AUTH_UNUSABLE;
        }
    }
    // In the joined text the first colon ends the user name: user "a:b" with password "c" would
    // read as user "a" with password "b:c".
    if (std::strchr(user, ':') != nullptr) {
        return HTTP_AUTH_COLON_IN_USER;
    }
    // User "ab" with password "cd" gives "ab:cd", which is sent as YWI6Y2Q=.
    std::string pair = std::string(user) + ":" + password;
    char *b64 = nullptr;
    const uint32_t n = VYRA_BASE64Encode(reinterpret_cast<const unsigned char *>(pair.data()),
                                         static_cast<uint32_t>(pair.size()), &b64);
    HttpWipeString(pair);
    if (n == 0 || b64 == nullptr) {
        return HTTP_AUTH_NO_MEMORY;
    }
    std::string work = std::string(proxy ? "Proxy-Authorization: Basic " : "Authorization: Basic ") + b64 + "\r\n";
    // Base64 is only another spelling of the password, so the encoded text is overwritten before
    // its buffer is released. This must precede the free, which takes the pointer away.
    OPENSSL_cleanse(b64, n);
    VYRA_BASE64Free(reinterpret_cast<void **>(&b64));
    return CopyLine(work, line);
}

// Looks for "auth" or "auth-int" anywhere in a qop list. "auth,auth-int" passes at its first
// entry; in "authx" the character after the match is an x, so the search goes on one place further
// and finds nothing.
bool QopUsable(const char *qop)
{
    for (const char *p = std::strstr(qop, "auth"); p != nullptr; p = std::strstr(p + 1, "auth")) {
        const char next = p[4];
        if (next == '\0' || next == ' ' || next == ',' || std::strncmp(p + 4, "-int", 4) == 0) {
            return true;
        }
    }
    return false;
}

// Parses the challenge, checks that it can be answered, computes the response through
// HTTPAuthor_Calculate and writes the header line. A challenge it cannot answer gives
// HTTP_AUTH_UNUSABLE; a null path or a failed calculation gives HTTP_AUTH_NOTHING. *line is
// assigned only in the final CopyLine.
uint32_t BuildDigest(bool proxy, const std::string &params, const char *user, const char *password,
                     const char *path, const char *method, const uint8_t *body, uint32_t bodyLength, char **line)
{
    HttpChallengeTable table;
    HttpChallengeTableInit(&table);
    // Frees the parsed values on each return below. realm, nonce, qop, algorithm and opaque point
    // into the table, so they must not be used after this function ends.
    struct Clear {
        HttpChallengeTable *t;
        ~Clear() { HttpChallengeTableClear(t); }
    } clear{&table};
    // Index 0 is the realm and 1 the nonce, in the order of kChallengeNames; both must be present.
    // A parse that fails halfway may have stored some values already, and clear releases those
    // too.
    if (HTTPAuthor_ParseField(params.c_str(), &table) != 0 || table.value[0] == nullptr || table.value[1] == nullptr) {
        return HTTP_AUTH_UNUSABLE;
    }
    const char *realm = table.value[0];
    const char *nonce = table.value[1];
    const char *qop = table.value[2];
    const char *algorithm = table.value[3];
    const char *opaque = table.value[5];
    if (qop != nullptr && !QopUsable(qop)) {
        return HTTP_AUTH_UNUSABLE;
    }
    // The comparison is exact, case included. An absent algorithm is accepted, and
    // HTTPAuthor_Calculate then uses MD5.
    if (algorithm != nullptr && std::strcmp(algorithm, "MD5") != 0 && std::strcmp(algorithm, "MD5-sess") != 0) {
        return HTTP_AUTH_UNUSABLE;
    }
    char cnonce[33];
    const bool haveCnonce = HttpMakeCnonce(cnonce);
    // Without a qop the line carries no cnonce, so failing random numbers stop the answer only
    // when the server named a qop.
    if (!haveCnonce && qop != nullptr) {
        return HTTP_AUTH_UNUSABLE;
    }
    HttpDigestInput in{};
    in.realm = realm;
    in.nonce = nonce;
    in.qop = qop;
    in.username = user;
    in.uri = path;
    in.algorithm = algorithm;
    in.opaque = opaque;
    // cnonce and nc go into the hash and, further down, into the line from the same variables.
    // Both places must agree, as the server recomputes the hash from what the line says.
    if (qop != nullptr) {
        in.cnonce = cnonce;
        in.nc = "00000001";
    }
    if (path == nullptr) {
        return HTTP_AUTH_NOTHING;
    }
    char *response = HTTPAuthor_Calculate(&in, user, password, method != nullptr ? method : "", body, bodyLength);
    if (response == nullptr) {
        return HTTP_AUTH_NOTHING;
    }
    auto quoted = [](const char *t) { return std::string("\"") + t + "\""; };
    std::string work = std::string(proxy ? "Proxy-Authorization: Digest username=" : "Authorization: Digest username=") +
                       quoted(user) + ", realm=" + quoted(realm);
    if (qop != nullptr) {
        // auth-int is written bare and other qop texts in quotes: qop=auth-int, but qop="auth".
        work += std::string(", qop=") + (std::strcmp(qop, "auth-int") == 0 ? std::string(qop) : quoted(qop));
    }
    if (algorithm != nullptr) {
        work += ", algorithm=" + quoted(algorithm);
    }
    work += ", uri=" + quoted(path) + ", nonce=" + quoted(nonce);
    if (opaque != nullptr) {
        work += ", opaque=" + quoted(opaque);
    }
    if (qop != nullptr) {
        work += std::string(", nc=") + in.nc + ", cnonce=" + quoted(cnonce);
    }
    work += ", response=" + quoted(response) + "\r\n";
    HttpFreeText(response);
    return CopyLine(work, line);
}

// Picks the builder for what the scan found. Digest goes first even if a usable Basic was seen
// before it. user and password must not be null here; HTTPAuthor_ClientAuthor has refused empty
// ones by then.
uint32_t Answer(bool proxy, const Challenge &c, const char *user, const char *password, const char *path,
                const char *method, const uint8_t *body, uint32_t bodyLength, char **line)
{
    if (c.digest) {
        return BuildDigest(proxy, c.digestParams, user, password, path, method, body, bodyLength, line);
    }
    if (!c.basicUsable) {
        return HTTP_AUTH_UNUSABLE;
    }
    return BuildBasic(proxy, c.basicParams, user, password, line);
}

bool Empty(const char *t) { return t == nullptr || t[0] == '\0'; }

// Replaces the stored credential of one kind: returns 0 and sets *changed, or a code.
uint32_t StoreCredential(HttpCredential *&cred, const char *user, const char *password, bool *changed)
{
    if (cred == nullptr) {
        // calloc leaves the cipher and user pointers null, which the steps below take as "nothing
        // stored yet" and so as a change.
        cred = static_cast<HttpCredential *>(std::calloc(1, sizeof(HttpCredential)));
        if (cred == nullptr) {
            return VQSP_E_ERR_HTTP_NO_MEMORY;
        }
    }
    const char *pwd = password != nullptr ? password : "";
    const char *usr = user != nullptr ? user : "";
    // The old password is decrypted just to compare it with the new one, then wiped. If it cannot
    // be decrypted, the stored credential is left as it was.
    if (cred->secret.cipher != nullptr) {
        char *old = HttpDecryptPassword(cred);
        if (old == nullptr) {
            return VQSP_E_ERR_HTTP_BAD_PARAMETER;
        }
        *changed = *changed || std::strcmp(old, pwd) != 0;
        HttpWipeText(old);
        OPENSSL_cleanse(cred->secret.cipher, cred->secret.cipherLength);
        std::free(cred->secret.cipher);
        // Cleared at once, because the allocation below may fail and the freed buffer must not be
        // reached through cred afterwards.
        cred->secret.cipher = nullptr;
    } else {
        *changed = true;
    }
    if (cred->user == nullptr || std::strcmp(cred->user, usr) != 0) {
        *changed = true;
    }
    const uint32_t n = static_cast<uint32_t>(std::strlen(pwd));
    // Rounds the password and its closing NUL up to blocks of 16, with a whole extra block when
    // they fill one exactly: 8 characters give 16 bytes, 15 characters give 32.
    const uint32_t capacity = 16u * ((n + 1u) / 16u + 1u);
    auto *cipher = static_cast<unsigned char *>(std::malloc(capacity));
    if (cipher == nullptr) {
        return VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    cred->secret.cipher = cipher;
    cred->secret.cipherLength = capacity;
    if (VYRA_CommonEncryptEx(pwd, n, &cred->secret, capacity) != 0) {
        std::free(cipher);
        cred->secret.cipher = nullptr;
        cred->secret.cipherLength = 0;
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    // The copy is made before the old name is released, so a failed allocation leaves cred->user
    // pointing to valid text.
    char *copy = HttpDup(usr);
    if (copy == nullptr) {
        return VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    HttpWipeText(cred->user);
    cred->user = copy;
    return 0;
}

} // namespace

// Returns the password as a new heap text, or null when none is stored, memory runs out or
// decryption fails. The caller owns it and should release it with HttpWipeText, as StoreCredential
// does.
char *HttpDecryptPassword(const HttpCredential *cred)
{
    if (cred == nullptr || cred->secret.cipher == nullptr) {
        return nullptr;
    }
    char *out = static_cast<char *>(std::calloc(1, cred->secret.cipherLength + 1u));
    if (out == nullptr) {
        return nullptr;
    }
    // Goes in as the size of the room for the plain text and is read afterwards as the length of
    // the result.
    uint32_t length = cred->secret.cipherLength;
    if (VYRA_CommonDecryptEx(&cred->secret, out, &length) != 0) {
        OPENSSL_cleanse(out, cred->secret.cipherLength + 1u);
        std::free(out);
        return nullptr;
    }
    // The cap keeps the closing NUL inside the buffer, which has one byte more than the cipher
    // text.
    out[length < cred->secret.cipherLength ? length : cred->secret.cipherLength] = '\0';
    return out;
}

// Wipes and frees the user name, the cipher text and the record, then nulls the caller's pointer,
// so a second call does nothing.
void HttpDestroyCredential(HttpCredential *&cred)
{
    if (cred == nullptr) {
        return;
    }
    HttpWipeText(cred->user);
    if (cred->secret.cipher != nullptr) {
        OPENSSL_cleanse(cred->secret.cipher, cred->secret.cipherLength);
        std::free(cred->secret.cipher);
    }
    OPENSSL_cleanse(&cred->secret, sizeof cred->secret);
    std::free(cred);
    cred = nullptr;
}

extern "C" {

// Decides by status what to do with a response and, for a challenge, builds the header line for
// the next request. *line must be null or a heap text: it is wiped and freed just before a new one
// is made, and returns before that point leave it alone.
uint32_t HTTPAuthor_ClientAuthor(const HttpMessage *response, uint32_t attempts, const char *user,
                                 const char *password, const char *path, char **line, const char *method,
                                 const uint8_t *bodyCopy, uint32_t bodyLength, uint32_t mode, const char *authText)
{
    if (response == nullptr) {
        return HTTP_AUTH_NOTHING;
    }
    if (line == nullptr) {
        return HTTP_AUTH_FAILED;
    }
    const int32_t status = response->status;
    if (status == 407) {
        // For the proxy, attempts 0 and 1 may still be answered. Missing credentials fail here
        // before the headers are looked at.
        if (attempts > 1 || Empty(user) || Empty(password)) {
            return HTTP_AUTH_FAILED;
        }
        if (response->first == nullptr) {
            return HTTP_AUTH_ORDINARY;
        }
        Challenge c;
        if (!ScanChallenges(response, "PROXY-Authenticate", &c)) {
            return HTTP_AUTH_ORDINARY;
        }
        HttpWipeText(*line);
        return Answer(true, c, user, password, path, method, bodyCopy, bodyLength, line);
    }
    if (status == 301 || status == 302 || status == 303 || status == 307) {
        return HTTP_AUTH_REDIRECT;
    }
    if (status == 401 || status == 206) {
        // The limits differ: a 401 is answered only at attempts 0, a 206 at 0 and 1. Past the
        // limit a 401 is a failure, while a 206 passes as an ordinary response.
        if (status == 401 && attempts >= 1) {
            return HTTP_AUTH_FAILED;
        }
        if (status == 206 && attempts >= 2) {
            return HTTP_AUTH_ORDINARY;
        }
        // In text mode the given text becomes the line as it stands, without reading the challenge
        // or adding a line end. The 407 branch above does not look at the mode.
        if (mode == HTTP_CREDENTIAL_MODE_TEXT) {
            HttpWipeText(*line);
            *line = HttpDup(authText != nullptr ? authText : "");
            return *line != nullptr ? HTTP_AUTH_LINE_BUILT : HTTP_AUTH_NO_MEMORY;
        }
        Challenge c;
        if (!ScanChallenges(response, "WWW-Authenticate", &c)) {
            return status == 401 ? HTTP_AUTH_FAILED : HTTP_AUTH_ORDINARY;
        }
        // Checked after the scan, so a 206 without a challenge stays ordinary even when no
        // credentials are set.
        if (Empty(user) || Empty(password)) {
            return HTTP_AUTH_FAILED;
        }
        HttpWipeText(*line);
        return Answer(false, c, user, password, path, method, bodyCopy, bodyLength, line);
    }
    return HTTP_AUTH_ORDINARY;
}

uint32_t VQSP_HTTP_ClientSetCredentialEx(uint32_t handle, const HttpCredentialInput *input)
{
    if (input == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    HttpSession *s = nullptr;
    const uint32_t ret = HttpGetSession(handle, &s, VQSP_E_ERR_HTTP_BAD_PARAMETER);
    if (ret != 0) {
        return ret;
    }
    s->credMode = input->mode;
    bool changed = false;
    if (input->mode == HTTP_CREDENTIAL_MODE_TEXT) {
        const char *text = input->authText != nullptr ? input->authText : "";
        if (s->credText == nullptr || std::strcmp(s->credText, text) != 0) {
            char *copy = HttpDup(text);
            if (copy == nullptr) {
                return VQSP_E_ERR_HTTP_NO_MEMORY;
            }
            HttpWipeText(s->credText);
            s->credText = copy;
            changed = true;
        }
    } else {
        // A reference to the session's own pointer, so that a record StoreCredential allocates
        // lands in the session.
        HttpCredential *&cred = input->kind == HTTP_CREDENTIAL_PROXY ? s->proxyCred : s->serverCred;
        const uint32_t r = StoreCredential(cred, input->user, input->password, &changed);
        if (r != 0) {
            HTTP_LOG(HTTP_LOG_ERROR, kModule, "VQSP_HTTP_ClientSetCredentialEx failed!ret=0x%x", r);
            return r;
        }
    }
    // Both counters restart when the text, user or password differs from what was stored. Setting
    // the same values again leaves the counts as they are.
    if (changed) {
        s->serverAttempts = 0;
        s->proxyAttempts = 0;
    }
    return 0;
}

} // extern "C"
