// Freed memory is overwritten, and small blocks are held back a while before the heap gets them,
// in the window tests: an object reached after it was deleted then reads 0xDD bytes and fails at
// once, instead of reading what the heap happened to leave or put there. An accessible object
// that outlived its control is the case in point: a client may call it at any time.
#include <windows.h>

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Controls and their strings are far smaller; pictures and pixel buffers go back at once.
constexpr std::size_t kHeldBackSize = 4096;
constexpr std::size_t kHeldBackCount = 16384;

void* g_heldBack[kHeldBackCount];
std::size_t g_next = 0;
SRWLOCK g_lock = SRWLOCK_INIT;

// Called through a volatile pointer: the compiler would drop a fill of memory about to be freed.
void* (*volatile g_fill)(void*, int, std::size_t) = std::memset;

}  // namespace

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  const std::size_t size = _msize(block);
  g_fill(block, 0xDD, size);
  if (size > kHeldBackSize) {
    std::free(block);
    return;
  }
  AcquireSRWLockExclusive(&g_lock);
  void* oldest = g_heldBack[g_next];
  g_heldBack[g_next] = block;
  g_next = (g_next + 1) % kHeldBackCount;
  ReleaseSRWLockExclusive(&g_lock);
  std::free(oldest);
}

void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}
