// Files a user could plant for the boot-list check: the public key file the setting names, and
// the signature file beside a list. The library loads the key when it starts, reads the
// signature and checks it against the list's content; whatever the files hold, a result code.
//
// Input: key length (2 bytes, big-endian), the key file, signature length (2), the signature
// file, then the list's content. A key length of 0 leaves no key file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "vyra_os_verify_signature.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

size_t Take(const uint8_t *&data, size_t &size)
{
    if (size < 2) {
        size = 0;
        return 0;
    }
    size_t n = static_cast<size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    return n < size ? n : size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The key lies outside the folder of the lists, as the library asks.
    static vyra::test::TempDir keys("verify_signature_fuzz_key");
    static vyra::test::TempDir lists("verify_signature_fuzz_list");
    static const bool ready = [] {
        OsVerifySignatureRegLogFunc(Quiet);
        return !keys.path().empty() && !lists.path().empty() &&
               setenv(OS_VERIFY_SIG_KEY_ENV, (keys / "key.pem").c_str(), 1) == 0;
    }();
    if (!ready) {
        std::abort();
    }
    const size_t keyLength = Take(data, size);
    if (keyLength == 0) {
        (void)unlink((keys / "key.pem").c_str());
    } else if (!vyra::test::WriteBytes(keys / "key.pem", data, keyLength)) {
        std::abort();
    }
    data += keyLength;
    size -= keyLength;
    const size_t sigLength = Take(data, size);
    const std::string list = lists / "boot.list";
    if (!vyra::test::WriteBytes(list + OS_VERIFY_SIG_SUFFIX, data, sigLength)) {
        std::abort();
    }
    data += sigLength;
    size -= sigLength;
    if (OsVerifySignatureInit(lists.path().c_str(), static_cast<uint32_t>(lists.path().size())) == OS_VERIFY_SIG_OK) {
        (void)OsVerifySignature(list.c_str(), static_cast<uint32_t>(list.size() + 1), size != 0 ? data : nullptr,
                                static_cast<uint32_t>(size));
    }
    return 0;
}
