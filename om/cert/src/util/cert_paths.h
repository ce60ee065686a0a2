/*
 * Every file name of the certificate service below its two roots: the store below the storage
 * root, the shipped files below the configuration root. Without its root a path is empty (and
 * the operation that wanted it fails): the store never lands in the working directory.
 */
#ifndef CERT_PATHS_H
#define CERT_PATHS_H

#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace cert {

std::string GetCertConfigPath();
std::string GetAutoSwitchPath();
std::string GetCapabilityPath();
std::string GetZksCaPath();
/* The files of the service certificates. */
std::string GetSrvCertDir();
std::string GetCaCertDir();
std::string GetCrlDir();
std::string GetManagerCaCertDir();
std::string GetManagerCrlDir();
std::string GetPresetDhpPath();
std::string GetImportDhpPath();
std::string GetPresetCertDir();
/* The maker's partition of factory certificates and the product partition's certificate
 * folder, both below the configuration root on this platform (with their separator). */
std::string GetOemCertDir();
std::string GetProductCertDir();

const char *GetPathSeparator();
/* The text after the last separator; the whole path without one; empty for null. */
std::string GetBaseName(const char *path);
uint32_t GetCertFileMode(uint32_t kind);
/* 257 to 267 and 0x8000. */
bool IsValidSrvType(uint32_t value);
/* Sleeps microseconds / 1000 whole milliseconds; 0. */
uint32_t SleepUs(uint32_t microseconds);
/* Creates the folder and its missing parents when it is missing; 0 when it is there. */
int MakeDirIfMissing(const std::string &path, mode_t mode);

}  // namespace cert

#endif
