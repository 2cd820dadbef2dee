// The hardware identity: eight characters from "0"-"9" and "A"-"Z" that name the machine, made
// from the platform serial number, the primary Ethernet address and four system facts,
// enciphered with CBlowFish under the built-in identity key and folded.
#pragma once

#include <cstddef>
#include <string>

// Computes the identity afresh (nothing is cached) and always returns eight characters: a source
// that cannot be read leaves its part out. Safe on several threads at once.
//
// A C++ overload beside the C library's getsid(pid_t): the identity keeps C++ linkage.
std::string getsid();

namespace Pelux {
namespace hwid {

// Size of the join buffer and of the cipher output buffer, both zero-filled.
const size_t kIdentityBufferBytes = 108;

// The six parts (serial number cut to 17 characters, Ethernet address as 12 lower-case hex
// digits, processor clock + "hz", memory + "bytes", architecture, bus clock + "hz") joined and
// padded with "1" to a multiple of 8 characters.
std::string JoinIdentityParts();

// The eight characters of a cipher output: the bytes from position 9 up to the first zero byte,
// XORed into nine buckets by position mod 9, and buckets 0 to 7 taken mod 36 as "0"-"9", "A"-"Z".
// Fewer than ten bytes before the first zero byte give "00000000".
std::string FoldIdentity(const unsigned char (&cipher)[kIdentityBufferBytes]);

}  // namespace hwid
}  // namespace Pelux
