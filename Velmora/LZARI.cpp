#include "LZARI.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Output buffers. A buffer of kMappedBuffer bytes or more (the tables of a start-up: hundreds of
// kilobytes to megabytes, made and freed once) is mapped pages of its own, the rest comes from malloc. Through malloc a
// freed buffer of that size would teach it to serve the next ones from the heap, where they
// sit between the parsed document's nodes and break the heap into holes that make every later
// start-up's allocations slower the more rows it has. A header before the bytes keeps the
// whole size and how it was made.
// Pages of its own also let the text's reader give back what it has read (dropPagesBefore).
const size_t kMappedBuffer = 256 * 1024;
struct BufferHeader {
  size_t total;  // bytes with the header
  bool mapped;
  alignas(16) unsigned char bytes[1];
};
const size_t kBufferHeader = offsetof(BufferHeader, bytes);

unsigned char* NewBuffer(size_t size) {
  const size_t total = kBufferHeader + size;
  if (total < size) return nullptr;
  const bool mapped = total >= kMappedBuffer;
  void* block = mapped ? mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                       : std::malloc(total);
  if (block == (mapped ? MAP_FAILED : nullptr)) return nullptr;
  BufferHeader* header = static_cast<BufferHeader*>(block);
  header->total = total;
  header->mapped = mapped;
  return header->bytes;
}

void DeleteBuffer(unsigned char* bytes) {
  if (bytes == nullptr) return;
  BufferHeader* header = reinterpret_cast<BufferHeader*>(bytes - kBufferHeader);
  if (header->mapped)
    munmap(header, header->total);
  else
    std::free(header);
}

// Coder precision: 15 bits, with the quarter points of the code range.
const uint64_t Q1 = 32768;
const uint64_t Q2 = 2 * Q1;
const uint64_t Q3 = 3 * Q1;
const uint64_t Q4 = 4 * Q1;
// A frequency total of this or more halves the model's frequencies.
const unsigned int MAX_CUM = Q1 - 1;
// Largest length a stream may state.
const unsigned long MAX_STREAM_LENGTH = 0x7FFFFFFFUL;
// The decoder holds 17 bits of code ahead of what it has decoded, and the coder ends a stream with
// only two bits past its last symbol's, so a whole stream is decoded before the reader has gone
// more than this many bytes past the end of the code. Reading further means the code ran out.
const long MAX_READ_PAST_END = 3;

// The fixed position model: near positions are more probable. Its cumulative counts, and for
// every x below cumulative count 1 the position p with cum[p + 1] <= x < cum[p] (any larger x
// gives position 0).
struct PositionModel {
  static const int N = LZARI_Compress::N;
  unsigned int cum[N + 1];
  unsigned int limit;
  uint16_t position[28600];
  constexpr PositionModel() : cum(), limit(0), position() {
    for (int i = N; i >= 1; i--) cum[i - 1] = cum[i] + 10000 / (i + 200);
    limit = cum[1];
    for (int p = 1; p < N; p++)
      for (unsigned int x = cum[p + 1]; x < cum[p]; x++) position[x] = static_cast<uint16_t>(p);
  }
};
constexpr PositionModel POSITION_MODEL;
static_assert(POSITION_MODEL.limit <= sizeof POSITION_MODEL.position / sizeof(uint16_t),
              "position table too small");
const unsigned int POSITION_TOTAL = POSITION_MODEL.cum[0];
static_assert(POSITION_TOTAL < Q1, "position counts must stay below the coder's quarter");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buffers

void LZARI_Compress::lz_init() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  m_putMask = 0x80;
}

int LZARI_Compress::getc_buffer() {
  if (m_input == nullptr || m_inPos >= m_inLength) return -1;
  return m_input[m_inPos++];
}

int LZARI_Compress::putc_buffer(int c) {
  if (m_outPos >= m_outCapacity) {
    long capacity = m_outCapacity < 256 ? 256 : m_outCapacity * 2;
    unsigned char* grown = NewBuffer(static_cast<size_t>(capacity));
    if (grown == nullptr) throw std::bad_alloc();
    if (*m_output != nullptr && m_outPos > 0) std::memcpy(grown, *m_output, m_outPos);
    DeleteBuffer(*m_output);
    *m_output = grown;
    m_outCapacity = capacity;
  }
  (*m_output)[m_outPos++] = static_cast<unsigned char>(c);
  return 1;
}

