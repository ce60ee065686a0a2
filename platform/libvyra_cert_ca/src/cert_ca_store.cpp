/*
 * Keeps named byte objects on disk, encrypted under a master key that stays in memory while the
 * store is open. Store::Open checks the folder and loads or creates the key, and Put, Get and
 * Remove fail until it has succeeded. Put runs SealObject and then WritePrivateFile; Get runs
 * ReadPrivateFile and then OpenObject. Each public Store call that touches the folder path, the
 * key or the open flag holds one mutex throughout, so a Close cannot wipe the key in the middle of
 * a Put or Get. Key and plain text travel in Secret buffers, which are cleansed on early returns
 * too.
 */
#include "cert_ca_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cert_ca_log.h"
#include "vyra_cert_ca.h"

namespace certca {
namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Closes the descriptor on every way out of a scope. A negative value means nothing is held, so a
// failed open can be wrapped first and tested afterwards; copying is deleted because two owners
// would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) {
            (void)close(fd_);
        }
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool WriteAll(int fd, const uint8_t *p, size_t n)
{
    while (n > 0u) {
        ssize_t w = write(fd, p, n);
        // A signal can interrupt a write before any byte is taken; that is retried. Short writes
        // just advance p, and a return of 0 counts as failure so the loop cannot spin forever.
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

/* The additional data of an object: the magic and the object's name. */
bool AddAad(EVP_CIPHER_CTX *ctx, const std::string &name, bool encrypt)
{
    int n = 0;
    const auto *magic = reinterpret_cast<const uint8_t *>(kSealMagic);
    const auto *nm = reinterpret_cast<const uint8_t *>(name.data());
    // A null output pointer tells the GCM cipher that the input is additional data: authenticated
    // but not encrypted. The name is not stored in the object, so OpenObject must be given the
    // same one again or the tag check fails.
    if (encrypt) {
        return EVP_EncryptUpdate(ctx, nullptr, &n, magic, sizeof(kSealMagic)) == 1 &&
               (name.empty() || EVP_EncryptUpdate(ctx, nullptr, &n, nm, static_cast<int>(name.size())) == 1);
    }
    return EVP_DecryptUpdate(ctx, nullptr, &n, magic, sizeof(kSealMagic)) == 1 &&
           (name.empty() || EVP_DecryptUpdate(ctx, nullptr, &n, nm, static_cast<int>(name.size())) == 1);
}

}  // namespace

Secret &Secret::operator=(Secret &&other) noexcept
{
    if (this != &other) {
        // Moving a vector in frees the old buffer without clearing it, so the old bytes are
        // cleansed first. The self-assignment test keeps that wipe from destroying the value being
        // moved.
        Wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void Secret::Wipe()
{
    if (!bytes_.empty()) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    bytes_.clear();
}

void Secret::Assign(const uint8_t *p, size_t n)
{
    // The wipe comes before the copy, so p must not point into this object's own bytes.
    Wipe();
    bytes_.assign(p, p + n);
}

bool SealObject(const uint8_t *key, const std::string &name, const uint8_t *plain, size_t len,
                std::vector<uint8_t> *out)
{
    // The limit also keeps the later casts of len to int in range. On any failure after the buffer
    // is started, out may hold a partial object, so callers must use it only when the result is
    // true.
    if (len > kMaxObject) {
        return false;
    }
    uint8_t nonce[kNonceLen];
    // A fresh nonce for each seal is essential: repeating one under the same key breaks both the
    // secrecy and the authentication of GCM. Its 12 bytes are the cipher's default length, so none
    // has to be set.
    if (RAND_bytes(nonce, sizeof(nonce)) != 1) {
        return false;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
        !AddAad(ctx.get(), name, true)) {
        return false;
    }
    out->assign(kSealMagic, kSealMagic + sizeof(kSealMagic));
    out->insert(out->end(), nonce, nonce + sizeof(nonce));
    const size_t base = out->size();
    // Room for cipher text and tag is made at once, so p stays valid. For 23 bytes of plain text,
    // base is 4 + 12 = 16 and the object ends up 16 + 23 + 16 = 55 bytes long.
    out->resize(base + len + kTagLen);
    uint8_t *p = out->data() + base;
    int n = 0;
    int total = 0;
    if (len != 0u) {
        if (EVP_EncryptUpdate(ctx.get(), p, &n, plain, static_cast<int>(len)) != 1) {
            return false;
        }
        total = n;
    }
    if (EVP_EncryptFinal_ex(ctx.get(), p + total, &n) != 1) {
        return false;
    }
    total += n;
    return static_cast<size_t>(total) == len &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, p + len) == 1;
}

bool OpenObject(const uint8_t *key, const std::string &name, const uint8_t *sealed, size_t len, Secret *out)
{
    // The lower bound must hold before anything is read: it covers the magic, nonce and tag, and
    // keeps len - kSealOverhead from wrapping around. An object of exactly 32 bytes is valid and
    // has empty plain text.
    if (sealed == nullptr || len < kSealOverhead || len > kMaxObject + kSealOverhead ||
        std::memcmp(sealed, kSealMagic, sizeof(kSealMagic)) != 0) {
        return false;
    }
    const uint8_t *nonce = sealed + sizeof(kSealMagic);
    const uint8_t *cipher = nonce + kNonceLen;
    const size_t cipherLen = len - kSealOverhead;
    uint8_t tag[kTagLen];
    std::memcpy(tag, cipher + cipherLen, sizeof(tag));
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
        !AddAad(ctx.get(), name, false)) {
        return false;
    }
    Secret plain(cipherLen + 1u);  // a spare byte: a zero-length update still needs a pointer
    int n = 0;
    int total = 0;
    if (cipherLen != 0u) {
        if (EVP_DecryptUpdate(ctx.get(), plain.data(), &n, cipher, static_cast<int>(cipherLen)) != 1) {
            return false;
        }
        total = n;
    }
    // The text decrypted so far is unverified until the final call has checked the tag. It
    // therefore stays in the local Secret, which is wiped on failure, and out is changed only
    // after the check succeeds.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, sizeof(tag), tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &n) != 1) {
        return false;
    }
    out->Assign(plain.data(), cipherLen);
    return true;
}

