/*
 * The binding of the secure-element library: loaded once by file name from the service's own
 * library folder, its sixteen calls resolved by name, and one forwarder per call. Before a
 * successful load every forwarder answers -1; a load that misses any name leaves nothing bound.
 */
#ifndef CERT_TEE_H
#define CERT_TEE_H

#include <stdint.h>

#include <string>

#include "vyra_cert_ca.h"

namespace cert {

/* The file name the library is loaded under. */
std::string GetCertCaLibName();

/* Loads and binds the library (or, when it is bound already, initialises it again); the result
 * of "TeecInit", or -1. */
int TeecLoadAndInit();
bool TeecLoaded();

namespace tee {
int TeecInit();
int TeecClose();
int RsaPrvKeySign(uint32_t index, const uint8_t *digest, uint32_t digestLen, uint8_t *sig, uint32_t *sigLen);
int RsaPrvKeyDecrypt(uint32_t index, uint32_t padding, const uint8_t *in, uint32_t inLen, uint8_t *out,
                     uint32_t *outLen);
int ImportRsaLegacyCertAndPrvKey(const char *certPem, uint32_t certLen, const char *keyPem, uint32_t keyLen,
                                 const char *pwd);
int GetRsaLegacyCertFile(char *buf, uint32_t *len);
int ImportLegacyJksData(const uint8_t *data, uint32_t len);
int GetLegacyJksData(uint8_t *buf, uint32_t *len);
int ImportLegacyGmData(uint32_t which, const uint8_t *block);
int GetLegacyGmData(uint32_t which, uint8_t *block);
int ImportRsaPriKey(uint32_t index, const char *pem, uint32_t len, const char *pwd);
int RsaGenKeypair(uint32_t index, uint32_t bits);
int RsaGetPubkey(uint32_t index, uint8_t *der, uint32_t *len);
int ObjectDelete(uint32_t index);
int ImportData(uint32_t id, const uint8_t *data, uint32_t len);
int ExportDataToFile(uint32_t id, const char *path);
}  // namespace tee

/* Tests: the folder the library is loaded from (empty: the service's own folder), and an unload
 * that leaves the binding as before its first load. */
void CertTeeSetLibDirForTest(const std::string &dir);
void CertTeeUnloadForTest();

}  // namespace cert

#endif
