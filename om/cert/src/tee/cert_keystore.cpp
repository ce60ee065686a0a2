/*
 * Passes each keystore call to a table of function pointers reached through one atomic pointer.
 * The pointer starts at a built-in table whose entries only return kZkNotAvailable, and a test can
 * swap in another.
 */
#include "cert_keystore.h"

#include <atomic>

namespace cert {
namespace {

int NoDefaultKey() { return kZkNotAvailable; }

int NoCert(const std::string & /*sn*/, std::string * /*certText*/, const std::string & /*caPath*/)
{
    return kZkNotAvailable;
}

int NoKeyless(uint32_t /*op*/, uint32_t /*padding*/, const uint8_t * /*in*/, uint32_t /*inLen*/, uint8_t * /*out*/,
              uint32_t /*outLen*/)
{
    return kZkNotAvailable;
}

const CertKeystoreHooks kPlatformHooks = {NoDefaultKey, NoCert, NoKeyless};
std::atomic<const CertKeystoreHooks *> g_hooks{&kPlatformHooks};

}  // namespace

int ZkCheckDefaultKey()
{
    return g_hooks.load()->checkDefaultKey();
}

int ZkGenRsaCert(const std::string &sn, std::string *certText, const std::string &caPath)
{
    return g_hooks.load()->genRsaCert(sn, certText, caPath);
}

int ZkKeylessOp(uint32_t op, uint32_t padding, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t outLen)
{
    return g_hooks.load()->keylessOp(op, padding, in, inLen, out, outLen);
}

void CertSetKeystoreHooksForTest(const CertKeystoreHooks *hooks)
{
    // Only the pointer is kept, so the table must outlive its use. Replacing null here lets the
    // forwarders call through g_hooks unchecked.
    g_hooks.store(hooks != nullptr ? hooks : &kPlatformHooks);
}

}  // namespace cert
