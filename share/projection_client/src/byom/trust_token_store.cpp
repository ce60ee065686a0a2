/*
 * The trust token store: one member per device identity in "TKConfig.dat", each token
 * key-management ciphertext (key id "BYOM") in lowercase hexadecimal, the whole document
 * encrypted once more. The key-management client takes texts, so a token travels to it as the
 * hexadecimal text of its bytes: a zero byte inside a token survives.
 */
#include "trust_token_store.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>

#include "conference_family.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_om_keym_client.h"

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr uint32_t kWorkBufferSize = 1048576u;
const char kDocType[] = "0";
const char kDocVersion[] = "22.0";

struct TokenStore {
    std::mutex lock; /* reader thread and dispatcher both use the store */
    bool initialised = false;
    std::map<std::string, std::string> tokens; /* member name -> hexadecimal ciphertext */
    TrustTokenBeforeReplace beforeReplace = nullptr;
};

TokenStore &Store()
{
    static TokenStore *store = new TokenStore; /* used until exit */
    return *store;
}

/* Clears the bytes of a work buffer before it is released. */
struct WipedBuffer {
    explicit WipedBuffer(size_t n) : data(new (std::nothrow) uint8_t[n]), size(n) {}
    ~WipedBuffer()
    {
        if (data) {
            OPENSSL_cleanse(data.get(), size);
        }
    }
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

struct WipedText {
    std::string text;
    ~WipedText()
    {
        if (!text.empty()) {
            OPENSSL_cleanse(&text[0], text.size());
        }
    }
};

std::string BytesToHex(const uint8_t *data, size_t n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2u);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kHex[data[i] >> 4]);
        out.push_back(kHex[data[i] & 0xFu]);
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/* Reads pairs of hexadecimal digits; false on odd length, a non-digit or more than max bytes. */
bool HexToBytes(const char *text, size_t n, uint8_t *out, size_t max, size_t *outLen)
{
    if (n % 2u != 0u || n / 2u > max) {
        return false;
    }
    for (size_t i = 0; i < n; i += 2u) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1u]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out[i / 2u] = static_cast<uint8_t>((hi << 4) | lo);
    }
    *outLen = n / 2u;
    return true;
}

/* The member of an identity: the serial number, followed by the certificate's fingerprint when
 * the session verified one, so a device claiming another's serial number finds no token. */
std::string MemberName(const std::string &serial, const uint8_t *fingerprint, uint32_t fingerprintLen)
{
    if (fingerprint == nullptr || fingerprintLen == 0u) {
        return serial;
    }
    return serial + "#" + BytesToHex(fingerprint, fingerprintLen > TRUST_FINGERPRINT_LEN ? TRUST_FINGERPRINT_LEN
                                                                                          : fingerprintLen);
}

/* The key-management client is started once by whoever needs it first; the key id exists once
 * the library start registered it, and is registered here when that has not happened yet. */
bool KeymReady(void)
{
    if (KeymIsReadyInit() == 0u && VyraOmKeymInit(PROJECTION_PROC_NAME) != 0u) {
        PC_LOGE("[BYOM] key management client start failed");
        return false;
    }
    return true;
}

uint32_t Encrypt(const std::string &plain, uint8_t *out, uint32_t *outLen)
{
    uint32_t ret = VyraOmKeymEncrypt(TRUST_KEYM_KEY_ID, plain.c_str(), static_cast<uint32_t>(plain.size()), out, outLen);
    if (ret != 0u && VyraOmKeymIsExsit(TRUST_KEYM_KEY_ID) == 3u && VyraOmKeymRegister(TRUST_KEYM_KEY_ID) == 0u) {
        ret = VyraOmKeymEncrypt(TRUST_KEYM_KEY_ID, plain.c_str(), static_cast<uint32_t>(plain.size()), out, outLen);
    }
    return ret;
}

std::string ProcessEnv(const char *name)
{
    const char *value = getenv(name);
    return value != nullptr ? value : "";
}

std::string ConfigPath(void)
{
    const std::string path = TrustTokenConfigPath(ProcessEnv);
    if (!path.empty()) {
        PC_LOGI("[BYOM] TK file found.");
    }
    return path;
}

