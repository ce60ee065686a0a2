/*
 * The object folder of the secure-element library: a private folder (0700) holding a master
 * key file (0600, made on first use) and one file per object, each sealed with AES-256-GCM under
 * the master key. An object is bound to its name: a file copied over another object's name does
 * not open.
 */
#ifndef CERT_CA_STORE_H
#define CERT_CA_STORE_H

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

namespace certca {

/* Bytes that are wiped before their memory is given back. */
class Secret {
public:
    Secret() = default;
    explicit Secret(size_t n) : bytes_(n, 0u) {}
    ~Secret() { Wipe(); }
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    Secret(Secret &&other) noexcept : bytes_(std::move(other.bytes_)) {}
    Secret &operator=(Secret &&other) noexcept;
    void Wipe();
    void Assign(const uint8_t *p, size_t n);
    uint8_t *data() { return bytes_.data(); }
    const uint8_t *data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

constexpr size_t kMasterKeyLen = 32u;
constexpr size_t kNonceLen = 12u;
constexpr size_t kTagLen = 16u;
constexpr char kSealMagic[4] = {'V', 'C', 'A', '1'};
constexpr size_t kSealOverhead = sizeof(kSealMagic) + kNonceLen + kTagLen;
/* Largest object the folder keeps (a zip of CA certificates is the biggest). */
constexpr size_t kMaxObject = 8u * 1024u * 1024u;

/* Seals plain under key for the object name: magic, nonce, cipher text, tag. */
bool SealObject(const uint8_t *key, const std::string &name, const uint8_t *plain, size_t len,
                std::vector<uint8_t> *out);
/* Opens what SealObject made; false for anything else (short, wrong magic, wrong name or key,
 * changed bytes). */
bool OpenObject(const uint8_t *key, const std::string &name, const uint8_t *sealed, size_t len, Secret *out);

/* Results of the store's calls use the library's CERT_CA_* codes. */
class Store {
public:
    /* Opens (making when missing) the folder and its master key. */
    int Open(const std::string &dir);
    void Close();
    bool IsOpen() const;
    int Put(const std::string &name, const uint8_t *plain, size_t len);
    int Get(const std::string &name, Secret *out);
    int Remove(const std::string &name);
    std::string Dir() const;

    static Store &Instance();

private:
    int LoadMaster();

    mutable std::mutex mu_;
    std::string dir_;
    Secret master_;
    bool open_ = false;
};

/* A private file written to a temporary name, flushed and renamed into place. */
bool WritePrivateFile(const std::string &path, const uint8_t *bytes, size_t len);
/* 0 read, CERT_CA_ERR_NO_OBJECT missing, another code when refused (not a private regular file
 * of this user, larger than maxLen) or unreadable. */
int ReadPrivateFile(const std::string &path, size_t maxLen, Secret *out);

}  // namespace certca

#endif
