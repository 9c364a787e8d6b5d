/*
 * Replaces the program's global operator new and delete so that each block comes from malloc or
 * aligned_alloc and is counted by the usable size the allocator reports. A running total and its
 * peak are kept in atomics. The testsupport functions read both figures, and resetAllocationPeak
 * lowers the peak to the current total. Every delete form subtracts the same usable size before
 * freeing, so the total stays balanced.
 */
#include "support/AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_now{0};
std::atomic<std::size_t> g_peak{0};

void* counted(void* p) {
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    // fetch_add returns the old total, so adding the size again gives the total including this
    // block.
    const std::size_t now = g_now.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    // On failure compare_exchange_weak reloads peak, so the loop stops once a peak at least as
    // large is stored.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (p != nullptr) {
        g_now.fetch_sub(malloc_usable_size(p));
        std::free(p);
    }
}

void* alignedBlock(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc needs a multiple of the alignment: size 10 at alignment 64 becomes 64.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

} // namespace

namespace testsupport {

std::size_t allocatedBytes() {
    return g_now.load();
}

std::size_t allocationPeak() {
    return g_peak.load();
}

void resetAllocationPeak() {
    // The next peak then measures growth from the bytes held now.
    g_peak.store(g_now.load());
}

} // namespace testsupport

void* operator new(std::size_t size) {
    // A zero-byte request gets 1 byte, so each call returns a distinct non-null block.
    return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size) {
    return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(std::malloc(size == 0 ? 1 : size));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return counted(alignedBlock(size == 0 ? 1 : size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
