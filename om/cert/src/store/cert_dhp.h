/*
 * The Diffie-Hellman parameters the service's clients fetch: one PEM file in the store, seeded at
 * start-up from the preset file of the configuration folder and replaced by imports. An import
 * is stored byte for byte once it passed the checks (PEM DH parameters, a prime of at least 2048
 * bits, the parameter check), and announced as event 5.
 */
#ifndef CERT_DHP_H
#define CERT_DHP_H

#include <stdint.h>

#include <string>

namespace cert {

constexpr int kDhpMinBits = 2048;

uint32_t InitDhp();
uint32_t ImportDhp(const std::string &text);
uint32_t GetDhpSize();
uint32_t GetDhp(std::string *out);
/* The checks of a parameter file: 0 when it holds usable parameters. */
uint32_t CheckDhpFile(const std::string &path);

}  // namespace cert

#endif