bool LZARI_Compress::dropPagesBefore(unsigned char* buffer, const unsigned char* upTo) {
  if (buffer == nullptr) return false;
  BufferHeader* header = reinterpret_cast<BufferHeader*>(buffer - kBufferHeader);
  if (!header->mapped) return false;
  // The first page holds the header, which freeing the buffer reads.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(header) + page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(upTo) & ~(page - 1);
  if (end <= start || end > reinterpret_cast<uintptr_t>(header) + header->total) return false;
  return madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0;
}

void LZARI_Compress::rewind_buffer() { m_inPos = 0; }

void LZARI_Compress::freebuffer(unsigned char** buffer) {
  if (buffer != nullptr) DeleteBuffer(*buffer);
}

// ---------------------------------------------------------------------------------------------
// Bit input and output

void LZARI_Compress::PutBit(int bit) {
  if (bit) m_putBuffer |= m_putMask;
  if ((m_putMask >>= 1) == 0) {
    putc_buffer(static_cast<int>(m_putBuffer));
    m_putBuffer = 0;
    m_putMask = 0x80;
    m_codeSize++;
  }
}

void LZARI_Compress::FlushBitBuffer() {
  for (int i = 0; i < 7; i++) PutBit(0);
}

void LZARI_Compress::Output(int bit) {
  PutBit(bit);
  for (; m_shifts > 0; m_shifts--) PutBit(!bit);
}

// ---------------------------------------------------------------------------------------------
// Match finder

void LZARI_Compress::lzari_InitTree() {
  for (int i = N + 1; i <= N + 256; i++) m_rson[i] = NIL;
  for (int i = 0; i < N; i++) m_dad[i] = NIL;
}

void LZARI_Compress::lzari_InsertNode(int r) {
  int cmp = 1;
  const unsigned char* key = &m_textBuf[r];
  int p = N + 1 + key[0];
  m_rson[r] = m_lson[r] = NIL;
  m_matchLength = 0;
  for (;;) {
    if (cmp >= 0) {
      if (m_rson[p] != NIL) {
        p = m_rson[p];
      } else {
        m_rson[p] = r;
        m_dad[r] = p;
        return;
      }
    } else {
      if (m_lson[p] != NIL) {
        p = m_lson[p];
      } else {
        m_lson[p] = r;
        m_dad[r] = p;
        return;
      }
    }
    int i;
    for (i = 1; i < F; i++) {
      if ((cmp = key[i] - m_textBuf[p + i]) != 0) break;
    }
    if (i > THRESHOLD) {
      if (i > m_matchLength) {
        m_matchPosition = (r - p) & (N - 1);
        if ((m_matchLength = i) >= F) break;
      } else if (i == m_matchLength) {
        int distance = (r - p) & (N - 1);
        if (distance < m_matchPosition) m_matchPosition = distance;
      }
    }
  }
  // A full-length match: the new node takes the old node's place in the tree.
  m_dad[r] = m_dad[p];
  m_lson[r] = m_lson[p];
  m_rson[r] = m_rson[p];
  m_dad[m_lson[p]] = r;
  m_dad[m_rson[p]] = r;
  if (m_rson[m_dad[p]] == p)
    m_rson[m_dad[p]] = r;
  else
    m_lson[m_dad[p]] = r;
  m_dad[p] = NIL;
}

void LZARI_Compress::lzari_DeleteNode(int p) {
  if (m_dad[p] == NIL) return;
  int q;
  if (m_rson[p] == NIL) {
    q = m_lson[p];
  } else if (m_lson[p] == NIL) {
    q = m_rson[p];
  } else {
    q = m_lson[p];
    if (m_rson[q] != NIL) {
      do {
        q = m_rson[q];
      } while (m_rson[q] != NIL);
      m_rson[m_dad[q]] = m_lson[q];
      m_dad[m_lson[q]] = m_dad[q];
      m_lson[q] = m_lson[p];
      m_dad[m_lson[p]] = q;
    }
    m_rson[q] = m_rson[p];
    m_dad[m_rson[p]] = q;
  }
  m_dad[q] = m_dad[p];
  if (m_rson[m_dad[p]] == p)
    m_rson[m_dad[p]] = q;
  else
    m_lson[m_dad[p]] = q;
  m_dad[p] = NIL;
}