/* Reads the file once; a missing, oversized or undecryptable file leaves the store empty. */
void InitLocked(TokenStore &s)
{
    PC_LOGI("[BYOM] CTokenAdapter::Init [In]");
    s.initialised = true;
    const std::string path = ConfigPath();
    FILE *fp = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        PC_LOGE("[BYOM] FP open failed !!!");
        return;
    }
    WipedBuffer file(kWorkBufferSize);
    WipedBuffer plain(kWorkBufferSize);
    if (!file.data || !plain.data) {
        PC_LOGE("[BYOM] Buf malloc failed !!!");
        (void)fclose(fp);
        return;
    }
    if (fseek(fp, 0, SEEK_END) != 0) {
        PC_LOGE("[BYOM] FP seek failed !!!");
        (void)fclose(fp);
        return;
    }
    const long size = ftell(fp);
    if (size < 0 || static_cast<unsigned long>(size) > TRUST_TOKEN_FILE_MAX) {
        PC_LOGE("[BYOM] FP read failed !!!");
        (void)fclose(fp);
        return;
    }
    rewind(fp);
    const size_t got = fread(file.data.get(), 1u, static_cast<size_t>(size), fp);
    (void)fclose(fp);
    if (got == 0u || got != static_cast<size_t>(size)) {
        PC_LOGE("[BYOM] FP read date len [%d]", static_cast<int>(got));
        return;
    }
    uint32_t plainLen = 0;
    const uint32_t ret = VyraOmKeymDecrypt(TRUST_KEYM_KEY_ID, file.data.get(), static_cast<uint32_t>(got),
                                           reinterpret_cast<char *>(plain.data.get()), &plainLen);
    if (ret != 0u || plainLen >= KEYM_PLAIN_MAX) {
        PC_LOGE("[BYOM] FP decrypt failed [%u] !", ret);
        return;
    }
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char *text = reinterpret_cast<const char *>(plain.data.get());
    if (reader->parse(text, text + plainLen, &root, &errors) && root.isObject() && root["data"].isObject()) {
        const Json::Value &data = root["data"];
        for (const std::string &name : data.getMemberNames()) {
            if (data[name].isString()) {
                s.tokens[name] = data[name].asString();
            }
        }
    }
    PC_LOGI("[BYOM] FP read json item [%d]", static_cast<int>(s.tokens.size()));
    PC_LOGI("[BYOM] CTokenAdapter::Init [Out]");
}

