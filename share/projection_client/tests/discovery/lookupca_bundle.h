// CA bundles made by the tests: tar entries written from the ustar layout (512-byte headers,
// octal sizes, type flags), gzip-compressed with zlib, holding certificates made at test time.
#ifndef LOOKUPCA_BUNDLE_H
#define LOOKUPCA_BUNDLE_H

#include <zlib.h>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vyra_test_tls.h"

namespace lookupca {

struct TarEntry {
    std::string name;
    std::string data;
    char type = '0';
    std::string sizeField{}; // written as given when set, else the data's size in octal
};

inline std::string TarHeader(const TarEntry &e)
{
    std::string h(512, '\0');
    std::memcpy(&h[0], e.name.data(), std::min<size_t>(e.name.size(), 100));
    std::memcpy(&h[100], "0000644", 7);
    std::memcpy(&h[108], "0000000", 7);
    std::memcpy(&h[116], "0000000", 7);
    char size[16];
    std::snprintf(size, sizeof size, "%011llo", static_cast<unsigned long long>(e.type == '0' ? e.data.size() : 0));
    std::string field = e.sizeField.empty() ? std::string(size) : e.sizeField;
    std::memcpy(&h[124], field.data(), std::min<size_t>(field.size(), 12));
    std::memcpy(&h[136], "00000000000", 11);
    h[156] = e.type;
    std::memcpy(&h[257], "ustar", 5);
    std::memcpy(&h[263], "00", 2);
    // The check sum: the header's bytes with the sum field taken as blanks.
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) {
        sum += c;
    }
    std::snprintf(&h[148], 8, "%06o", sum);
    h[155] = ' ';
    return h;
}

// The archive: each header, its data padded to 512, then two zero blocks.
inline std::string Tar(const std::vector<TarEntry> &entries)
{
    std::string out;
    for (const TarEntry &e : entries) {
        out += TarHeader(e);
        out += e.data;
        out.append((512 - e.data.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}

inline std::string Gzip(const std::string &data)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string Pem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *p = nullptr;
    long n = BIO_get_mem_data(bio, &p);
    std::string out(p, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

// A self-signed CA certificate as PEM (isCa false: a leaf certificate).
inline std::string CertPem(const std::string &name, bool isCa = true)
{
    vyra::test::PkeyPtr key = vyra::test::MakeEcKey();
    vyra::test::CertSpec spec;
    spec.commonName = name;
    spec.isCa = isCa;
    vyra::test::X509Ptr cert = vyra::test::MakeCert(spec, key.get());
    return Pem(cert.get());
}

inline std::string KeyPem()
{
    vyra::test::PkeyPtr key = vyra::test::MakeEcKey();
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char *p = nullptr;
    long n = BIO_get_mem_data(bio, &p);
    std::string out(p, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

}  // namespace lookupca

#endif  // LOOKUPCA_BUNDLE_H
