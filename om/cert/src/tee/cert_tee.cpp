/*
 * Loads the TEE library at run time and forwards calls to it through a table of looked-up
 * functions. TeecLoadAndInit opens the library under a mutex, resolves the whole set of symbols,
 * publishes them and then runs the library's own initialisation. The functions in namespace tee
 * read their table slot without the mutex and return -1 with a log line while it is empty, so
 * loading has to come first.
 */
#include "cert_tee.h"

#include <array>
#include <atomic>
#include <mutex>

#include "cert_frame.h"
#include "vyra_os_file.h"

namespace cert {
namespace {

// Each value indexes both g_syms and kSymNames, so a new entry goes at the same position in the
// enum and the name list, before kSymCount. For example, kRsaGetPubkey is 12 and kSymNames[12] is
// "RsaGetPubkey". A name missing at the end would leave a null pointer in the array.
enum Sym : size_t {
    kTeecInit,
    kTeecClose,
    kRsaPrvKeySign,
    kRsaPrvKeyDecrypt,
    kImportRsaLegacyCertAndPrvKey,
    kGetRsaLegacyCertFile,
    kImportLegacyJksData,
    kGetLegacyJksData,
    kImportLegacyGmData,
    kGetLegacyGmData,
    kImportRsaPriKey,
    kRsaGenKeypair,
    kRsaGetPubkey,
    kObjectDelete,
    kImportData,
    kExportDataToFile,
    kSymCount
};

/* Looked up in this order. */
constexpr std::array<const char *, kSymCount> kSymNames = {
    "TeecInit",          "TeecClose",        "RsaPrvKeySign",     "RsaPrvKeyDecrypt",
    "ImportRsaLegacyCertAndPrvKey", "GetRsaLegacyCertFile", "ImportLegacyJksData", "GetLegacyJksData",
    "ImportLegacyGmData", "GetLegacyGmData", "ImportRsaPriKey",   "RsaGenKeypair",
    "RsaGetPubkey",      "ObjectDelete",     "ImportData",        "ExportDataToFile"};

std::mutex g_loadMu;
void *g_handle = nullptr;  // under g_loadMu
// Atomic because the forwarders read the slots without g_loadMu, while loading and unloading write
// them under it.
std::array<std::atomic<void *>, kSymCount> g_syms{};
std::string g_libDirForTest;  // under g_loadMu

const char *LoaderError()
{
    // A null error text becomes an empty string, since the result goes straight to a %s in the log
    // calls.
    const char *e = OsDLibraryError();
    return e != nullptr ? e : "";
}

void ClearSyms()
{
    for (auto &s : g_syms) {
        s.store(nullptr);
    }
}

/* The service's own folder: the library is never searched for elsewhere, so no other folder
 * decides what code the service runs. */
std::string LibPath()
{
    // Reads g_libDirForTest, so the caller must hold g_loadMu; a non-empty test folder takes
    // precedence.
    std::string dir = g_libDirForTest;
    if (dir.empty()) {
        char buf[4096];
        // The address of a function in this module tells the loader call which module's folder is
        // wanted.
        if (OsDLibraryDir(reinterpret_cast<const void *>(&TeecLoadAndInit), buf, static_cast<int>(sizeof(buf))) != 0) {
            return GetCertCaLibName();
        }
        dir = buf;
    }
    return dir + "/" + GetCertCaLibName();
}

// F must be the exact function type of symbol s, as the cast checks nothing. The result is null
// while no library is bound, and callers test for that.
template <typename F>
F Bound(Sym s)
{
    return reinterpret_cast<F>(g_syms[s].load());
}

void LogNull(Sym s)
{
    CERT_SRV_LOG(CERT_SRV_ERR, "g_dyn%s is null", kSymNames[s]);
}

}  // namespace

std::string GetCertCaLibName()
{
    return "libvyra_cert_ca.so";
}

// True means the library is open and its symbols are bound; it says nothing of whether TeecInit
// succeeded.
bool TeecLoaded()
{
    std::lock_guard<std::mutex> lock(g_loadMu);
    return g_handle != nullptr;
}

// Can be called again: once a handle is held the loading part is skipped and just TeecInit runs. A
// failed load leaves g_handle null, so the next call tries from the start. The -1 of a failed load
// can't be told from a -1 returned by the library itself.
int TeecLoadAndInit()
{
    CERT_SRV_LOG(CERT_SRV_INFO, "load Teec library");
    {
        std::lock_guard<std::mutex> lock(g_loadMu);
        if (g_handle == nullptr) {
            const std::string path = LibPath();
            void *handle = OsDLibraryOpen(path.c_str());
            if (handle == nullptr) {
                CERT_SRV_LOG(CERT_SRV_ERR, "load teec library failed, error: %s", LoaderError());
                return -1;
            }
            // Addresses are gathered locally first, so the forwarders never see entries from a
            // library that lacks some of the symbols.
            std::array<void *, kSymCount> found{};
            bool complete = true;
            for (size_t i = 0; i < kSymCount; ++i) {
                found[i] = OsDLibrarySym(handle, kSymNames[i]);
                if (found[i] == nullptr) {
                    CERT_SRV_LOG(CERT_SRV_ERR, "load teec fuc[%s] failed, error: %s", kSymNames[i], LoaderError());
                    // The loop goes on after a miss so that the log names every missing symbol,
                    // not just the first.
                    complete = false;
                }
            }
            if (!complete) {
                (void)OsDLibraryClose(handle);
                ClearSyms();
                return -1;
            }
            for (size_t i = 0; i < kSymCount; ++i) {
                g_syms[i].store(found[i]);
            }
            g_handle = handle;
        }
    }
    // Runs after g_loadMu is released, so the library's initialisation does not hold up other
    // users of the mutex.
    return tee::TeecInit();
}

void CertTeeSetLibDirForTest(const std::string &dir)
{
    std::lock_guard<std::mutex> lock(g_loadMu);
    g_libDirForTest = dir;
}

// The order matters: the library's close function runs while its code is still mapped, then the
// slots are emptied, and only then is the library closed. No forwarder may be inside the library
// meanwhile. Without a loaded library nothing happens.
void CertTeeUnloadForTest()
{
    std::lock_guard<std::mutex> lock(g_loadMu);
    if (g_handle != nullptr) {
        if (auto close = Bound<TeecCloseFunc>(kTeecClose)) {
            (void)close();
        }
        ClearSyms();
        (void)OsDLibraryClose(g_handle);
        g_handle = nullptr;
    }
}

namespace tee {

// Each forwarder passes its arguments through and gives the library's result back unchanged.
#define CERT_TEE_FORWARD(sym, type, ...)  \
    do {                                  \
        if (type f = Bound<type>(sym)) {  \
            return f(__VA_ARGS__);        \
        }                                 \
        LogNull(sym);                     \
        return -1;                        \
    } while (0)

int TeecInit()
{
    if (auto f = Bound<TeecInitFunc>(kTeecInit)) {
        return f();
    }
    LogNull(kTeecInit);
    return -1;
}

// Ends the library's session but leaves the library open and its symbols bound. TeecLoaded stays
// true, and a later TeecLoadAndInit goes straight to TeecInit.
int TeecClose()
{
    if (auto f = Bound<TeecCloseFunc>(kTeecClose)) {
        return f();
    }
    LogNull(kTeecClose);
    return -1;
}

// As in the other forwarders, -1 may mean an unbound symbol or be the library's own result; only
// the log line from LogNull tells them apart. The output arguments are untouched when the symbol
// is unbound.
int RsaPrvKeySign(uint32_t index, const uint8_t *digest, uint32_t digestLen, uint8_t *sig, uint32_t *sigLen)
{
    CERT_TEE_FORWARD(kRsaPrvKeySign, RsaPrvKeySignFunc, index, digest, digestLen, sig, sigLen);
}

int RsaPrvKeyDecrypt(uint32_t index, uint32_t padding, const uint8_t *in, uint32_t inLen, uint8_t *out,
                     uint32_t *outLen)
{
    CERT_TEE_FORWARD(kRsaPrvKeyDecrypt, RsaPrvKeyDecryptFunc, index, padding, in, inLen, out, outLen);
}

int ImportRsaLegacyCertAndPrvKey(const char *certPem, uint32_t certLen, const char *keyPem, uint32_t keyLen,
                                 const char *pwd)
{
    CERT_TEE_FORWARD(kImportRsaLegacyCertAndPrvKey, ImportRsaLegacyCertAndPrvKeyFunc, certPem, certLen, keyPem,
                     keyLen, pwd);
}

int GetRsaLegacyCertFile(char *buf, uint32_t *len)
{
    CERT_TEE_FORWARD(kGetRsaLegacyCertFile, GetRsaLegacyCertFileFunc, buf, len);
}

int ImportLegacyJksData(const uint8_t *data, uint32_t len)
{
    CERT_TEE_FORWARD(kImportLegacyJksData, ImportLegacyJksDataFunc, data, len);
}

int GetLegacyJksData(uint8_t *buf, uint32_t *len)
{
    CERT_TEE_FORWARD(kGetLegacyJksData, GetLegacyJksDataFunc, buf, len);
}

int ImportLegacyGmData(uint32_t which, const uint8_t *block)
{
    CERT_TEE_FORWARD(kImportLegacyGmData, ImportLegacyGmDataFunc, which, block);
}

int GetLegacyGmData(uint32_t which, uint8_t *block)
{
    CERT_TEE_FORWARD(kGetLegacyGmData, GetLegacyGmDataFunc, which, block);
}

int ImportRsaPriKey(uint32_t index, const char *pem, uint32_t len, const char *pwd)
{
    CERT_TEE_FORWARD(kImportRsaPriKey, ImportRsaPriKeyFunc, index, pem, len, pwd);
}

int RsaGenKeypair(uint32_t index, uint32_t bits)
{
    CERT_TEE_FORWARD(kRsaGenKeypair, RsaGenKeypairFunc, index, bits);
}

int RsaGetPubkey(uint32_t index, uint8_t *der, uint32_t *len)
{
    CERT_TEE_FORWARD(kRsaGetPubkey, RsaGetPubkeyFunc, index, der, len);
}

int ObjectDelete(uint32_t index)
{
    CERT_TEE_FORWARD(kObjectDelete, ObjectDeleteFunc, index);
}

int ImportData(uint32_t id, const uint8_t *data, uint32_t len)
{
    CERT_TEE_FORWARD(kImportData, ImportDataFunc, id, data, len);
}

int ExportDataToFile(uint32_t id, const char *path)
{
    CERT_TEE_FORWARD(kExportDataToFile, ExportDataToFileFunc, id, path);
}

#undef CERT_TEE_FORWARD

}  // namespace tee
}  // namespace cert