bool WriteAll(int fd, const uint8_t *data, size_t n)
{
    while (n > 0u) {
        const ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

/* Writes the whole map: the encrypted document goes to a temporary file in the same folder,
 * reaches the disk and then replaces the file, so a crash keeps the previous tokens. */
bool FlushLocked(TokenStore &s)
{
    PC_LOGI("[BYOM] CTokenAdapter::Flush [In]");
    Json::Value root(Json::objectValue);
    root["type"] = kDocType;
    root["version"] = kDocVersion;
    root["data"] = Json::Value(Json::objectValue);
    for (const auto &entry : s.tokens) {
        root["data"][entry.first] = entry.second;
    }
    WipedText doc;
    doc.text = ConfStyledJson(root);
    WipedBuffer out(kWorkBufferSize);
    if (!out.data) {
        PC_LOGE("[BYOM] malloc failed !!!");
        return false;
    }
    uint32_t outLen = 0;
    const uint32_t ret = Encrypt(doc.text, out.data.get(), &outLen);
    if (ret != 0u || outLen == 0u || outLen > TRUST_TOKEN_FILE_MAX) {
        PC_LOGE("[BYOM] Encrypt failed [%u] %u %u!!!", ret, static_cast<uint32_t>(doc.text.size()), outLen);
        return false;
    }
    const std::string path = ConfigPath();
    if (path.empty()) {
        return false;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        PC_LOGE("[BYOM] File fopen failed, err [%d]", errno);
        return false;
    }
    bool ok = fchmod(fd, kFileMode) == 0;
    if (ok && !WriteAll(fd, out.data.get(), outLen)) {
        PC_LOGE("[BYOM] File fwrite failed, return [%d]", errno);
        ok = false;
    }
    if (ok && fsync(fd) != 0) {
        PC_LOGE("[BYOM] File fflush failed, return [%d]", errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        PC_LOGE("[BYOM] File fclose failed, return [%d]", errno);
        ok = false;
    }
    if (ok && s.beforeReplace != nullptr && !s.beforeReplace(temp.c_str())) {
        return false; /* stopped as a killed process would: the temporary file stays behind */
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        PC_LOGE("[BYOM] File rename failed, return [%d]", errno);
        ok = false;
    }
    if (!ok) {
        (void)unlink(temp.c_str());
        return false;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        (void)fsync(dirFd);
        (void)close(dirFd);
    }
    PC_LOGI("[BYOM] CTokenAdapter::Flush [Out]");
    return true;
}

bool ValidSerial(const std::string &serial)
{
    return !serial.empty() && serial.size() <= TRUST_SERIAL_MAX && serial.find('\0') == std::string::npos;
}

}  // namespace

std::string TrustTokenConfigPath(const TrustEnvLookup &env)
{
    std::string base = env("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = env("HOME");
        if (home.empty() || home[0] != '/') {
            PC_LOGE("GetEnvironmentVariable error, err = %u", static_cast<uint32_t>(ENOENT));
            return std::string();
        }
        base = home + (home.back() == '/' ? "" : "/") + ".local/share";
    }
    if (base.back() == '/') {
        base.pop_back();
    }
    /* A new account may have no data folder yet: the missing folders of the path are made. */
    const std::string path = base + "/Corvalink/Config";
    for (size_t at = path.find('/', 1u); at != std::string::npos; at = path.find('/', at + 1u)) {
        (void)mkdir(path.substr(0, at).c_str(), kFolderMode);
    }
    if (mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        PC_LOGW("[BYOM] TK config, err code = %u", static_cast<uint32_t>(errno));
    }
    return path + "/" + TRUST_TOKEN_FILE_NAME;
}

bool TrustTokenFileSet(const std::string &serial, const uint8_t *fingerprint, uint32_t fingerprintLen,
                       const uint8_t *token, uint32_t length)
{
    if (!ValidSerial(serial) || token == nullptr || length == 0u) {
        PC_LOGE("[BYOM] TK Set: params invalid.");
        return false;
    }
    PC_LOGI("[BYOM] TK Set: SNR begin.");
    if (!KeymReady()) {
        return false;
    }
    TokenStore &s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialised) {
        InitLocked(s);
    }
    WipedText plain;
    plain.text = BytesToHex(token, length);
    WipedBuffer cipher(KEYM_SECRET_MAX);
    uint32_t cipherLen = 0;
    const uint32_t ret = cipher.data ? Encrypt(plain.text, cipher.data.get(), &cipherLen) : 1u;
    if (ret != 0u || cipherLen == 0u || cipherLen > TRUST_TOKEN_CIPHER_MAX) {
        PC_LOGE("[BYOM] TK Set: enc failed [%u] !", ret);
        return false;
    }
    s.tokens[MemberName(serial, fingerprint, fingerprintLen)] = BytesToHex(cipher.data.get(), cipherLen);
    /* Stored even when the file could not be written: this session still offers the token. */
    (void)FlushLocked(s);
    return true;
}

bool TrustTokenFileGet(const std::string &serial, const uint8_t *fingerprint, uint32_t fingerprintLen, uint8_t *out,
                       uint32_t *length)
{
    if (out == nullptr || length == nullptr) {
        PC_LOGE("[BYOM] TK Get: params invalid.");
        return false;
    }
    std::string stored;
    {
        TokenStore &s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.initialised) {
            InitLocked(s);
        }
        /* A lookup that adds nothing: an unknown device leaves no member behind. */
        auto it = s.tokens.find(MemberName(serial, fingerprint, fingerprintLen));
        if (it != s.tokens.end()) {
            stored = it->second;
        }
    }
    if (stored.empty()) {
        PC_LOGI("[BYOM] TK Get: Not found sn.");
        return false;
    }
    uint8_t cipher[TRUST_TOKEN_CIPHER_MAX];
    size_t cipherLen = 0;
    if (!HexToBytes(stored.data(), stored.size(), cipher, sizeof(cipher), &cipherLen) || !KeymReady()) {
        PC_LOGE("[BYOM] TK Get: dec failed [%u] !", 1u);
        return false;
    }
    WipedBuffer plain(KEYM_PLAIN_MAX);
    WipedBuffer token(TRUST_TOKEN_CIPHER_MAX);
    uint32_t plainLen = 0;
    const uint32_t ret = plain.data && token.data ? VyraOmKeymDecrypt(TRUST_KEYM_KEY_ID, cipher,
                                                                       static_cast<uint32_t>(cipherLen),
                                                                       reinterpret_cast<char *>(plain.data.get()),
                                                                       &plainLen)
                                                  : 1u;
    size_t tokenLen = 0;
    if (ret != 0u || plainLen >= KEYM_PLAIN_MAX ||
        !HexToBytes(reinterpret_cast<const char *>(plain.data.get()), plainLen, token.data.get(), token.size,
                    &tokenLen) ||
        tokenLen == 0u) {
        PC_LOGE("[BYOM] TK Get: dec failed [%u] !", ret);
        return false;
    }
    if (tokenLen > *length) {
        PC_LOGE("[BYOM] TK memcpy_s failed, err [%d] !", static_cast<int>(ERANGE));
        return false;
    }
    std::memcpy(out, token.data.get(), tokenLen);
    *length = static_cast<uint32_t>(tokenLen);
    PC_LOGI("[BYOM] TK Get: flag k [%d].", 1);
    return true;
}

