/*
 * Keeps the registered keys in memory and, sealed under the master key, in one file. Open loads
 * the master key first and then the entries, which cannot be read without it; until both succeed
 * the store refuses requests. Register and Delete change the list in memory and have Save write
 * the whole file anew, undoing the change when that fails. Encrypt and Decrypt only look up a key.
 * SealGcm and OpenGcm serve both levels: the store file under the master key and callers' data
 * under the key of their id. These operations hold mu_ throughout, while the private helpers rely
 * on the caller holding it.
 */
#include "keym_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "keym_server_internal.h"
#include "vyra_om_log_client.h"

namespace keym {

namespace {

constexpr uint32_t kLogError = VYRA_OM_LOG_LEVEL_ERROR;
constexpr uint32_t kLogInfo = VYRA_OM_LOG_LEVEL_INFO;
// The size of a full store: magic, nonce, the 4-byte count, 256 entries and the tag.
// ReadPrivateFile refuses anything larger before it allocates memory, so a change to the file
// layout in Save must be carried over here.
constexpr size_t kMaxStoreFile = sizeof(kStoreMagic) + KEYM_SERVER_NONCE_LEN + 4u +
                                 KEYM_SERVER_MAX_KEYS * kEntryLen + KEYM_SERVER_TAG_LEN;

// The flush function used for files and directories; KeymStoreSetSyncSeam swaps it, possibly while
// another thread is saving, hence the atomic.
std::atomic<KeymStoreSyncFunc> g_sync{fsync};

// Lets unique_ptr free the cipher context, with the key schedule in it, on each early return of
// SealGcm and OpenGcm.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Owns one descriptor and closes it at the end of the scope. A negative value, from a failed open,
// is kept but not closed; copying is barred because two owners would close the same number twice.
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

// write may take only part of the data: of 100 bytes it may accept 60, and the loop goes on with
// the other 40. An interrupted call is repeated; a result of 0 counts as failure, so the loop
// cannot spin without progress.
bool WriteAll(int fd, const uint8_t *p, size_t n)
{
    while (n > 0u) {
        ssize_t w = write(fd, p, n);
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

/* Reads a whole regular file of at most maxLen bytes that only its owner may read or write;
 * 0 read, 1 missing, 2 refused or failed. */
int ReadPrivateFile(const std::string &path, size_t maxLen, SecretBytes *out)
{
    // O_NOFOLLOW makes open fail when the last part of the path is a symbolic link. The checks
    // below use the open descriptor and not the path, so the file that is checked is the file that
    // is read.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        // Only a missing file gives 1. LoadMaster takes that as leave to create a new key, so any
        // other error must stay distinct from it.
        if (errno == ENOENT) {
            return 1;
        }
        KEYM_SRV_LOG(kLogError, "open %s failed, errno %d", path.c_str(), errno);
        return 2;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        KEYM_SRV_LOG(kLogError, "%s is not a regular file", path.c_str());
        return 2;
    }
    // 077 covers all group and other bits: mode 0600 leaves 0 and passes, 0640 leaves 040 and is
    // refused.
    if ((st.st_mode & 077u) != 0u || st.st_uid != geteuid()) {
        KEYM_SRV_LOG(kLogError, "%s is open to other users, refused", path.c_str());
        return 2;
    }
    if (static_cast<size_t>(st.st_size) > maxLen) {
        KEYM_SRV_LOG(kLogError, "%s is too large", path.c_str());
        return 2;
    }
    out->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
        ssize_t r = read(fd.get(), out->data() + got, out->size() - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 means that the file ended before the size fstat gave. It is refused, as
        // the rest of the buffer would be zeros that were never in the file.
        if (r <= 0) {
            KEYM_SRV_LOG(kLogError, "read %s failed", path.c_str());
            return 2;
        }
        got += static_cast<size_t>(r);
    }
    return 0;
}

/* Replaces dir/name with bytes through a new 0600 file and a rename, and flushes the
 * directory after the rename: only then does the new file survive a power loss. */
bool WritePrivateFile(const std::string &dir, const char *name, const uint8_t *bytes, size_t len)
{
    const std::string path = dir + "/" + name;
    // The temporary file lies in the same directory, so the rename stays within one file system
    // and replaces the old file in a single step. A leftover from an interrupted write is removed
    // first, because O_EXCL below refuses an existing name.
    const std::string tmp = path + ".tmp";
    (void)unlink(tmp.c_str());
    bool ok;
    {
        Fd fd(open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0) {
            KEYM_SRV_LOG(kLogError, "create %s failed, errno %d", tmp.c_str(), errno);
            return false;
        }
        // The content is flushed before the rename. In the other order a power loss could leave
        // the final name on a file whose data never reached the disk.
        ok = WriteAll(fd.get(), bytes, len) && g_sync.load()(fd.get()) == 0;
    }
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        KEYM_SRV_LOG(kLogError, "write %s failed", path.c_str());
        (void)unlink(tmp.c_str());
        return false;
    }
    Fd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0 || g_sync.load()(dirFd.get()) != 0) {
        KEYM_SRV_LOG(kLogError, "flush of key directory %s failed, errno %d", dir.c_str(), errno);
        return false;
    }
    return true;
}

}  // namespace