bool WritePrivateFile(const std::string &path, const uint8_t *bytes, size_t len)
{
    // The temporary file sits beside the target so that rename can replace it in one step within
    // the same file system. A leftover from an interrupted write is removed first, because O_EXCL
    // would refuse to open it. The name is fixed, so writers of one path must take turns; the
    // store's mutex does that for its own calls.
    const std::string tmp = path + ".tmp";
    (void)unlink(tmp.c_str());
    bool ok;
    {
        Fd fd(open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0) {
            CERT_CA_LOG_ERR("create %s failed, errno %d", tmp.c_str(), errno);
            return false;
        }
        // The data is flushed before the rename, so the final name is not given to contents still
        // waiting to be written. The inner scope closes the descriptor before that step.
        ok = WriteAll(fd.get(), bytes, len) && fsync(fd.get()) == 0;
    }
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        CERT_CA_LOG_ERR("write %s failed, errno %d", path.c_str(), errno);
        (void)unlink(tmp.c_str());
        return false;
    }
    return true;
}

int ReadPrivateFile(const std::string &path, size_t maxLen, Secret *out)
{
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return CERT_CA_ERR_NO_OBJECT;
        }
        CERT_CA_LOG_ERR("open %s failed, errno %d", path.c_str(), errno);
        return CERT_CA_ERR_STORE;
    }
    struct stat st;
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read. Any group or other permission bit refuses it: 0644 & 077 leaves 044.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077u) != 0u ||
        st.st_uid != geteuid()) {
        CERT_CA_LOG_ERR("%s is not a private file of this user, refused", path.c_str());
        return CERT_CA_ERR_STORE;
    }
    if (static_cast<uint64_t>(st.st_size) > maxLen) {
        CERT_CA_LOG_ERR("%s is too large", path.c_str());
        return CERT_CA_ERR_STORE;
    }
    Secret bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t r = read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // End of file before the size seen by fstat is an error, so a file that shrank is not
        // returned short. out is replaced only once every byte has been read.
        if (r <= 0) {
            CERT_CA_LOG_ERR("read %s failed", path.c_str());
            return CERT_CA_ERR_STORE;
        }
        got += static_cast<size_t>(r);
    }
    *out = std::move(bytes);
    return CERT_CA_OK;
}

Store &Store::Instance()
{
    static Store store;
    return store;
}

