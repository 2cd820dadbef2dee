// DES containers and the text cipher: the input is opened as a container from memory and from a
// file, deciphered by the text ciphers, and sealed and opened again, which must give it back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CryptoDES.h"
#include "FuzzSupport.h"
#include "VelmoraBuildSecrets.h"

using fuzzsupport::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string passPhrase = VELMORA_ARCHIVE_PASSPHRASE;
  {
    CryptoDES crypto;
    std::string copy = bytes;
    unsigned char* plain = nullptr;
    int plainLength = 0;
    crypto.Decrypt_From_Data_To_Data(passPhrase, &copy[0], static_cast<int>(copy.size()), &plain,
                                     plainLength);
  }
  {
    // A container of the input (or the input opened, when it is one) ...
    CryptoDES crypto;
    std::string out;
    crypto.Crypt_From_Data_To_Data(passPhrase, bytes, out);
    // ... and the reverse: whatever was not a container must come back unchanged.
    if (bytes.compare(0, 17, DES_ENCRYPTION_SIGNATURE, 17) != 0 || size < 17) {
      CryptoDES opener;
      std::string back;
      opener.Crypt_From_Data_To_Data(passPhrase, out, back);
      if (back != bytes) Fail("A sealed DES container does not open to its text");
    }
  }
  {
    CryptoDES crypto;
    std::string out;
    crypto.Decrypt_From_Data_To_Data_P2PDB(bytes, out);
    crypto.Encrypt_From_Data_To_Data_P2PDB(bytes, out);
  }
  {
    Des cipher;
    cipher.Decrypt(bytes.data(), bytes.size());
    const std::string text = bytes.c_str();
    const std::string sealed = cipher.Encrypt(text.c_str());
    const std::string opened = cipher.Decrypt(sealed.data(), sealed.size());
    if (opened.compare(0, text.size(), text) != 0) Fail("Des does not decipher its own text");
  }
  fuzzsupport::TempFile file(data, size, ".dat");
  if (file.ok()) {
    std::string out;
    CryptoDES::Crypt_From_File_To_Data(passPhrase, file.path(), out);
    CryptoDES crypto;
    crypto.IsFileValid(file.path());
  }
  fuzzsupport::EndInput();
  return 0;
}
