// LZARI streams: LZSS dictionary coding (4096-byte sliding window, matches of 3 to 60 bytes)
// whose literals, match lengths and match positions are written with adaptive arithmetic coding.
//
// Stream layout: bytes 0-3 the uncompressed length (unsigned 32-bit little-endian, below 2^31),
// bytes 4-7 zero, then the arithmetic code packed most significant bit first. An empty text is
// the 8-byte header alone. Stored archives depend on every detail of the decoder, so the coder
// below must not change.
#pragma once

#include <cstdint>

class LZARI_Compress {
 public:
  // Window size, longest match and the longest match still written as literals.
  static const int N = 4096;
  static const int F = 60;
  static const int THRESHOLD = 2;
  // Model characters: 256 literal bytes and the match lengths 3 to 60 (character = length + 253).
  static const int N_CHAR = 256 - THRESHOLD + F;
  // Empty-tree mark of the match finder.
  static const int NIL = N;
  // Largest number of text bytes a stream may state per byte of code (header left out). Every
  // match costs a position, and the likeliest one (distance 1) has 49 of the 28,568 counts of
  // the fixed position model: at least 9.2 bits for at most 60 bytes, so no stream made by the
  // coder reaches 53 bytes per byte of code. Literals cost far more.
  static const long MAX_EXPANSION = 64;

  // Decodes the stream of `inputLength` bytes at `input` into a new buffer (made here) of the
  // stated length + 1 bytes, the last one 0, and stores its address in *output. The caller
  // releases it with freebuffer. The decoder never writes more than the stated length. A
  // stream shorter than its 8-byte header, a stated length of 2^31 or more or of more than
  // MAX_EXPANSION bytes per byte of code, a length whose buffer cannot be had, and a code that
  // runs out before the stated length is produced are rejected: *output becomes null and the
  // result is false.
  bool lzari_decompress(unsigned char* input, unsigned char** output, long inputLength);

  // Releases a buffer made by lzari_decompress or lzari_compress when it is not
  // null; the pointer itself is left as it is.
  static void freebuffer(unsigned char** buffer);

  // Gives the pages of such a buffer that lie wholly before `upTo` back to the system, once
  // whoever reads it will not look there again; they then read as 0 bytes. Only a buffer with
  // pages of its own (a large one) gives any back, and never the page where it begins. True
  // when a page was given back.
  static bool dropPagesBefore(unsigned char* buffer, const unsigned char* upTo);

  // Encodes `inputLength` bytes at `input`. The output buffer is made here and
  // grows as the code is written; its address is stored in *output (whatever *output held
  // before is not touched or freed) and is released with freebuffer. Returns the number of
  // bytes written (header included), or 0 with *output null for an input of 2^31 bytes or
  // more. Prints its progress to standard output.
  long lzari_compress(unsigned char** output, unsigned char* input, long inputLength);

  // The two directions on the state that lzari_compress and lzari_decompress set up.
  void lzari_Encode(long length);
  bool lzari_Decode();

  // Resets the whole state.
  void lz_init();
  // The next input byte, or -1 at the end.
  int getc_buffer();
  // Appends one byte to the output (growing it when needed); returns 1.
  int putc_buffer(int c);
  // Read position back to 0.
  void rewind_buffer();

  // Model and coder steps.
  void StartModel();
  void UpdateModel(int sym);
  // The symbol whose share of the model's cumulative counts holds `x`.
  int BinarySearchSym(unsigned int x) const;
  void EncodeChar(int ch);
  void EncodePosition(int position);
  void EncodeEnd();
  void PutBit(int bit);
  void Output(int bit);
  void FlushBitBuffer();

  // Match finder: one binary tree of window positions per first byte.
  void lzari_InitTree();
  void lzari_InsertNode(int r);
  void lzari_DeleteNode(int p);

 private:
  // Narrows the coder's interval to the share [lowCum, highCum) of `total` (cumulative counts of
  // the model) and shifts out the bits that are settled.
  void EncodeInterval(unsigned int highCum, unsigned int lowCum, unsigned int total);

  // Input, output and counters.
  const unsigned char* m_input;
  long m_inPos;
  long m_inLength;
  unsigned char** m_output;
  long m_outPos;
  long m_outCapacity;
  long m_textSize;
  long m_codeSize;
  long m_printCount;

  // Bit writer.
  uint32_t m_putBuffer;
  uint32_t m_putMask;

  // The window, with F - 1 extra bytes so that comparisons can run past its end.
  unsigned char m_textBuf[N + F - 1];
  int m_matchPosition;
  int m_matchLength;
  int m_lson[N + 1];
  int m_rson[N + 257];
  int m_dad[N + 1];

  // Coder (the decoder keeps its own in locals).
  uint64_t m_low;
  uint64_t m_high;
  int32_t m_shifts;

  // Model.
  int m_charToSym[N_CHAR];
  int m_symToChar[N_CHAR + 1];
  unsigned int m_symFreq[N_CHAR + 1];
  unsigned int m_symCum[N_CHAR + 1];
  unsigned int m_positionCum[N + 1];
};