// The old bytes are wiped first, since the vector's own move would release their block uncleared.
// Without the self test, a move onto itself would wipe the value.
SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        Wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

// Overwrites the bytes but keeps the size; Open follows it with resize(0) to drop them as well.
void SecretBytes::Wipe()
{
    if (!bytes_.empty()) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
}

// Keeps the common front part and fills any growth with zeros.
void SecretBytes::resize(size_t n)
{
    // Never let the vector move secret bytes to a new block without wiping the old one.
    std::vector<uint8_t> fresh(n, 0);
    const size_t keep = n < bytes_.size() ? n : bytes_.size();
    if (keep != 0u) {
        std::memcpy(fresh.data(), bytes_.data(), keep);
    }
    // The order matters: the bytes are copied out, then the old block is wiped, then swapped.
    // fresh thus leaves the function holding only the wiped block.
    Wipe();
    bytes_.swap(fresh);
}

// Accepts 1 to KEYM_KEY_ID_LEN - 1 characters, with the NUL inside the field. On failure the field
// stays unchanged.
bool KeyId::FromField(const char *raw)
{
    size_t n = strnlen(raw, KEYM_KEY_ID_LEN);
    if (n == 0u || n >= KEYM_KEY_ID_LEN) {
        return false;
    }
    // The whole field is zeroed so that bytes a sender left behind the NUL are dropped. Find
    // compares the full field and the encryption authenticates it, so such leftovers would turn
    // one id into several.
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, raw, n);
    return true;
}

// Appends nonce, cipher text and tag to what out already holds, so callers put their format byte
// or magic there first. 20 bytes of plain text add 12 + 20 + 16 = 48. After a failure out may have
// grown by an incomplete part, and callers must discard it.
bool SealGcm(const uint8_t *key, const uint8_t *aad, size_t aadLen, const uint8_t *plain, size_t len,
             std::vector<uint8_t> *out)
{
    uint8_t nonce[KEYM_SERVER_NONCE_LEN];
    // A new random nonce for each call: GCM loses its protection when a nonce is used twice under
    // one key.
    if (RAND_bytes(nonce, sizeof(nonce)) != 1) {
        return false;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1) {
        return false;
    }
    int n = 0;
    // A null output pointer tells OpenSSL that these bytes are additional data: covered by the tag
    // but not encrypted. They must go in before the plain text.
    if (aadLen != 0u && EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad, static_cast<int>(aadLen)) != 1) {
        return false;
    }
    size_t base = out->size();
    out->resize(base + sizeof(nonce) + len + KEYM_SERVER_TAG_LEN);
    // Taken only after the resize, which may move the vector's block and leave earlier pointers
    // dangling.
    uint8_t *p = out->data() + base;
    std::memcpy(p, nonce, sizeof(nonce));
    p += sizeof(nonce);
    int total = 0;
    if (len != 0u && EVP_EncryptUpdate(ctx.get(), p, &n, plain, static_cast<int>(len)) != 1) {
        return false;
    }
    total = len != 0u ? n : 0;
    if (EVP_EncryptFinal_ex(ctx.get(), p + total, &n) != 1) {
        return false;
    }
    total += n;
    // GCM cipher text is as long as its plain text, so another total means failure. The tag can be
    // fetched only after EVP_EncryptFinal_ex.
    return static_cast<size_t>(total) == len &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, KEYM_SERVER_TAG_LEN, p + len) == 1;
}

