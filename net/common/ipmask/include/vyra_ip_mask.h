/*
 * Masking of an IP address before it reaches a log line: the middle of the address is replaced
 * by stars ("192.**.**.10", "fe80:0:****:****:****:****:3:4"). One implementation, linked as a
 * hidden static library into every library that masks addresses under its own exported name.
 */
#ifndef VYRA_IP_MASK_H
#define VYRA_IP_MASK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Smallest output that is written to (room for the longest IPv6 text and its NUL). */
#define VYRA_IP_MASK_MIN_OUT 46u

/* Writes the masked form of address into out. Nothing is done for a null address or output or
 * an output smaller than VYRA_IP_MASK_MIN_OUT. A dotted text of 7 to 15 characters in four parts
 * of up to 3 characters keeps its first and fourth part; a text with ':' of 15 to 45 characters
 * in exactly 8 or 10 parts of up to 4 characters keeps parts 1, 2 and 7 on; anything else (a
 * compressed "::" form among them) leaves out empty. */
void VyraIpMaskText(const char *address, char *out, unsigned int size);

#ifdef __cplusplus
}
#endif

#endif
