// Reading one encrypted archive entry: the generated tables of 200 products x 50 methods (about
// 2 MB of XML), taken apart layer by layer (zip entry, DES container, LZARI stream) and as a
// whole, against zlib's inflate of the same text. Bytes per second are counted on what each
// layer produces.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <zlib.h>

#include "ArchiveLib.h"
#include "CryptoDES.h"
#include "LZARI.h"
#include "PeluxTypes.h"
#include "Ratios.h"
#include "TableGen.h"
#include "VelmoraBuildSecrets.h"

namespace {

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A zip archive with one stored entry.
std::string StoredZip(const std::string& name, const std::string& data) {
  const uint32_t crc = Crc32(data);
  const uint32_t size = static_cast<uint32_t>(data.size());
  std::string zip = "PK\x03\x04";
  Put16(zip, 20);  // version needed
  Put16(zip, 0);   // flags
  Put16(zip, 0);   // stored
  Put16(zip, 0);   // time
  Put16(zip, 0x21);  // date 1980-01-01
  Put32(zip, crc);
  Put32(zip, size);
  Put32(zip, size);
  Put16(zip, static_cast<unsigned>(name.size()));
  Put16(zip, 0);
  zip += name;
  zip += data;
  const uint32_t central = static_cast<uint32_t>(zip.size());
  zip += "PK\x01\x02";
  Put16(zip, 20);
  Put16(zip, 20);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0x21);
  Put32(zip, crc);
  Put32(zip, size);
  Put32(zip, size);
  Put16(zip, static_cast<unsigned>(name.size()));
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put32(zip, 0);
  Put32(zip, 0);
  zip += name;
  const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - central;
  zip += "PK\x05\x06";
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 1);
  Put16(zip, 1);
  Put32(zip, centralSize);
  Put32(zip, central);
  Put16(zip, 0);
  return zip;
}

struct Fixture {
  std::string text;       // the XML text
  std::string deflated;   // the same text compressed by zlib (the reference)
  std::string stream;     // its LZARI stream
  std::string container;  // the DES container of the stream
  std::string path;       // the archive file
  std::wstring widePath;

  Fixture() {
    text = bench::GenerateTables(200, 50);
    deflated.resize(compressBound(text.size()));
    uLongf deflatedSize = deflated.size();
    if (compress2(reinterpret_cast<Bytef*>(&deflated[0]), &deflatedSize,
                  reinterpret_cast<const Bytef*>(text.data()), text.size(),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
      std::abort();
    deflated.resize(deflatedSize);

    // The compressor reports on standard output; keep the benchmark's report clean.
    std::fflush(stdout);
    int saved = dup(1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    auto lz = std::make_unique<LZARI_Compress>();
    unsigned char* out = nullptr;
    long size = lz->lzari_compress(&out, reinterpret_cast<unsigned char*>(&text[0]),
                                   static_cast<long>(text.size()));
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(devnull);
    stream.assign(reinterpret_cast<char*>(out), static_cast<size_t>(size));
    LZARI_Compress::freebuffer(&out);

    CryptoDES des;
    des.Crypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE, stream, container);

    char tmpl[] = "/tmp/velmora-bench-XXXXXX";
    int fd = mkstemp(tmpl);
    path = tmpl;
    std::string zip = StoredZip("tables_mac.xml", container);
    if (fd < 0 || write(fd, zip.data(), zip.size()) != static_cast<ssize_t>(zip.size()))
      std::abort();
    close(fd);
    widePath.assign(path.begin(), path.end());
  }
  ~Fixture() { unlink(path.c_str()); }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_ZipRead(benchmark::State& state) {
  Fixture& f = Data();
  CArchiveLib archive(f.widePath);
  for (auto _ : state) {
    typeByteStream bytes;
    if (archive.ExtractBin(L"tables_mac.xml", bytes, L"") != 0) state.SkipWithError("zip read");
    benchmark::DoNotOptimize(bytes.getPtr());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.container.size()));
}

void BM_DesDecrypt(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    CryptoDES des;
    unsigned char* plain = nullptr;
    int length = 0;
    if (!des.Decrypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE, &f.container[0],
                                       static_cast<int>(f.container.size()), &plain, length))
      state.SkipWithError("DES");
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.stream.size()));
}

void BM_LzariDecompress(benchmark::State& state) {
  Fixture& f = Data();
  auto lz = std::make_unique<LZARI_Compress>();
  for (auto _ : state) {
    unsigned char* out = nullptr;
    if (!lz->lzari_decompress(reinterpret_cast<unsigned char*>(&f.stream[0]), &out,
                              static_cast<long>(f.stream.size())))
      state.SkipWithError("LZARI");
    benchmark::DoNotOptimize(out);
    LZARI_Compress::freebuffer(&out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}

void BM_ExtractTextCompressedAndEncrypted(benchmark::State& state) {
  Fixture& f = Data();
  CArchiveLib archive(f.widePath);
  for (auto _ : state) {
    std::wstring text;
    if (archive.ExtractTextCompressedAndEncrypted(L"tables_mac.xml", text, L"") != 0)
      state.SkipWithError("extract");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}

// DES and LZARI one after the other: what start-up pays to get the text.
void BM_DesLzari(benchmark::State& state) {
  Fixture& f = Data();
  auto lz = std::make_unique<LZARI_Compress>();
  for (auto _ : state) {
    CryptoDES des;
    unsigned char* plain = nullptr;
    int length = 0;
    unsigned char* out = nullptr;
    if (!des.Decrypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE, &f.container[0],
                                       static_cast<int>(f.container.size()), &plain, length) ||
        !lz->lzari_decompress(plain, &out, length))
      state.SkipWithError("DES + LZARI");
    benchmark::DoNotOptimize(out);
    LZARI_Compress::freebuffer(&out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}

// Reference: zlib's inflate of the same text.
void BM_Inflate(benchmark::State& state) {
  Fixture& f = Data();
  std::string out(f.text.size(), '\0');
  for (auto _ : state) {
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &size,
                   reinterpret_cast<const Bytef*>(f.deflated.data()), f.deflated.size()) != Z_OK)
      state.SkipWithError("inflate");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}

}  // namespace

BENCHMARK(BM_DesLzari)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzariDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractTextCompressedAndEncrypted)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::RunAndPrintRatios(
      argc, argv,
      {{"DES + LZARI / inflate", "BM_DesLzari", "BM_Inflate", 5.0, true},
       {"DES / inflate", "BM_DesDecrypt", "BM_Inflate", 0, true},
       {"LZARI / inflate", "BM_LzariDecompress", "BM_Inflate", 0, true},
       {"whole entry read / inflate", "BM_ExtractTextCompressedAndEncrypted", "BM_Inflate", 0,
        true}});
}