bool OpenGcm(const uint8_t *key, const uint8_t *aad, size_t aadLen, const uint8_t *sealed, size_t len,
             SecretBytes *out)
{
    // Without this test the subtraction below would wrap around to a huge length. 28 bytes is the
    // least, and stands for an empty plain text.
    if (len < KEYM_SERVER_NONCE_LEN + KEYM_SERVER_TAG_LEN) {
        return false;
    }
    const size_t cipherLen = len - KEYM_SERVER_NONCE_LEN - KEYM_SERVER_TAG_LEN;
    const uint8_t *cipher = sealed + KEYM_SERVER_NONCE_LEN;
    uint8_t tag[KEYM_SERVER_TAG_LEN];
    std::memcpy(tag, cipher + cipherLen, sizeof(tag));
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, sealed) != 1) {
        return false;
    }
    int n = 0;
    if (aadLen != 0u && EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad, static_cast<int>(aadLen)) != 1) {
        return false;
    }
    SecretBytes plain(cipherLen + 1u);  // one spare byte: a zero-length update needs a valid pointer
    int total = 0;
    if (cipherLen != 0u && EVP_DecryptUpdate(ctx.get(), plain.data(), &n, cipher, static_cast<int>(cipherLen)) != 1) {
        return false;
    }
    total = cipherLen != 0u ? n : 0;
    // EVP_DecryptFinal_ex compares the tag, and until it succeeds the decrypted bytes are
    // unproven. They therefore stay in the local buffer, and out is assigned only afterwards; on
    // failure it is untouched.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, sizeof(tag), tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &n) != 1) {
        return false;
    }
    plain.resize(cipherLen);
    *out = std::move(plain);
    return true;
}

namespace {

// Makes dir (0700) when missing and checks that it is a directory of this user that no one else
// may enter; false (logged) otherwise.
bool PrivateDir(const std::string &dir)
{
    // An existing directory is no error here, but it goes through the same checks as a new one.
    // Only the last path level is created, so the parent must exist.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        KEYM_SRV_LOG(kLogError, "create key directory failed, errno %d", errno);
        return false;
    }
    struct stat st;
    // lstat does not follow links, so a symbolic link to a directory is refused too.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077u) != 0u) {
        KEYM_SRV_LOG(kLogError, "key directory %s is not a private directory, refused", dir.c_str());
        return false;
    }
    // Another user's directory, even a private one, is that user's to change under us.
    if (st.st_uid != geteuid()) {
        KEYM_SRV_LOG(kLogError, "key directory %s belongs to uid %u, not to this process, refused", dir.c_str(),
                     static_cast<unsigned>(st.st_uid));
        return false;
    }
    return true;
}

}  // namespace

bool KeyStore::Open(const std::string &dir, const std::string &masterDir)
{
    std::lock_guard<std::mutex> lock(mu_);
    // The store is closed and emptied before anything is loaded, so a failed Open leaves no keys
    // of the previous one in use.
    ready_ = false;
    entries_.clear();
    master_.Wipe();
    master_.resize(0);
    dir_ = dir;
    masterDir_ = masterDir;
    if (!PrivateDir(dir_) || (masterDir_ != dir_ && !PrivateDir(masterDir_))) {
        return false;
    }
    // LoadEntries decrypts with master_, so LoadMaster has to run first. Entries read before a
    // damaged one was met are cleared here.
    if (!LoadMaster() || !LoadEntries()) {
        entries_.clear();
        master_.resize(0);
        return false;
    }
    ready_ = true;
    KEYM_SRV_LOG(kLogInfo, "key store ready, %u keys", static_cast<unsigned>(entries_.size()));
    return true;
}

bool KeyStore::Ready() const
{
    return ready_;
}

