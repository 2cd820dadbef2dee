// The allocator of a script call's state: small blocks from chunks the state owns, kept on
// free lists by size, all given back at once when the state closes.
//
// A call's state is made, used once and closed. Made through malloc, its few thousand small
// blocks (names, closures, table parts) cost about a third of making and closing it. Here a
// block of up to kLargest bytes is cut from a chunk or taken from its size's free list, and a
// freed one goes back on that list. The engine always tells the size of the block it frees or
// resizes (the allocator contract), so blocks carry no header. The arena goes away with the
// last block the state frees, the state's own.
#include <cstdlib>
#include <cstring>
#include <new>

#include "LuaLayerInternal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace LuaLayer {

namespace {

const size_t kGranule = 16;  // malloc's alignment on this platform, kept for every block
const size_t kLargest = 256;
const size_t kClasses = kLargest / kGranule;
const size_t kChunkBytes = 16 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Chunk {
  Chunk* next;
  // Blocks follow, from an offset that keeps kGranule alignment.
};
const size_t kChunkHeader = (sizeof(Chunk) + kGranule - 1) / kGranule * kGranule;

class Arena {
 public:
  ~Arena() {
    while (chunks_ != nullptr) {
      Chunk* next = chunks_->next;
      ARENA_UNPOISON(chunks_, kChunkBytes);
      std::free(chunks_);
      chunks_ = next;
    }
  }

  void* allocate(size_t size) {
    void* block = size <= kLargest ? takeSmall(classOf(size)) : std::malloc(size);
    if (block != nullptr) ++live_;
    return block;
  }

  // True when that was the last block: the arena is to be deleted.
  bool release(void* block, size_t size) {
    if (size <= kLargest) {
      giveSmall(block, classOf(size));
    } else {
      std::free(block);
    }
    return --live_ == 0;
  }

  bool empty() const { return live_ == 0; }

  void* resize(void* block, size_t oldSize, size_t newSize) {
    const bool oldSmall = oldSize <= kLargest;
    const bool newSmall = newSize <= kLargest;
    if (!oldSmall && !newSmall) return std::realloc(block, newSize);
    if (oldSmall && newSmall && classOf(oldSize) == classOf(newSize)) {
      ARENA_UNPOISON(block, newSize);
      return block;
    }
    void* moved = newSmall ? takeSmall(classOf(newSize)) : std::malloc(newSize);
    if (moved == nullptr) return nullptr;  // the old block stays as it was
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    if (oldSmall) {
      giveSmall(block, classOf(oldSize));
    } else {
      std::free(block);
    }
    return moved;
  }

 private:
  static size_t classOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }

  void* takeSmall(size_t cls) {
    const size_t bytes = (cls + 1) * kGranule;
    FreeBlock* block = free_[cls];
    if (block != nullptr) {
      ARENA_UNPOISON(block, bytes);
      free_[cls] = block->next;
      return block;
    }
    if (static_cast<size_t>(end_ - cursor_) < bytes) {
      Chunk* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
      if (chunk == nullptr) return nullptr;
      chunk->next = chunks_;
      chunks_ = chunk;
      // The rest of the old chunk is left unused: it is smaller than this block.
      cursor_ = reinterpret_cast<char*>(chunk) + kChunkHeader;
      end_ = reinterpret_cast<char*>(chunk) + kChunkBytes;
      ARENA_POISON(cursor_, end_ - cursor_);
    }
    void* fresh = cursor_;
    cursor_ += bytes;
    ARENA_UNPOISON(fresh, bytes);
    return fresh;
  }

  void giveSmall(void* block, size_t cls) {
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = free_[cls];
    free_[cls] = freed;
    ARENA_POISON(reinterpret_cast<char*>(block) + sizeof(FreeBlock),
                 (cls + 1) * kGranule - sizeof(FreeBlock));
  }

  FreeBlock* free_[kClasses] = {};
  Chunk* chunks_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  size_t live_ = 0;
};

void* ArenaAlloc(void* ud, void* ptr, size_t osize, size_t nsize, const char*, unsigned int) {
  Arena* arena = static_cast<Arena*>(ud);
  if (nsize == 0) {
    if (ptr != nullptr && arena->release(ptr, osize)) delete arena;
    return nullptr;
  }
  if (ptr == nullptr) {
    void* block = arena->allocate(nsize);
    // Only the state's own block, the first, can fail with nothing given out: no close will
    // free anything, so the arena goes now.
    if (block == nullptr && arena->empty()) delete arena;
    return block;
  }
  return arena->resize(ptr, osize, nsize);
}

}  // namespace

LuaState* LuaState::CreateOnArena() {
  lua_Alloc alloc = nullptr;
  void* ud = nullptr;
  lua_getdefaultallocfunction(&alloc, &ud);
  // A host that chose its own allocator keeps it.
  if (alloc != lualayer_alloc) return Create();
  Arena* arena = new (std::nothrow) Arena();
  if (arena == nullptr) return nullptr;
  // A state that could not be made has given every block back, and the arena with the last.
  return CastState(lua_newstate(ArenaAlloc, arena));
}

}  // namespace LuaLayer
