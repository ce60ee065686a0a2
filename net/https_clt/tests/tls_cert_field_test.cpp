// Fields read out of certificates made in the test.
#include "https_tls_internal.h"

#include "vyra_test_tls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vyra::test::CertSpec;

// Makes a CA and a leaf certificate with known contents, then asks the certificate field calls for
// numbered fields and compares type, length and bytes with what went in. SetUp runs before every
// test, so the keys are new each time while names, serial number and validity stay fixed. Read is
// the path most tests take: it fetches one field, copies the result into a Field and destroys the
// library's object. The tests therefore compare plain copies and have nothing to free.
struct Field {
    uint32_t ret = 0;
    uint32_t id = 0;
    uint32_t type = 0;
    std::vector<unsigned char> data;
};

// A failed lookup returns with only ret set; id, type and data keep their zero and empty defaults,
// so check ret before using them.
Field Read(X509 *cert, uint32_t id)
{
    Field f;
    HttpsCertField *field = nullptr;
    f.ret = VQSP_HTTPS_GetFieldFromCert(cert, id, &field);
    if (f.ret != HTTPS_OK) {
        return f;
    }
    void *data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VQSP_HTTPS_GetFieldData(field, &f.id, &f.type, &data, &length), HTTPS_OK);
    const auto *bytes = static_cast<const unsigned char *>(data);
    // The copy has to come before VQSP_HTTPS_DestroyField, because data points to memory the test
    // does not own.
    f.data.assign(bytes, bytes + length);
    VQSP_HTTPS_DestroyField(field);
    return f;
}

std::string Text(const Field &f)
{
    // Stops at the first zero byte, so it suits text fields, which carry their terminator in the
    // data.
    return f.data.empty() ? std::string() : std::string(reinterpret_cast<const char *>(f.data.data()));
}

class TlsCertFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CertSpec ca;
        ca.commonName = "Room CA";
        ca.subjectExtra = {{"C", "CN"}, {"O", "Corvalink"}};
        ca.isCa = true;
        caKey_ = vyra::test::MakeEcKey();
        ca_ = vyra::test::MakeCert(ca, caKey_.get());
        CertSpec leaf;
        leaf.commonName = "device";
        leaf.serial = 0x1234;
        leaf.subjectExtra = {{"C", "DE"}, {"O", "Room Devices"}, {"OU", "Projection"}, {"L", "Berlin"}};
        leaf.subjectAltName = "DNS:device.example";
        leaf.issuerAltName = "email:ca@example.com,DNS:ca.example.com,IP:10.1.2.3,RID:1.2.3.4";
        leaf.notBeforeText = "491231235958Z";     // UTCTime: 2049
        leaf.notAfterText = "20510304050607Z";    // GeneralizedTime: 2051
        key_ = vyra::test::MakeEcKey();
        // Signed with the CA's key, so the leaf's issuer entries (18, 3 and 4 below) are the CA's
        // subject entries. The CA must be made first.
        cert_ = vyra::test::MakeCert(leaf, key_.get(), ca_.get(), caKey_.get());
        ASSERT_NE(cert_, nullptr);
    }

    vyra::test::PkeyPtr caKey_;
    vyra::test::X509Ptr ca_;
    vyra::test::PkeyPtr key_;
    vyra::test::X509Ptr cert_;
};

TEST_F(TlsCertFieldTest, NameEntriesAreTextsWithTheirTerminator)
{
    struct Case {
        uint32_t id;
        const char *text;
    };
    for (const Case &c : {Case{35, "device"}, Case{20, "DE"}, Case{21, "Room Devices"}, Case{22, "Projection"},
                          Case{26, "Berlin"}, Case{18, "Room CA"}, Case{3, "CN"}, Case{4, "Corvalink"}}) {
        Field f = Read(cert_.get(), c.id);
        ASSERT_EQ(f.ret, HTTPS_OK) << c.id;
        EXPECT_EQ(f.id, c.id);
        EXPECT_EQ(f.type, HTTPS_FIELD_TYPE_TEXT) << c.id;
        // The length counts the terminator: "DE" gives 3 bytes.
        EXPECT_EQ(f.data.size(), std::strlen(c.text) + 1) << c.id;
        EXPECT_EQ(Text(f), c.text) << c.id;
    }
    // A known id whose entry is absent gives "not found", whereas an id out of range, such as 47,
    // is a parameter error.
    for (uint32_t missing : {5u, 24u, 36u, 41u, 42u}) {
        EXPECT_EQ(Read(cert_.get(), missing).ret, HTTPS_E_NOT_FOUND) << missing;
    }
}

TEST_F(TlsCertFieldTest, LongNameEntryIsCutTo255Characters)
{
    CertSpec spec;
    spec.commonName = "c";
    // X.509 limits a common name to 64 characters, too short to reach the cut, so the long value
    // goes into another entry.
    spec.subjectExtra = {{"name", std::string(300, 'x')}};
    vyra::test::X509Ptr cert = vyra::test::MakeCert(spec, key_.get());
    ASSERT_NE(cert, nullptr);
    Field f = Read(cert.get(), 36);
    ASSERT_EQ(f.ret, HTTPS_OK);
    // Of 300 characters 255 are kept, and the terminator makes 256 bytes.
    EXPECT_EQ(f.data.size(), 256u);
    EXPECT_EQ(Text(f), std::string(255, 'x'));
}

