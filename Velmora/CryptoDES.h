// DES containers: the entry format of the encrypted archives.
//
// Container layout: the 17-byte signature "DES_ENCRYPTED_DAT", one pad-count byte P (the
// padding bytes of the last block, 0 to 7), then the 8-byte cipher blocks; the plaintext length
// is the container length - 18 - P. The block cipher is built from the tables and steps of DES
// but is not DES (no initial or final permutation, a different S-box lookup, only S1 to S4 reach
// the round output, no PC-1 in the key schedule); stored archives depend on every detail.
//
// The cipher works on bit-bytes: arrays of bytes that are each 0 or 1, one per bit, most
// significant bit of a byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The signature every container begins with (17 characters, no terminator in the container).
extern const char DES_ENCRYPTION_SIGNATURE[];

// The cipher core: the 16 round subkeys.
class des {
 public:
  // Makes the 16 subkeys from a key of 64 bit-bytes (only the first 56 are used).
  void initialize(const unsigned char* key);
  // Enciphers (forward not 0) or deciphers (forward 0) one block of 64 bit-bytes in place.
  void encrypt_decrypt(unsigned char* block, int forward);
  // One step of the key derivation: XORs the next 8 characters of `text` (NUL bytes once it is
  // used up) into `accumulator`, then enciphers the accumulator with `mixer` as key. Returns the
  // position in `text` after the characters taken.
  const char* xmix(const char* text, unsigned char* accumulator, const unsigned char* mixer);
  // Derives the key from a pass phrase (its first 32 characters) and makes the subkeys.
  void password(const char* passPhrase);
  // encrypt_decrypt on a block held as a 64-bit number (first bit most significant).
  uint64_t cipherBlock(uint64_t block, int forward) const;
  // cipherBlock on `count` blocks of 8 bytes from `in` to `out`.
  void cipherBlocks(const unsigned char* in, unsigned char* out, size_t count, int forward) const;

 protected:
  unsigned char m_subkeys[16][48];
  // The 24 subkey bits of each round that reach the round output, first bit most significant.
  uint32_t m_roundKeys[16];
};

class CryptoDES : public des {
 public:
  CryptoDES();
  ~CryptoDES();
  CryptoDES(const CryptoDES&) = delete;
  CryptoDES& operator=(const CryptoDES&) = delete;

  // Opens `data` when it is a container, otherwise makes a container of it. Always true.
  bool Crypt_From_Data_To_Data(std::string passPhrase, std::string data, std::string& out);
  // Opens the container of `length` bytes at `data`. *out points at the plaintext followed by
  // one zero byte, owned by this object (freed by its destructor or the next call);
  // `outLength` is the plaintext length. False, with nothing changed, when the bytes are not a
  // well-formed container (no signature, a pad count outside 0 to 7, or a block area that is
  // not whole blocks).
  bool Decrypt_From_Data_To_Data(std::string passPhrase, char* data, int length,
                                 unsigned char** out, int& outLength);

  // The two directions on the object's input and output texts, after the subkeys are made.
  void Encrypt();
  void Decrypt();

  // File forms.
  bool ReadFile(std::string path);
  bool WriteFile(std::string path);
  bool IsFileValid(std::string path);
  bool Decrypt_From_File_To_File(std::string passPhrase, std::string inPath, std::string outPath);
  bool Decrypt_From_File_To_Data(std::string passPhrase, std::string inPath, std::string& out);
  bool Crypt_From_File_To_File(std::string passPhrase, std::string inPath, std::string outPath);
  bool Crypt_From_Data_To_File(std::string passPhrase, std::string data, std::string outPath);
  // 0 on success, -1 when the file cannot be read or is not a container.
  static int Crypt_From_File_To_Data(std::string passPhrase, std::string path, std::string& out);

  // The text cipher Des with its built-in key: `out` becomes the enciphered text (padded with
  // blanks to whole 8-byte blocks) or the deciphered text (padding kept). Decrypting is false
  // for a text that is not whole blocks.
  bool Encrypt_From_Data_To_Data_P2PDB(std::string data, std::string& out);
  bool Decrypt_From_Data_To_Data_P2PDB(std::string data, std::string& out);

 private:
  // Reads a container file once into the input; false unless it starts with the signature.
  bool ReadContainerFile(const std::string& path);

  unsigned char* m_outBuffer;
  std::string m_input;
  std::string m_output;
};

// A second, separate DES cipher: one bit per integer, the standard steps of DES, and a built-in
// 64-bit key. It enciphers texts in whole 8-byte blocks.
class Des {
 public:
  // With the built-in key, or with the given 64-bit key (most significant bit first).
  Des();
  explicit Des(unsigned long long key);

  // Pads the NUL-terminated text with blanks to a multiple of 8 characters and enciphers it.
  std::string Encrypt(const char* text);
  // Deciphers the whole 8-byte blocks of `length` bytes at `data` (a trailing partial block is
  // ignored); the blank padding is kept.
  std::string Decrypt(const char* data, size_t length);

  // The steps of one block, on the members below.
  void keygen();
  void IP();
  void PermChoice1();
  void PermChoice2(int round);
  void Expansion();
  void xor_oneE(int round);
  void xor_oneD(int round);
  void substitution();
  void permutation();
  void xor_two();
  void inverse();

 private:
  void cipherBlock(const unsigned char* in, unsigned char* out, bool encrypt);

  int m_key[64];       // the built-in key, one bit per entry
  int m_keyi[16][48];  // the round subkeys
  int m_pc1[56];       // key after permuted choice 1 (C then D), rotated round by round
  int m_total[64];     // the block being worked on
  int m_ip[64];        // the block after the initial permutation
  int m_left[32];
  int m_right[32];
  int m_expansion[48];
  int m_xor1[48];
  int m_sub[32];
  int m_perm[32];
  int m_xor2[32];
  int m_inv[64];       // the block after the final permutation
};