bool KeyStore::LoadMaster()
{
    const std::string path = masterDir_ + "/" + KEYM_SERVER_MASTER_FILE;
    SecretBytes bytes;
    int r = ReadPrivateFile(path, KEYM_SERVER_KEY_LEN, &bytes);
    const std::string old = dir_ + "/" + KEYM_SERVER_MASTER_FILE;
    if (r == 1 && masterDir_ != dir_) {
        // An earlier version kept the master key beside the keys it seals: it moves (the keys
        // stay readable), and the copy beside the data goes.
        SecretBytes moved;
        const int o = ReadPrivateFile(old, KEYM_SERVER_KEY_LEN, &moved);
        if (o == 0 && moved.size() == KEYM_SERVER_KEY_LEN) {
            // The new copy is written and flushed before the old one is unlinked, so the key is on
            // disk at every moment of the move.
            if (!WritePrivateFile(masterDir_, KEYM_SERVER_MASTER_FILE, moved.data(), moved.size())) {
                KEYM_SRV_LOG(kLogError, "move of master key failed");
                return false;
            }
            (void)unlink(old.c_str());
            KEYM_SRV_LOG(kLogInfo, "master key moved to %s", masterDir_.c_str());
            r = ReadPrivateFile(path, KEYM_SERVER_KEY_LEN, &bytes);
        } else if (o != 1) {
            // An old key that exists but cannot be used must stop the start. Going on would create
            // a new master key, under which the existing store file does not open.
            KEYM_SRV_LOG(kLogError, "master key unusable");
            return false;
        }
    }
    // Reached with 1 only when neither directory holds a master key.
    if (r == 1) {
        // First start of this installation: make its master key.
        SecretBytes fresh(KEYM_SERVER_KEY_LEN);
        if (RAND_priv_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1 ||
            !WritePrivateFile(masterDir_, KEYM_SERVER_MASTER_FILE, fresh.data(), fresh.size())) {
            KEYM_SRV_LOG(kLogError, "create master key failed");
            return false;
        }
        KEYM_SRV_LOG(kLogInfo, "master key created");
        // Read back from disk, so a new key passes the same owner, mode and size checks as on
        // later starts.
        r = ReadPrivateFile(path, KEYM_SERVER_KEY_LEN, &bytes);
    }
    // ReadPrivateFile limits the size only upwards: a file of 31 bytes reads without error and is
    // refused here.
    if (r != 0 || bytes.size() != KEYM_SERVER_KEY_LEN) {
        KEYM_SRV_LOG(kLogError, "master key unusable");
        return false;
    }
    master_ = std::move(bytes);
    return true;
}

bool KeyStore::LoadEntries()
{
    const std::string path = dir_ + "/" + KEYM_SERVER_STORE_FILE;
    SecretBytes file;
    int r = ReadPrivateFile(path, kMaxStoreFile, &file);
    if (r == 1) {
        return true;  // nothing registered yet
    }
    if (r != 0 || file.size() < sizeof(kStoreMagic) ||
        std::memcmp(file.data(), kStoreMagic, sizeof(kStoreMagic)) != 0) {
        KEYM_SRV_LOG(kLogError, "key store file unusable");
        return false;
    }
    SecretBytes plain;
    // The magic lies unencrypted in front but is passed as additional data, exactly as Save does;
    // the two calls must stay in step or no store file opens.
    if (!OpenGcm(master_.data(), reinterpret_cast<const uint8_t *>(kStoreMagic), sizeof(kStoreMagic),
                 file.data() + sizeof(kStoreMagic), file.size() - sizeof(kStoreMagic), &plain)) {
        KEYM_SRV_LOG(kLogError, "key store file does not open under the master key");
        return false;
    }
    uint32_t count = 0;
    if (plain.size() < sizeof(count)) {
        KEYM_SRV_LOG(kLogError, "key store file damaged");
        return false;
    }
    std::memcpy(&count, plain.data(), sizeof(count));
    // The count is limited first, which keeps the multiplication small. The size must then match
    // exactly, so the loop below cannot read past the end.
    if (count > KEYM_SERVER_MAX_KEYS || plain.size() != sizeof(count) + count * kEntryLen) {
        KEYM_SRV_LOG(kLogError, "key store file damaged");
        return false;
    }
    const uint8_t *p = plain.data() + sizeof(count);
    for (uint32_t i = 0; i < count; ++i, p += kEntryLen) {
        Entry e;
        if (!e.id.FromField(reinterpret_cast<const char *>(p))) {
            KEYM_SRV_LOG(kLogError, "key store file damaged");
            return false;
        }
        e.key.resize(KEYM_SERVER_KEY_LEN);
        std::memcpy(e.key.data(), p + KEYM_KEY_ID_LEN, KEYM_SERVER_KEY_LEN);
        entries_.push_back(std::move(e));
    }
    return true;
}

// Writes the count and then, for each entry, the id field followed by its key, the layout
// LoadEntries expects. The count is in the machine's own byte order. Callers hold mu_.
bool KeyStore::Save()
{
    const uint32_t count = static_cast<uint32_t>(entries_.size());
    SecretBytes plain(sizeof(count) + count * kEntryLen);
    std::memcpy(plain.data(), &count, sizeof(count));
    uint8_t *p = plain.data() + sizeof(count);
    for (const Entry &e : entries_) {
        std::memcpy(p, e.id.field, KEYM_KEY_ID_LEN);
        std::memcpy(p + KEYM_KEY_ID_LEN, e.key.data(), KEYM_SERVER_KEY_LEN);
        p += kEntryLen;
    }
    // The file starts with the magic, and SealGcm appends the sealed part behind it.
    std::vector<uint8_t> file(kStoreMagic, kStoreMagic + sizeof(kStoreMagic));
    if (!SealGcm(master_.data(), reinterpret_cast<const uint8_t *>(kStoreMagic), sizeof(kStoreMagic), plain.data(),
                 plain.size(), &file)) {
        KEYM_SRV_LOG(kLogError, "seal key store failed");
        return false;
    }
    return WritePrivateFile(dir_, KEYM_SERVER_STORE_FILE, file.data(), file.size());
}