// ---------------------------------------------------------------------------------------------
// Model

void LZARI_Compress::StartModel() {
  m_symCum[N_CHAR] = 0;
  for (int sym = N_CHAR; sym >= 1; sym--) {
    int ch = sym - 1;
    m_charToSym[ch] = sym;
    m_symToChar[sym] = ch;
    m_symFreq[sym] = 1;
    m_symCum[sym - 1] = m_symCum[sym] + m_symFreq[sym];
  }
  m_symFreq[0] = 0;
  std::memcpy(m_positionCum, POSITION_MODEL.cum, sizeof m_positionCum);
}

void LZARI_Compress::UpdateModel(int sym) {
  if (m_symCum[0] >= MAX_CUM) {
    unsigned int c = 0;
    for (int i = N_CHAR; i > 0; i--) {
      m_symCum[i] = c;
      c += (m_symFreq[i] = (m_symFreq[i] + 1) >> 1);
    }
    m_symCum[0] = c;
  }
  int i;
  for (i = sym; m_symFreq[i] == m_symFreq[i - 1]; i--) {
  }
  if (i < sym) {
    int chI = m_symToChar[i];
    int chSym = m_symToChar[sym];
    m_symToChar[i] = chSym;
    m_symToChar[sym] = chI;
    m_charToSym[chI] = sym;
    m_charToSym[chSym] = i;
  }
  m_symFreq[i]++;
  while (--i >= 0) m_symCum[i]++;
}

