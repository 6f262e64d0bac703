/*
 * Replaces the global operator new and delete and supplies the functions that the linker's --wrap
 * option puts in place of malloc, calloc and realloc, so that heap requests raise one shared
 * atomic counter. The forms of new go through two helpers that fetch the memory and throw when
 * there is none; the forms of delete hand it back with free. The counter is never reset, so a
 * caller measures a stretch of code by the difference between two readings.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The C library's malloc, past the wrapper below, so that operator new
// counts once.
extern "C" void* __real_malloc(std::size_t size);

namespace {

std::atomic<std::int64_t> allocations{0};

void* Allocate(std::size_t size) {
  // Relaxed order is enough, since no other data is published through the count. A request is
  // counted before it is tried, so a failed one counts too.
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = __real_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc is given a multiple of the alignment: 20 bytes at 16 become (20 + 15) / 16 * 16
  // = 32. A size of 0 stays 0 and gets one whole unit below.
  const std::size_t rounded = (size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace alloc_counter {

std::int64_t Allocations() {
  return allocations.load(std::memory_order_relaxed);
}

}  // namespace alloc_counter

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    // The exception must be caught here, because leaving a noexcept function with it would end the
    // program.
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

// Reached from code linked with --wrap; __real_* is the C library's.
extern "C" {
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);

void* __wrap_malloc(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, std::size_t size) {
  // A resize counts as one allocation, even if the block shrinks or stays where it is.
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __real_realloc(p, size);
}
}