// Compares whole fields, which works because FromField fills the rest with zeros. The pointer is
// valid only until entries_ changes, so it must not be used after mu_ is released.
KeyStore::Entry *KeyStore::Find(const KeyId &id)
{
    for (Entry &e : entries_) {
        if (std::memcmp(e.id.field, id.field, KEYM_KEY_ID_LEN) == 0) {
            return &e;
        }
    }
    return nullptr;
}

bool KeyStore::Exists(const KeyId &id)
{
    std::lock_guard<std::mutex> lock(mu_);
    return ready_ && Find(id) != nullptr;
}

bool KeyStore::Register(const KeyId &id)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (!ready_) {
        return false;
    }
    // Registering a known id succeeds and keeps its key. A new key here would make everything
    // encrypted under the old one unreadable.
    if (Find(id) != nullptr) {
        return true;
    }
    if (entries_.size() >= KEYM_SERVER_MAX_KEYS) {
        KEYM_SRV_LOG(kLogError, "key store full");
        return false;
    }
    Entry e;
    e.id = id;
    e.key.resize(KEYM_SERVER_KEY_LEN);
    if (RAND_priv_bytes(e.key.data(), static_cast<int>(e.key.size())) != 1) {
        return false;
    }
    entries_.push_back(std::move(e));
    // Save writes what entries_ holds, so the entry has to be in the list first and is taken out
    // again when the write fails.
    if (!Save()) {
        entries_.pop_back();
        return false;
    }
    KEYM_SRV_LOG(kLogInfo, "key %s registered", id.field);
    return true;
}

bool KeyStore::Delete(const KeyId &id)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (!ready_) {
        return false;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (std::memcmp(entries_[i].id.field, id.field, KEYM_KEY_ID_LEN) != 0) {
            continue;
        }
        // Kept aside so that a failed Save can put the entry back at the same position. Once the
        // deletion is stored, the key is gone: registering the id again makes a new random key,
        // which does not open older data.
        Entry removed = std::move(entries_[i]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!Save()) {
            entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i), std::move(removed));
            return false;
        }
        KEYM_SRV_LOG(kLogInfo, "key %s deleted", id.field);
        return true;
    }
    // An unknown id is a failure, unlike in Register, where a known one succeeds.
    return false;
}

bool KeyStore::Encrypt(const KeyId &id, const uint8_t *plain, size_t len, std::vector<uint8_t> *out)
{
    std::lock_guard<std::mutex> lock(mu_);
    out->clear();
    Entry *e = ready_ ? Find(id) : nullptr;
    if (e == nullptr) {
        return false;
    }
    // The format byte goes in before the call because SealGcm appends behind it; Decrypt skips it
    // again with data + 1.
    out->push_back(static_cast<uint8_t>(KEYM_SERVER_FORMAT));
    if (!SealGcm(e->key.data(), reinterpret_cast<const uint8_t *>(id.field), KEYM_KEY_ID_LEN, plain, len, out)) {
        out->clear();
        return false;
    }
    return true;
}

bool KeyStore::Decrypt(const KeyId &id, const uint8_t *data, size_t len, SecretBytes *out)
{
    std::lock_guard<std::mutex> lock(mu_);
    Entry *e = ready_ ? Find(id) : nullptr;
    // The length is tested before data[0] is read. Of 49 bytes, 48 go on to OpenGcm, which returns
    // 20 bytes of plain text.
    if (e == nullptr || len < KEYM_SERVER_OVERHEAD || data[0] != KEYM_SERVER_FORMAT) {
        return false;
    }
    return OpenGcm(e->key.data(), reinterpret_cast<const uint8_t *>(id.field), KEYM_KEY_ID_LEN, data + 1, len - 1u,
                   out);
}

}  // namespace keym

extern "C" KeymStoreSyncFunc KeymStoreSetSyncSeam(KeymStoreSyncFunc sync)
{
    // exchange swaps and returns the previous function in one step, so a test can put it back
    // later.
    return keym::g_sync.exchange(sync != nullptr ? sync : fsync);
}
