// Counts every allocation made through operator new, so that a benchmark can
// read the peak of the bytes in use around a piece of work. Include it in
// exactly one source of a benchmark program: it replaces the global
// operator new and delete.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_inUse{0};
std::atomic<size_t> g_peak{0};

void *counted(size_t size)
{
    void *pointer = std::malloc(size ? size : 1);
    if (!pointer)
        throw std::bad_alloc();
    size_t now = g_inUse += malloc_usable_size(pointer);
    size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return pointer;
}

void release(void *pointer)
{
    if (!pointer)
        return;
    g_inUse -= malloc_usable_size(pointer);
    std::free(pointer);
}
} // namespace

void *operator new(size_t size) { return counted(size); }
void *operator new[](size_t size) { return counted(size); }
void operator delete(void *pointer) noexcept { release(pointer); }
void operator delete[](void *pointer) noexcept { release(pointer); }
void operator delete(void *pointer, size_t) noexcept { release(pointer); }
void operator delete[](void *pointer, size_t) noexcept { release(pointer); }