int Store::Open(const std::string &dir)
{
    std::lock_guard<std::mutex> lock(mu_);
    // The old state is dropped first, so a failed reopen leaves the store closed rather than still
    // using the previous folder and key.
    open_ = false;
    master_.Wipe();
    dir_ = dir;
    if (dir_.empty()) {
        CERT_CA_LOG_ERR("no storage directory for the object folder");
        return CERT_CA_ERR_STORE;
    }
    if (mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) {
        CERT_CA_LOG_ERR("create object folder failed, errno %d", errno);
        return CERT_CA_ERR_STORE;
    }
    struct stat st;
    // An existing folder is accepted by mkdir's EEXIST, so it is checked here. lstat does not
    // follow a symbolic link, which makes a link in the folder's place fail the directory test.
    if (lstat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077u) != 0u ||
        st.st_uid != geteuid()) {
        CERT_CA_LOG_ERR("object folder %s is not a private folder of this user, refused", dir_.c_str());
        return CERT_CA_ERR_STORE;
    }
    const int r = LoadMaster();
    if (r != CERT_CA_OK) {
        master_.Wipe();
        return r;
    }
    open_ = true;
    return CERT_CA_OK;
}

// Runs with mu_ already held by Open. The mutex is not recursive, so calling a public method such
// as Dir from here would deadlock.
int Store::LoadMaster()
{
    const std::string path = dir_ + "/" + CERT_CA_MASTER_FILE;
    Secret bytes;
    int r = ReadPrivateFile(path, kMasterKeyLen, &bytes);
    // Only a missing file leads to a new key. A refused or damaged one is an error, because
    // replacing it would make the objects sealed under it impossible to open.
    if (r == CERT_CA_ERR_NO_OBJECT) {
        // First use of this installation: make its master key.
        Secret fresh(kMasterKeyLen);
        if (RAND_priv_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1 ||
            !WritePrivateFile(path, fresh.data(), fresh.size())) {
            CERT_CA_LOG_ERR("create master key failed");
            return CERT_CA_ERR_STORE;
        }
        CERT_CA_LOG_INFO("master key created");
        // The new key is read back, so the key put into use is the one on disk and has passed the
        // same checks as on later starts.
        r = ReadPrivateFile(path, kMasterKeyLen, &bytes);
    }
    if (r != CERT_CA_OK || bytes.size() != kMasterKeyLen) {
        CERT_CA_LOG_ERR("master key unusable");
        return CERT_CA_ERR_STORE;
    }
    master_ = std::move(bytes);
    return CERT_CA_OK;
}

void Store::Close()
{
    std::lock_guard<std::mutex> lock(mu_);
    open_ = false;
    master_.Wipe();
}

bool Store::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return open_;
}

std::string Store::Dir() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return dir_;
}

int Store::Put(const std::string &name, const uint8_t *plain, size_t len)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (!open_) {
        return CERT_CA_ERR_NOT_INIT;
    }
    std::vector<uint8_t> sealed;
    if (!SealObject(master_.data(), name, plain, len, &sealed)) {
        CERT_CA_LOG_ERR("seal object %s failed", name.c_str());
        return CERT_CA_ERR_SEAL;
    }
    return WritePrivateFile(dir_ + "/" + name, sealed.data(), sealed.size()) ? CERT_CA_OK : CERT_CA_ERR_STORE;
}

int Store::Get(const std::string &name, Secret *out)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (!open_) {
        return CERT_CA_ERR_NOT_INIT;
    }
    Secret sealed;
    // The size limit counts the 32 bytes of overhead, so an object of exactly kMaxObject bytes
    // that Put accepted can be read back.
    const int r = ReadPrivateFile(dir_ + "/" + name, kMaxObject + kSealOverhead, &sealed);
    if (r != CERT_CA_OK) {
        return r;
    }
    if (!OpenObject(master_.data(), name, sealed.data(), sealed.size(), out)) {
        CERT_CA_LOG_ERR("object %s does not open under the master key, refused", name.c_str());
        return CERT_CA_ERR_SEAL;
    }
    return CERT_CA_OK;
}

int Store::Remove(const std::string &name)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (!open_) {
        return CERT_CA_ERR_NOT_INIT;
    }
    if (unlink((dir_ + "/" + name).c_str()) != 0) {
        // A missing object gets its own code, so a caller can tell a repeated removal from a
        // failing one.
        return errno == ENOENT ? CERT_CA_ERR_NO_OBJECT : CERT_CA_ERR_STORE;
    }
    return CERT_CA_OK;
}

}  // namespace certca
