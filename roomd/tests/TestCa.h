/*
 * Builds a small certificate chain on disk, so that TLS tests need no stored keys. The constructor
 * makes a key and a self-signed authority and writes its certificate; issue() then makes a fresh
 * key for each leaf, signs the leaf with the authority's key and writes certificate and key as two
 * files. Both go through make(), where a null issuer means self-signed. The files stay in the
 * folder until the caller removes it.
 */
#pragma once
// Test certificates made at test time with OpenSSL: an authority, and leaf
// certificates it signs for chosen names and validity, written as PEM.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace zepo::testing {

struct TestCa {
  struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
  };
  using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
  using Cert = std::unique_ptr<X509, CertFree>;

  std::filesystem::path dir;
  Key key;
  Cert cert;
  std::string certFile;  // the authority's certificate: what a client trusts

  // A self-signed authority named `name`, its PEM written into `folder`.
  TestCa(std::filesystem::path folder, const std::string& name) : dir(std::move(folder)) {
    std::filesystem::create_directories(dir);
    key = newKey();
    // With no issuer and no issuer key the certificate names and signs itself, valid from now for
    // 3650 days.
    cert = make(name, "", key.get(), nullptr, nullptr, 0, 3650, true);
    certFile = (dir / (name + ".ca.pem")).string();
    writeCert(cert.get(), certFile);
  }

  struct Issued {
    std::string cert, key;  // PEM files
  };
  // A server certificate for `san` ("DNS:localhost,IP:127.0.0.1"), valid
  // from `fromDays` to `toDays` days from now.
  Issued issue(const std::string& file, const std::string& san, long fromDays = -1, long toDays = 30) const {
    Key k = newKey();
    Cert c = make(file, san, k.get(), cert.get(), key.get(), fromDays, toDays, false);
    Issued out{(dir / (file + ".pem")).string(), (dir / (file + ".key")).string()};
    writeCert(c.get(), out.cert);
    // The key is stored unencrypted. Issuing again under the same file name replaces both files.
    std::FILE* f = std::fopen(out.key.c_str(), "w");
    if (!f || PEM_write_PrivateKey(f, k.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
      throw std::runtime_error("cannot write " + out.key);
    std::fclose(f);
    return out;
  }

 private:
  static Key newKey() {
    Key k(EVP_EC_gen("P-256"));
    if (!k) throw std::runtime_error("cannot make a key");
    return k;
  }
  // Adds one extension given in OpenSSL's config syntax; a null issuer stands for the certificate
  // itself. X509_add_ext stores a copy, so e is freed here.
  static void addExt(X509* c, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : c, c, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!e) throw std::runtime_error("bad extension " + value);
    X509_add_ext(c, e, -1);
    X509_EXTENSION_free(e);
  }
  static Cert make(const std::string& cn, const std::string& san, EVP_PKEY* k, X509* issuer, EVP_PKEY* issuerKey,
                   long fromDays, long toDays, bool ca) {
    // Shared by all authorities in the process, so that certificates made one after another get
    // different serial numbers.
    static long serial = 1;
    Cert c(X509_new());
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial++);
    // Offsets are seconds from now: fromDays -1 gives -86400, a start one day ago. A negative
    // toDays gives a certificate that has already expired.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), toDays * 86400);
    X509_set_pubkey(c.get(), k);
    X509_NAME* n = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(c.get(), issuer ? X509_get_subject_name(issuer) : n);
    if (ca) {
      addExt(c.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
      addExt(c.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      addExt(c.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
      addExt(c.get(), issuer, NID_ext_key_usage, "serverAuth");
      if (!san.empty()) addExt(c.get(), issuer, NID_subject_alt_name, san);
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    if (X509_sign(c.get(), issuerKey ? issuerKey : k, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
    return c;
  }
  static void writeCert(X509* c, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f || PEM_write_X509(f, c) != 1) throw std::runtime_error("cannot write " + path);
    std::fclose(f);
  }
};

}  // namespace zepo::testing
