// LZARI: the input is a stream to decode; it is also encoded and must decode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "LZARI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> input(data, data + size);
  {
    std::unique_ptr<LZARI_Compress> coder(new LZARI_Compress());
    unsigned char* text = nullptr;
    coder->lzari_decompress(input.data(), &text, static_cast<long>(input.size()));
    LZARI_Compress::freebuffer(&text);
  }

  std::unique_ptr<LZARI_Compress> encoder(new LZARI_Compress());
  unsigned char* stream = nullptr;
  long length = encoder->lzari_compress(&stream, input.data(), static_cast<long>(input.size()));
  if (stream != nullptr && length >= 8) {
    std::unique_ptr<LZARI_Compress> decoder(new LZARI_Compress());
    unsigned char* text = nullptr;
    bool ok = decoder->lzari_decompress(stream, &text, length);
    if (!ok || text == nullptr || (size > 0 && std::memcmp(text, data, size) != 0)) {
      std::fprintf(stderr, "LZARI stream of %zu bytes (%ld coded) does not decode back\n", size,
                   length);
      std::abort();
    }
    LZARI_Compress::freebuffer(&text);
  }
  LZARI_Compress::freebuffer(&stream);
  fuzzsupport::EndInput();
  return 0;
}