int LZARI_Compress::BinarySearchSym(unsigned int x) const {
  // The cumulative counts fall strictly from symbol 1 to symbol N_CHAR (whose count is 0): the
  // symbol is the first whose count is x or less. The model keeps the frequent symbols first,
  // so most searches end among the first 16, which are compared all at once.
#if defined(__SSE2__)
  // The counts stay below Q1, so comparing as signed numbers, with x held to the largest
  // signed value, gives the same answers.
  const __m128i key = _mm_set1_epi32(static_cast<int>(x < 0x7FFFFFFFu ? x : 0x7FFFFFFFu));
  const __m128i* first = reinterpret_cast<const __m128i*>(m_symCum + 1);
  const __m128i above0 = _mm_cmpgt_epi32(_mm_loadu_si128(first), key);
  const __m128i above1 = _mm_cmpgt_epi32(_mm_loadu_si128(first + 1), key);
  const __m128i above2 = _mm_cmpgt_epi32(_mm_loadu_si128(first + 2), key);
  const __m128i above3 = _mm_cmpgt_epi32(_mm_loadu_si128(first + 3), key);
  // Bit k - 1 is set when the count of symbol k is above x; those bits are the lowest ones.
  const unsigned int above = static_cast<unsigned int>(_mm_movemask_epi8(_mm_packs_epi16(
      _mm_packs_epi32(above0, above1), _mm_packs_epi32(above2, above3))));
  if (above != 0xFFFF) return 1 + __builtin_ctz(~above);
#else
  for (int k = 1; k <= 16; k++)
    if (m_symCum[k] <= x) return k;
#endif
  // Among the rest, halves are taken without branches, as the comparisons follow the code.
  const unsigned int* base = m_symCum + 17;
  int length = N_CHAR - 16;
  while (length > 1) {
    const int half = length / 2;
    base = base[half] > x ? base + half : base;
    length -= half;
  }
  return static_cast<int>(base - m_symCum) + (*base > x ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Arithmetic coder

void LZARI_Compress::EncodeInterval(unsigned int highCum, unsigned int lowCum,
                                    unsigned int total) {
  uint64_t range = m_high - m_low;
  m_high = m_low + (range * highCum) / total;
  m_low += (range * lowCum) / total;
  for (;;) {
    if (m_high <= Q2) {
      Output(0);
    } else if (m_low >= Q2) {
      Output(1);
      m_low -= Q2;
      m_high -= Q2;
    } else if (m_low >= Q1 && m_high <= Q3) {
      m_shifts++;
      m_low -= Q1;
      m_high -= Q1;
    } else {
      break;
    }
    m_low += m_low;
    m_high += m_high;
  }
}

void LZARI_Compress::EncodeChar(int ch) {
  int sym = m_charToSym[ch];
  EncodeInterval(m_symCum[sym - 1], m_symCum[sym], m_symCum[0]);
  UpdateModel(sym);
}

void LZARI_Compress::EncodePosition(int position) {
  EncodeInterval(m_positionCum[position], m_positionCum[position + 1], m_positionCum[0]);
}

void LZARI_Compress::EncodeEnd() {
  m_shifts++;
  if (m_low < Q1)
    Output(0);
  else
    Output(1);
  FlushBitBuffer();
}

namespace {

// The code of a stream, read most significant bit first, several bits at a time. Past its end it
// reads as one bits. It counts the bits taken: the old bit-at-a-time reader fetched a byte
// whenever it needed that byte's first bit, and the limit on reading past the end is kept in
// those terms.
class CodeReader {
 public:
  CodeReader(const unsigned char* code, long size) : m_code(code), m_size(size) {}

  // The next `count` bits (0 to 32) as a number.
  __attribute__((always_inline)) uint32_t Take(int count) {
    if (m_held < 32) Refill();
    const uint32_t bits = static_cast<uint32_t>((m_bits >> 32) >> (32 - count));
    m_bits <<= count;
    m_held -= count;
    m_taken += static_cast<uint64_t>(count);
    return bits;
  }
  // Whether a bit at a time the reader would have fetched more than `bytes` bytes past the end.
  bool ReadPastEnd(long bytes) const {
    return (m_taken + 7) / 8 > static_cast<uint64_t>(m_size) + static_cast<uint64_t>(bytes);
  }

 private:
  void Refill() {
    if (m_next + 8 <= m_size) {
      // Eight bytes at once: the bits below the ones counted as held are the following code,
      // so loading them again later puts the same bits in the same places.
      uint64_t word = 0;
      for (int i = 0; i < 8; i++) word = (word << 8) | m_code[m_next + i];
      m_bits |= word >> m_held;
      m_next += (63 - m_held) >> 3;
      m_held |= 56;
      return;
    }
    while (m_held < 32) {
      const uint64_t byte = m_next < m_size ? m_code[m_next] : 0xFF;
      m_next++;
      m_bits |= byte << (56 - m_held);
      m_held += 8;
    }
  }

  const unsigned char* m_code;
  long m_size;
  long m_next = 0;      // next byte to load
  uint64_t m_bits = 0;  // loaded bits, the next one the most significant
  int m_held = 0;       // how many of them are not yet taken
  uint64_t m_taken = 0;
};

// The decoder's interval [low, high) and the code value's offset above low. The offset is all
// that the symbol choice needs; it is kept modulo 2^64, as the code value always was.
struct DecoderState {
  uint32_t low;
  uint32_t high;
  uint64_t offset;
};

// Where the code value lies in the interval, scaled to `total`. A stream that decodes sensibly
// keeps the value inside the interval (at most Q4 wide, totals below Q1), where 32 bits suffice;
// any other value is scaled as it always was, in 64 bits.
__attribute__((always_inline)) inline unsigned int scaledValue(const DecoderState& state, unsigned int total) {
  const uint32_t range = state.high - state.low;
  if (state.offset < Q4 && total != 0 && total < Q1)
    return (static_cast<uint32_t>(state.offset + 1) * total - 1) / range;
  return static_cast<unsigned int>(((state.offset + 1) * total - 1) / range);
}

// Narrows the interval to the share [lowCum, highCum) of `total`, then shifts out the settled
// bits and takes in as many new ones. The interval always lies in [0, Q4] with a width above Q1
// before it is narrowed, and the counts stay below Q1, so the products fit in 32 bits.
//
// Bit by bit, each step takes Q2 off when the interval lies in the upper half, nothing when it
// lies in the lower half, Q1 when it lies in the middle half, and doubles; it stops when the
// interval straddles the middle and is no middle half. In terms of low and high - 1 (17 bits
// each), the first two kinds of step drop a leading bit the two share, and once they differ
// there, a middle step drops the second bit where low has 1 and high - 1 has 0. So all steps
// are: the shared leading bits, then the run of such second bits. Whatever was taken off, the
// value's offset above low is doubled and takes the next code bit at every step.
__attribute__((always_inline)) inline void narrow(DecoderState& state, CodeReader& reader, unsigned int highCum,
                   unsigned int lowCum, unsigned int total) {
  const uint32_t range = state.high - state.low;
  const uint32_t lowShare = range * lowCum / total;
  uint32_t top = state.low + range * highCum / total - 1;  // high - 1
  uint32_t bottom = state.low + lowShare;
  state.offset -= lowShare;

  const uint32_t shared = (bottom ^ top) << 15;  // bit 16 moved to bit 31
  const int outer = shared != 0 ? __builtin_clz(shared) : 17;
  bottom = (bottom << outer) & 0x1FFFF;
  top = ((top << outer) | ((1u << outer) - 1)) & 0x1FFFF;
  // Now bottom's bit 16 is 0 and top's is 1: count the leading second bits.
  const uint32_t middle = (bottom & ~top) << 16;  // bit 15 moved to bit 31; the rest 0
  const int inner = __builtin_clz(~middle);      // at most 16
  bottom = (bottom << inner) & 0xFFFF;
  top = 0x10000 | (((top << inner) | ((1u << inner) - 1)) & 0xFFFF);

  const int steps = outer + inner;
  state.low = bottom;
  state.high = top + 1;
  state.offset = (state.offset << steps) | reader.Take(steps);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The two directions

void LZARI_Compress::lzari_Encode(long length) {
  // Header: the length little-endian, then four zero bytes.
  unsigned long textLength = static_cast<unsigned long>(length);
  for (int i = 0; i < 4; i++) putc_buffer(static_cast<int>((textLength >> (8 * i)) & 0xFF));
  for (int i = 0; i < 4; i++) putc_buffer(0);
  m_codeSize = 8;
  if (length == 0) return;

  StartModel();
  lzari_InitTree();
  int s = 0;
  int r = N - F;
  for (int i = s; i < r; i++) m_textBuf[i] = ' ';
  int len;
  int c;
  for (len = 0; len < F && (c = getc_buffer()) != -1; len++)
    m_textBuf[r + len] = static_cast<unsigned char>(c);
  m_textSize = len;
  for (int i = 1; i <= F; i++) lzari_InsertNode(r - i);
  lzari_InsertNode(r);
  do {
    if (m_matchLength > len) m_matchLength = len;
    if (m_matchLength <= THRESHOLD) {
      m_matchLength = 1;
      EncodeChar(m_textBuf[r]);
    } else {
      EncodeChar(255 - THRESHOLD + m_matchLength);
      EncodePosition(m_matchPosition - 1);
    }
    int lastMatchLength = m_matchLength;
    int i;
    for (i = 0; i < lastMatchLength && (c = getc_buffer()) != -1; i++) {
      lzari_DeleteNode(s);
      m_textBuf[s] = static_cast<unsigned char>(c);
      if (s < F - 1) m_textBuf[s + N] = static_cast<unsigned char>(c);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      lzari_InsertNode(r);
    }
    if ((m_textSize += i) > m_printCount) {
      std::printf("%12ld\r", m_textSize);
      m_printCount += 1024;
    }
    while (i++ < lastMatchLength) {
      lzari_DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) lzari_InsertNode(r);
    }
  } while (len > 0);
  EncodeEnd();
  std::printf("original data: %ld bytes\n", m_textSize);
  std::printf("compressed data: %ld bytes\n", m_codeSize);
}

bool LZARI_Compress::lzari_Decode() {
  // The header: the length little-endian in bytes 0-3; bytes 4-7 are skipped.
  if (m_inLength < 8) return false;
  unsigned long length = 0;
  for (int i = 0; i < 4; i++) length |= static_cast<unsigned long>(getc_buffer()) << (8 * i);
  if (length > MAX_STREAM_LENGTH) return false;
  m_inPos = 8;
  // No sound stream states more than MAX_EXPANSION bytes per byte of code: refuse before making
  // a buffer for a length the code cannot hold.
  if (length > static_cast<unsigned long>(m_inLength - 8) * MAX_EXPANSION) return false;

  unsigned char* out = NewBuffer(length + 1);
  if (out == nullptr) return false;
  // Every byte up to the stated length is written below before the buffer is handed out.
  out[length] = 0;
  *m_output = out;
  if (length == 0) return true;

  StartModel();
  CodeReader reader(m_input + 8, m_inLength - 8);
  DecoderState state{0, static_cast<uint32_t>(Q4), reader.Take(17)};
  const unsigned int* symCum = m_symCum;
  const unsigned int* positionCum = POSITION_MODEL.cum;
  // The text decoded so far is the window: a match copies from `distance` bytes back. Before
  // the text's start the window holds N - F blanks, and zero bytes before those.
  unsigned long count = 0;
  while (count < length) {
    if (reader.ReadPastEnd(MAX_READ_PAST_END)) break;
    // A literal byte or a match length.
    const unsigned int total = symCum[0];
    const int sym = BinarySearchSym(scaledValue(state, total));
    narrow(state, reader, symCum[sym - 1], symCum[sym], total);
    const int c = m_symToChar[sym];
    UpdateModel(sym);
    if (c < 256) {
      out[count++] = static_cast<unsigned char>(c);
      continue;
    }
    // A match: its position in the window.
    const unsigned int x = scaledValue(state, POSITION_TOTAL);
    const int position = x < POSITION_MODEL.limit ? POSITION_MODEL.position[x] : 0;
    narrow(state, reader, positionCum[position], positionCum[position + 1], POSITION_TOTAL);
    const long distance = position + 1;
    // A match never runs past the stated length.
    long todo = c - 255 + THRESHOLD;
    if (static_cast<unsigned long>(todo) > length - count) todo = static_cast<long>(length - count);
    long from = static_cast<long>(count) - distance;
    for (; todo > 0 && from < 0; --todo, ++from) out[count++] = from >= -(N - F) ? ' ' : 0;
    if (todo > 0 && distance >= todo) {
      std::memcpy(out + count, out + from, static_cast<size_t>(todo));
      count += static_cast<unsigned long>(todo);
    } else {
      for (; todo > 0; --todo) out[count++] = out[from++];
    }
  }
  if (reader.ReadPastEnd(MAX_READ_PAST_END)) {
    // The code ran out before the stated length was produced.
    DeleteBuffer(out);
    *m_output = nullptr;
    return false;
  }
  return true;
}

bool LZARI_Compress::lzari_decompress(unsigned char* input, unsigned char** output,
                                      long inputLength) {
  lz_init();
  m_input = input;
  m_inLength = input != nullptr && inputLength > 0 ? inputLength : 0;
  if (output == nullptr) return false;
  *output = nullptr;
  m_output = output;
  return lzari_Decode();
}

long LZARI_Compress::lzari_compress(unsigned char** output, unsigned char* input,
                                    long inputLength) {
  lz_init();
  m_input = input;
  m_inLength = input != nullptr && inputLength > 0 ? inputLength : 0;
  m_low = 0;
  m_high = Q4;
  if (output == nullptr) return 0;
  *output = nullptr;
  // A stream cannot state a length of 2^31 or more: such an input is refused whole.
  if (m_inLength > static_cast<long>(MAX_STREAM_LENGTH)) return 0;
  m_output = output;
  m_outCapacity = 0;
  // Text usually shrinks to well under half; the buffer grows when it does not.
  long initial = m_inLength / 2 + 64;
  *m_output = NewBuffer(static_cast<size_t>(initial));
  if (*m_output == nullptr) throw std::bad_alloc();
  m_outCapacity = initial;
  lzari_Encode(m_inLength);
  return m_codeSize;
}
