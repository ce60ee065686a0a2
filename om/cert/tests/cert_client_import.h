// An import of a certificate chain with its key and the key's password through the real
// certificate client, as a caller of the service makes it. The client wipes the key and password
// buffers it is given, so they are taken as the caller's own copies.
#ifndef CERT_CLIENT_IMPORT_H
#define CERT_CLIENT_IMPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "vyra_om_cert_client.h"

namespace certtest {

inline uint32_t ImportThroughClient(uint32_t platform, std::vector<uint32_t> types, const std::string &chain,
                                    std::string *key, std::string *pwd)
{
    CertFileTypeInfo type{};
    type.certFileType = CERT_FILE_TYPE_SERVER;
    type.platform = platform;
    type.typeNum = static_cast<uint32_t>(types.size());
    for (size_t i = 0; i < types.size() && i < sizeof(type.srvTypes) / sizeof(type.srvTypes[0]); ++i) {
        type.srvTypes[i] = types[i];
    }
    CertImportInfo info{};
    info.srvTypes = types.empty() ? nullptr : types.data();
    info.typeNum = static_cast<uint32_t>(types.size());
    info.fileBuf = reinterpret_cast<const uint8_t *>(chain.data());
    info.fileBufLen = static_cast<uint32_t>(chain.size());
    info.key = reinterpret_cast<uint8_t *>(&(*key)[0]);
    info.keyLen = static_cast<uint32_t>(key->size());
    info.keyPwd = reinterpret_cast<uint8_t *>(&(*pwd)[0]);
    info.pwdLen = static_cast<uint32_t>(pwd->size());
    return VyraOmCertImport(&type, &info);
}

}  // namespace certtest

#endif