TEST_F(TlsCertFieldTest, ValidityTimesKeepTheirRecordLayoutAcrossCenturies)
{
    struct Case {
        uint32_t id;
        HttpsCertTime expected;
    };
    // The words run second, minute, hour, day, month, year. Months count from 1 and the year is
    // taken from 2000: 491231235958Z gives 58, 59, 23, 31, 12, 49, and the year 2051 gives 51.
    for (const Case &c : {Case{37, {58, 59, 23, 31, 12, 49, {0, 0, 0, 0, 0}}},
                          Case{38, {7, 6, 5, 4, 3, 51, {0, 0, 0, 0, 0}}}}) {
        Field f = Read(cert_.get(), c.id);
        ASSERT_EQ(f.ret, HTTPS_OK);
        EXPECT_EQ(f.type, HTTPS_FIELD_TYPE_BYTES);
        // Eleven 32-bit words: six for the time and five that stay zero.
        ASSERT_EQ(f.data.size(), 44u);
        uint32_t got[11];
        std::memcpy(got, f.data.data(), sizeof(got));
        const uint32_t *want = &c.expected.second;
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(got[i], want[i]) << "field " << c.id << " word " << i;
        }
    }
}

TEST_F(TlsCertFieldTest, NumbersAndBytes)
{
    Field version = Read(cert_.get(), 0);
    ASSERT_EQ(version.ret, HTTPS_OK);
    EXPECT_EQ(version.type, HTTPS_FIELD_TYPE_INT);
    ASSERT_EQ(version.data.size(), 4u);
    // The number is copied out in host byte order, so these bytes expect a little-endian machine.
    EXPECT_EQ(version.data, (std::vector<unsigned char>{2, 0, 0, 0})); // v3 as stored

    Field serial = Read(cert_.get(), 1);
    ASSERT_EQ(serial.ret, HTTPS_OK);
    EXPECT_EQ(serial.type, HTTPS_FIELD_TYPE_BYTES);
    EXPECT_EQ(serial.data, (std::vector<unsigned char>{0x12, 0x34}));

    Field sigAlg = Read(cert_.get(), 2); // ecdsa-with-SHA256, 1.2.840.10045.4.3.2
    ASSERT_EQ(sigAlg.ret, HTTPS_OK);
    // The bare OID content without tag and length: 1.2 packs into 40 * 1 + 2 = 0x2A, and 840 = 6 *
    // 128 + 72 becomes 0x86 0x48.
    EXPECT_EQ(sigAlg.data, (std::vector<unsigned char>{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}));

    Field keyType = Read(cert_.get(), 39);
    ASSERT_EQ(keyType.ret, HTTPS_OK);
    uint32_t type = 0;
    std::memcpy(&type, keyType.data.data(), sizeof(type));
    EXPECT_EQ(type, static_cast<uint32_t>(EVP_PKEY_EC));
}

TEST_F(TlsCertFieldTest, PublicKeyIsTheDerSubjectPublicKeyInfo)
{
    Field f = Read(cert_.get(), 40);
    ASSERT_EQ(f.ret, HTTPS_OK);
    EXPECT_EQ(f.type, HTTPS_FIELD_TYPE_BYTES);
    const unsigned char *p = f.data.data();
    EVP_PKEY *decoded = d2i_PUBKEY(nullptr, &p, static_cast<long>(f.data.size()));
    ASSERT_NE(decoded, nullptr);
    // d2i_PUBKEY moves p past what it decoded, so this shows that no bytes trail the key.
    EXPECT_EQ(p, f.data.data() + f.data.size());
    EXPECT_EQ(EVP_PKEY_eq(decoded, key_.get()), 1);
    EVP_PKEY_free(decoded);
}

TEST_F(TlsCertFieldTest, IssuerAlternativeNamesByKind)
{
    struct Case {
        uint32_t id;
        const char *text;
    };
    for (const Case &c : {Case{43, "ca@example.com"}, Case{44, "ca.example.com"}, Case{45, "10.1.2.3"},
                          Case{46, "1.2.3.4"}}) {
        Field f = Read(cert_.get(), c.id);
        ASSERT_EQ(f.ret, HTTPS_OK) << c.id;
        EXPECT_EQ(f.type, HTTPS_FIELD_TYPE_TEXT);
        EXPECT_EQ(Text(f), c.text) << c.id;
    }
    // The CA was made without issuer alternative names.
    EXPECT_EQ(Read(ca_.get(), 43).ret, HTTPS_E_NOT_FOUND);
}

TEST_F(TlsCertFieldTest, BadRequestsAreRefused)
{
    HttpsCertField *field = nullptr;
    EXPECT_EQ(VQSP_HTTPS_GetFieldFromCert(cert_.get(), 47, &field), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_GetFieldFromCert(nullptr, 0, &field), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_GetFieldFromCert(cert_.get(), 0, nullptr), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_GetFieldData(nullptr, nullptr, nullptr, nullptr, nullptr), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_GetFieldFromCertStore("MY", 0, &field), HTTPS_E_PARAM);
    EXPECT_EQ(VQSP_HTTPS_EncodeCerfile("a", "b"), HTTPS_OK);
    // Passes by returning: a null field must be tolerated.
    VQSP_HTTPS_DestroyField(nullptr);
}

} // namespace
