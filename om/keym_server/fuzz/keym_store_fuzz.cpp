// Fuzz target of the key store file. The first byte chooses what the rest is:
//   even: the store file's bytes as they lie on disk (a damaged or forged file);
//   odd:  the sealed content (count and entries), sealed here under the store's master key, so
//         that the parsing after a successful authentication is reached.
//
// What must hold: the store opens exactly when the file is authentic and its content is well
// formed (count at most 256, size matching the count, every key id 1 to 31 characters with its
// NUL); an opened store knows every key id of the content; a key registered afterwards is saved
// and, with every earlier key, found again after a reopen; a refused file is left as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keym_server_internal.h"
#include "keym_store.h"
#include "vyra_test_temp_dir.h"

namespace {

int NoSync(int)
{
    return 0; // the flushes are not what is fuzzed, and they are slow
}

void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "keym_store_fuzz: %s\n", what);
        std::abort();
    }
}

const uint8_t kMaster[KEYM_SERVER_KEY_LEN] = {0x4b, 0x4d, 0x53, 0x31, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

void WriteFile(const std::string &path, const uint8_t *data, size_t len)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0, "create file");
    Require(len == 0 || write(fd, data, len) == static_cast<ssize_t>(len), "write file");
    close(fd);
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    std::fclose(f);
    return out;
}

const std::string &Dir()
{
    static const std::string dir = [] {
        // The temporary directory goes when the process ends.
        const std::string root = vyra::test::MakeProgramTempDir("keym_store_fuzz");
        Require(!root.empty(), "temporary directory");
        std::string keys = root + "/" + KEYM_SERVER_DIR;
        Require(mkdir(keys.c_str(), 0700) == 0, "key directory");
        WriteFile(keys + "/" + KEYM_SERVER_MASTER_FILE, kMaster, sizeof kMaster);
        KeymStoreSetSyncSeam(NoSync);
        return keys;
    }();
    return dir;
}

// Whether a sealed content is well formed, and its key ids.
bool WellFormed(const uint8_t *p, size_t n, std::vector<std::string> *ids)
{
    uint32_t count = 0;
    if (n < sizeof(count)) {
        return false;
    }
    std::memcpy(&count, p, sizeof(count));
    if (count > KEYM_SERVER_MAX_KEYS || n != sizeof(count) + static_cast<size_t>(count) * keym::kEntryLen) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char *field = reinterpret_cast<const char *>(p + sizeof(count) + i * keym::kEntryLen);
        size_t len = strnlen(field, KEYM_KEY_ID_LEN);
        if (len == 0 || len >= KEYM_KEY_ID_LEN) {
            return false;
        }
        ids->emplace_back(field, len);
    }
    return true;
}

keym::KeyId Id(const std::string &text)
{
    keym::KeyId id;
    Require(id.FromField(text.c_str()), "key id of the content");
    return id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string store = Dir() + "/" + KEYM_SERVER_STORE_FILE;
    const bool sealedHere = (data[0] & 1u) != 0;
    const uint8_t *rest = data + 1;
    const size_t restLen = size - 1;
    std::vector<uint8_t> file;
    std::vector<std::string> ids;
    bool expectOpen;
    if (sealedHere) {
        file.assign(keym::kStoreMagic, keym::kStoreMagic + sizeof(keym::kStoreMagic));
        Require(keym::SealGcm(kMaster, reinterpret_cast<const uint8_t *>(keym::kStoreMagic),
                              sizeof(keym::kStoreMagic), rest, restLen, &file),
                "seal");
        expectOpen = WellFormed(rest, restLen, &ids);
    } else {
        file.assign(rest, rest + restLen);
        // Forging a tag by chance is out of reach: raw bytes open only when they are an empty
        // store (no file content at all is "missing", which is not this case).
        expectOpen = false;
    }
    WriteFile(store, file.data(), file.size());

    keym::KeyStore ks;
    const bool opened = ks.Open(Dir());
    Require(opened == expectOpen, opened ? "a malformed store was opened" : "a well-formed store was refused");
    if (!opened) {
        Require(ReadFile(store) == file, "a refused store file was changed");
        return 0;
    }
    for (const std::string &id : ids) {
        Require(ks.Exists(Id(id)), "a key id of the content is unknown");
    }
    const keym::KeyId added = Id("fuzz.added.key");
    bool known = ks.Exists(added);
    bool registered = ks.Register(added);
    Require(registered || (!known && ids.size() >= KEYM_SERVER_MAX_KEYS), "register after open");
    keym::KeyStore again;
    Require(again.Open(Dir()), "reopen after save");
    for (const std::string &id : ids) {
        Require(again.Exists(Id(id)), "a key id lost by the save");
    }
    Require(!registered || again.Exists(added), "the registered key lost by the save");
    return 0;
}
