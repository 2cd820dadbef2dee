#include "LZARI.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buffers

void LZARI_Compress::lz_init() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  m_putMask = 0x80;
}

int LZARI_Compress::getc_buffer() {
  if (m_input == nullptr || m_inPos >= m_inLength) {
    m_readPastEnd++;
    return -1;
  }
  return m_input[m_inPos++];
}

int LZARI_Compress::putc_buffer(int c) {
  if (m_outPos >= m_outCapacity) {
    long capacity = m_outCapacity < 256 ? 256 : m_outCapacity * 2;
    unsigned char* grown = new unsigned char[capacity];
    if (*m_output != nullptr && m_outPos > 0) std::memcpy(grown, *m_output, m_outPos);
    delete[] *m_output;
    *m_output = grown;
    m_outCapacity = capacity;
  }
  (*m_output)[m_outPos++] = static_cast<unsigned char>(c);
  return 1;
}

void LZARI_Compress::rewind_buffer() { m_inPos = 0; }

void LZARI_Compress::freebuffer(unsigned char** buffer) {
  if (buffer != nullptr && *buffer != nullptr) delete[] *buffer;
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

int LZARI_Compress::GetBit() {
  if ((m_getMask >>= 1) == 0) {
    // An input that is used up reads as all one bits.
    m_getBuffer = static_cast<uint32_t>(getc_buffer());
    m_getMask = 0x80;
  }
  return (m_getBuffer & m_getMask) != 0;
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
  // Fixed position model: near positions are more probable.
  m_positionCum[N] = 0;
  for (int i = N; i >= 1; i--) m_positionCum[i - 1] = m_positionCum[i] + 10000 / (i + 200);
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

int LZARI_Compress::BinarySearchSym(unsigned int x) {
  int i = 1, j = N_CHAR;
  while (i < j) {
    int k = (i + j) / 2;
    if (m_symCum[k] > x)
      i = k + 1;
    else
      j = k;
  }
  return i;
}

int LZARI_Compress::BinarySearchPos(unsigned int x) {
  int i = 1, j = N;
  while (i < j) {
    int k = (i + j) / 2;
    if (m_positionCum[k] > x)
      i = k + 1;
    else
      j = k;
  }
  return i - 1;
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

void LZARI_Compress::StartDecode() {
  for (int i = 0; i < 17; i++) m_value = 2 * m_value + GetBit();
}

namespace {

// Where the code value lies in the coder's interval, scaled to `total`. A stream that decodes
// sensibly keeps the value inside the interval (at most Q4 wide, totals below Q1), where 32 bits
// suffice; any other value is scaled as it always was, in 64 bits.
unsigned int scaledValue(uint64_t value, uint64_t low, uint64_t high, unsigned int total) {
  const uint64_t range = high - low;
  const uint64_t offset = value - low + 1;
  if (offset - 1 < Q4 && total != 0 && total < Q1)
    return (static_cast<uint32_t>(offset) * total - 1) / static_cast<uint32_t>(range);
  return static_cast<unsigned int>((offset * total - 1) / range);
}

}  // namespace

// The coder's interval always lies in [0, Q4] with a width above Q1 before it is narrowed, and
// the cumulative counts stay below Q1, so the products below fit in 32 bits.
void LZARI_Compress::DecodeInterval(unsigned int highCum, unsigned int lowCum,
                                    unsigned int total) {
  // Worked on in locals: the bit reader's byte loads could otherwise alias them.
  uint64_t low = m_low;
  uint64_t high = m_high;
  uint64_t value = m_value;
  const uint32_t range = static_cast<uint32_t>(high - low);
  high = low + range * highCum / total;
  low += range * lowCum / total;
  // Each step takes Q2 off when the interval lies in the upper half, Q1 when it lies in the
  // middle half (and not in the upper one), nothing when it lies in the lower half, and doubles;
  // it stops when the interval straddles the middle and is no middle half. The choice is worked
  // out without branches: the halves follow the code bits, which no predictor guesses.
  for (;;) {
    const uint64_t upper = low >= Q2;
    const uint64_t middle = (upper ^ 1) & (low >= Q1) & (high <= Q3);
    const uint64_t lower = high <= Q2;
    if ((upper | middle | lower) == 0) break;
    const uint64_t taken = (upper << 16) | (middle << 15);  // Q2, Q1 or nothing
    low = 2 * (low - taken);
    high = 2 * (high - taken);
    value = 2 * (value - taken) + GetBit();
  }
  m_low = low;
  m_high = high;
  m_value = value;
}

int LZARI_Compress::DecodeChar() {
  int sym = BinarySearchSym(scaledValue(m_value, m_low, m_high, m_symCum[0]));
  DecodeInterval(m_symCum[sym - 1], m_symCum[sym], m_symCum[0]);
  int ch = m_symToChar[sym];
  UpdateModel(sym);
  return ch;
}

namespace {

// BinarySearchPos as a table: for every x below cumulative count 1, the position p with
// cum[p + 1] <= x < cum[p]; any larger x gives position 0. The position model never changes.
struct PositionTable {
  explicit PositionTable(const unsigned int* cum) : limit(cum[1]), position(cum[1]) {
    for (int p = 1; p < LZARI_Compress::N; p++)
      for (unsigned int x = cum[p + 1]; x < cum[p]; x++) position[x] = static_cast<uint16_t>(p);
  }
  unsigned int limit;
  std::vector<uint16_t> position;
};

}  // namespace

int LZARI_Compress::DecodePosition() {
  // Made from the model StartModel set up, the same for every stream.
  static const PositionTable table(m_positionCum);
  const unsigned int x = scaledValue(m_value, m_low, m_high, m_positionCum[0]);
  const int position = x < table.limit ? table.position[x] : 0;
  DecodeInterval(m_positionCum[position], m_positionCum[position + 1], m_positionCum[0]);
  return position;
}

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

  unsigned char* out = new (std::nothrow) unsigned char[length + 1];
  if (out == nullptr) return false;
  std::memset(out, 0, length + 1);
  *m_output = out;
  if (length == 0) return true;

  StartDecode();
  StartModel();
  // The text decoded so far is the window: a match copies from `distance` bytes back. Before
  // the text's start the window holds N - F blanks, and zero bytes before those.
  unsigned long count = 0;
  while (count < length) {
    if (m_readPastEnd > MAX_READ_PAST_END) {
      // The code ran out before the stated length was produced.
      delete[] out;
      *m_output = nullptr;
      return false;
    }
    int c = DecodeChar();
    if (c < 256) {
      out[count++] = static_cast<unsigned char>(c);
    } else {
      const long distance = DecodePosition() + 1;
      // A match never runs past the stated length.
      long todo = c - 255 + THRESHOLD;
      if (static_cast<unsigned long>(todo) > length - count)
        todo = static_cast<long>(length - count);
      long from = static_cast<long>(count) - distance;
      for (; todo > 0 && from < 0; --todo, ++from) out[count++] = from >= -(N - F) ? ' ' : 0;
      if (todo > 0 && distance >= todo) {
        std::memcpy(out + count, out + from, static_cast<size_t>(todo));
        count += static_cast<unsigned long>(todo);
      } else {
        for (; todo > 0; --todo) out[count++] = out[from++];
      }
    }
  }
  if (m_readPastEnd > MAX_READ_PAST_END) {
    delete[] out;
    *m_output = nullptr;
    return false;
  }
  out[length] = 0;
  return true;
}

bool LZARI_Compress::lzari_decompress(unsigned char* input, unsigned char** output,
                                      long inputLength) {
  lz_init();
  m_input = input;
  m_inLength = input != nullptr && inputLength > 0 ? inputLength : 0;
  m_low = 0;
  m_high = Q4;
  m_value = 0;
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
  m_value = 0;
  if (output == nullptr) return 0;
  *output = nullptr;
  // A stream cannot state a length of 2^31 or more: such an input is refused whole.
  if (m_inLength > static_cast<long>(MAX_STREAM_LENGTH)) return 0;
  m_output = output;
  m_outCapacity = 0;
  // Text usually shrinks to well under half; the buffer grows when it does not.
  long initial = m_inLength / 2 + 64;
  *m_output = new unsigned char[initial];
  m_outCapacity = initial;
  lzari_Encode(m_inLength);
  return m_codeSize;
}