bool TrustTokenFileRemove(const std::string &serial, const uint8_t *fingerprint, uint32_t fingerprintLen)
{
    if (!ValidSerial(serial)) {
        PC_LOGE("[BYOM] TK Set: params invalid.");
        return false;
    }
    TokenStore &s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialised) {
        InitLocked(s);
    }
    if (s.tokens.erase(MemberName(serial, fingerprint, fingerprintLen)) != 0u) {
        (void)FlushLocked(s);
    }
    return true;
}

bool TrustCurrentDevice(TrustDeviceIdentity *id)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (id == nullptr || m == nullptr) {
        return false;
    }
    std::memset(id, 0, sizeof(*id));
    {
        std::lock_guard<std::mutex> guard(m->devCap.snLock);
        std::memcpy(id->sn, m->devCap.deviceSn, strnlen(m->devCap.deviceSn, sizeof(m->devCap.deviceSn)));
    }
    if (id->sn[0] == '\0') {
        return false;
    }
    uint32_t len = 0;
    if (ProjectionClientGetDeviceCertFingerprint(id->fingerprint, sizeof(id->fingerprint), &len) != 0u ||
        len > sizeof(id->fingerprint)) {
        len = 0u;
    }
    id->fingerprintLen = len;
    return true;
}

bool TrustTokenGet(const TrustDeviceIdentity &id, char *out, uint32_t size)
{
    if (out == nullptr || size <= TRUST_TOKEN_MAX) {
        return false;
    }
    out[0] = '\0';
    uint8_t token[TRUST_TOKEN_CIPHER_MAX];
    uint32_t length = sizeof(token);
    const std::string serial(id.sn, strnlen(id.sn, sizeof(id.sn)));
    bool ok = TrustTokenFileGet(serial, id.fingerprint, id.fingerprintLen, token, &length);
    /* The trust path sends the token as a text: one that is not a text of ours is not offered. */
    if (ok && (length > TRUST_TOKEN_MAX || std::memchr(token, 0, length) != nullptr)) {
        PC_LOGE("[BYOM] stored token of %u bytes refused", length);
        ok = false;
    }
    if (ok) {
        std::memcpy(out, token, length);
        out[length] = '\0';
    }
    OPENSSL_cleanse(token, sizeof(token));
    return ok;
}

bool TrustTokenSet(const TrustDeviceIdentity &id, const char *token, uint32_t length)
{
    const std::string serial(id.sn, strnlen(id.sn, sizeof(id.sn)));
    if (token == nullptr || length == 0u) {
        return TrustTokenFileRemove(serial, id.fingerprint, id.fingerprintLen);
    }
    if (length > TRUST_TOKEN_MAX || strnlen(token, length) != length) {
        PC_LOGE("[BYOM] token of %u characters refused", length);
        return false;
    }
    return TrustTokenFileSet(serial, id.fingerprint, id.fingerprintLen, reinterpret_cast<const uint8_t *>(token),
                             length);
}

void TrustTokenStoreClearForTest(void)
{
    TokenStore &s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.tokens.clear();
    s.initialised = false;
    const std::string path = TrustTokenConfigPath(ProcessEnv);
    if (!path.empty()) {
        (void)unlink(path.c_str());
    }
}

void TrustTokenStoreReloadForTest(void)
{
    TokenStore &s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.tokens.clear();
    s.initialised = false;
}

void TrustTokenStoreSetBeforeReplaceForTest(TrustTokenBeforeReplace hook)
{
    TokenStore &s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.beforeReplace = hook;
}

std::vector<uint8_t> TrustTokenStoreCipherForTest(const TrustDeviceIdentity &id)
{
    TokenStore &s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.tokens.find(MemberName(std::string(id.sn, strnlen(id.sn, sizeof(id.sn))), id.fingerprint,
                                       id.fingerprintLen));
    std::vector<uint8_t> cipher(TRUST_TOKEN_CIPHER_MAX);
    size_t n = 0;
    if (it == s.tokens.end() || !HexToBytes(it->second.data(), it->second.size(), cipher.data(), cipher.size(), &n)) {
        return std::vector<uint8_t>();
    }
    cipher.resize(n);
    return cipher;
}
