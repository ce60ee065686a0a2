/*
 * The key store of the key-management service: the master key file, the sealed file of
 * registered keys, and AES-256-GCM under a registered key.
 */
#ifndef KEYM_STORE_H
#define KEYM_STORE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vyra_keym_server.h"
#include "vyra_om_keym_client.h"

namespace keym {

/* The key store file: magic | nonce | sealed(u32 count | count entries) | tag, sealed with
 * AES-256-GCM under the master key with the magic as additional data; an entry is a key id
 * field and its key. */
constexpr char kStoreMagic[4] = {'K', 'M', 'S', '1'};
constexpr size_t kEntryLen = KEYM_KEY_ID_LEN + KEYM_SERVER_KEY_LEN;

/* A byte buffer that is wiped before its memory is given back. */
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(size_t n) : bytes_(n, 0) {}
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    SecretBytes(SecretBytes &&other) noexcept : bytes_(std::move(other.bytes_)) {}
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    ~SecretBytes() { Wipe(); }
    void Wipe();
    uint8_t *data() { return bytes_.data(); }
    const uint8_t *data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    void resize(size_t n);

private:
    std::vector<uint8_t> bytes_;
};

/* A key id as it travels: 1 to 31 characters, NUL-terminated and zero-padded in 32 bytes. */
struct KeyId {
    char field[KEYM_KEY_ID_LEN] = {0};
    /* Takes a field from a request; false when it is empty or lacks its NUL. */
    bool FromField(const char *raw);
};

class KeyStore {
public:
    /* Loads (or on the first start creates) the master key from masterDir and loads the
     * sealed key file from dir; both are private directories of this user, made when missing.
     * A master key an earlier version left in dir moves to masterDir. Any other failure leaves
     * the store not ready, with the files untouched. */
    bool Open(const std::string &dir, const std::string &masterDir);
    /* The master key beside the sealed keys (the fuzz target's single folder). */
    bool Open(const std::string &dir) { return Open(dir, dir); }
    bool Ready() const;

    bool Exists(const KeyId &id);
    /* Registers a fresh key; an id already registered keeps its key. */
    bool Register(const KeyId &id);
    bool Delete(const KeyId &id);
    /* format | nonce | cipher | tag into out (cleared first). */
    bool Encrypt(const KeyId &id, const uint8_t *plain, size_t len, std::vector<uint8_t> *out);
    bool Decrypt(const KeyId &id, const uint8_t *data, size_t len, SecretBytes *out);

private:
    struct Entry {
        KeyId id;
        SecretBytes key;
    };
    bool LoadMaster();
    bool LoadEntries();
    bool Save();
    Entry *Find(const KeyId &id);

    std::mutex mu_;
    bool ready_ = false;
    std::string dir_;
    std::string masterDir_;
    SecretBytes master_;
    std::vector<Entry> entries_;
};

/* AES-256-GCM of len bytes with a fresh nonce: nonce | cipher | tag appended to out. */
bool SealGcm(const uint8_t *key, const uint8_t *aad, size_t aadLen, const uint8_t *plain, size_t len,
             std::vector<uint8_t> *out);
/* The reverse of SealGcm on nonce | cipher | tag; false when the tag does not match. */
bool OpenGcm(const uint8_t *key, const uint8_t *aad, size_t aadLen, const uint8_t *sealed, size_t len,
             SecretBytes *out);

}  // namespace keym

#endif
