// CBuffer: the byte buffer that the connection library resizes and fills.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/cbuffer.h"

// Under AddressSanitizer an allocation above 1 GiB returns null instead of
// ending the program, so that a buffer's failed growth can be tried.
extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

namespace {

// 3.75 GiB: above the 1024 MB limit set for AddressSanitizer, yet still within a 32-bit unsigned
// size.
constexpr unsigned TOO_LARGE = 0xF0000000u;

// Drops the creator's reference at the end of a test.
struct BufferRef {
    // Takes over the reference that create() returned and adds none of its own. Do not copy an
    // instance, since both copies would release that one reference.
    explicit BufferRef(CBuffer *buffer) : m_pBuffer(buffer) {}
    ~BufferRef() { m_pBuffer->Release(); }
    CBuffer *operator->() const { return m_pBuffer; }
    CBuffer *m_pBuffer;
};

// Tells inline storage from a heap block: data is inline if its address lies within the buffer
// object. The end is exclusive.
bool isInside(const void *pointer, const void *object, size_t size)
{
    const char *p = static_cast<const char *>(pointer);
    const char *begin = static_cast<const char *>(object);
    return p >= begin && p < begin + size;
}

// The factor 7 is odd, so the values repeat only after 256 bytes: byte 36 is 255 and byte 37 wraps
// to 6. Shifted or cleared contents therefore do not pass for the pattern.
void fillPattern(BYTE *data, unsigned size)
{
    for (unsigned i = 0; i < size; ++i) {
        data[i] = static_cast<BYTE>(i * 7 + 3);
    }
}

// True for size 0, which the case that shrinks to nothing relies on.
bool hasPattern(const BYTE *data, unsigned size)
{
    for (unsigned i = 0; i < size; ++i) {
        if (data[i] != static_cast<BYTE>(i * 7 + 3)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Tests both sides of the limit: exactly INLINE_CAPACITY bytes stay in the object, one more moves
// them out.
TEST(CBufferTest, FreshBufferKeepsItsDataInsideTheObject)
{
    BufferRef empty(CBuffer::create());
    EXPECT_EQ(0u, empty->Size());
    EXPECT_TRUE(isInside(empty->Data(), empty.m_pBuffer, sizeof(CBuffer)));

    BufferRef sized(CBuffer::create(CBuffer::INLINE_CAPACITY));
    EXPECT_EQ(CBuffer::INLINE_CAPACITY, sized->Size());
    EXPECT_TRUE(isInside(sized->Data(), sized.m_pBuffer, sizeof(CBuffer)));

    BufferRef large(CBuffer::create(CBuffer::INLINE_CAPACITY + 1));
    EXPECT_EQ(CBuffer::INLINE_CAPACITY + 1, large->Size());
    EXPECT_FALSE(isInside(large->Data(), large.m_pBuffer, sizeof(CBuffer)));
}

TEST(CBufferTest, ResizingKeepsTheContentsItCanHold)
{
    struct Case {
        const char *m_pszName;
        unsigned m_uFrom;
        unsigned m_uTo;
        bool m_isInlineAfter;
    } cases[] = {
        {"inline grows inline", 100, 224, true},
        {"inline grows to the heap", 100, 300, false},
        {"heap shrinks inline", 300, 100, true},
        {"heap shrinks to exactly the inline capacity", 300, 224, true},
        {"heap grows on the heap", 300, 5000, false},
        {"heap shrinks on the heap", 5000, 300, false},
        {"shrinks to nothing", 300, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        BufferRef buffer(CBuffer::create(c.m_uFrom));
        fillPattern(buffer->Data(), c.m_uFrom);
        buffer->Resize(c.m_uTo);
        EXPECT_EQ(c.m_uTo, buffer->Size());
        EXPECT_EQ(c.m_isInlineAfter, isInside(buffer->Data(), buffer.m_pBuffer, sizeof(CBuffer)));
        // Only the shorter of the two sizes can survive: growing from 100 to 300 keeps 100 bytes,
        // shrinking from 300 to 224 keeps 224. Nothing is expected of the added bytes.
        EXPECT_TRUE(hasPattern(buffer->Data(), c.m_uFrom < c.m_uTo ? c.m_uFrom : c.m_uTo));
        // The whole new size is writable (AddressSanitizer checks the bounds).
        std::memset(buffer->Data(), 0xAB, buffer->Size());
    }
}

TEST(CBufferTest, AFailedGrowthKeepsSizeAndContents)
{
    // Without the sanitizer's limit the system may grant this much memory. The growth would then
    // not fail, and the test is skipped.
    void *probe = std::malloc(TOO_LARGE);
    if (probe != nullptr) {
        std::free(probe);
        GTEST_SKIP() << "an allocation of 3.75 GiB succeeds in this build";
    }
    // Starts once from inline storage and once from the heap, since a failed growth must preserve
    // either. The data pointer must stay the same too.
    for (unsigned from : {100u, 300u}) {
        SCOPED_TRACE(from);
        BufferRef buffer(CBuffer::create(from));
        fillPattern(buffer->Data(), from);
        const BYTE *data = buffer->Data();
        buffer->Resize(TOO_LARGE);
        EXPECT_EQ(from, buffer->Size());
        EXPECT_EQ(data, buffer->Data());
        EXPECT_TRUE(hasPattern(buffer->Data(), from));
    }
}

TEST(CBufferTest, GrowAndShrinkBackKeepsTheFirstBytesInline)
{
    BufferRef buffer(CBuffer::create(100));
    fillPattern(buffer->Data(), 100);
    buffer->Resize(300);
    buffer->Resize(100);
    EXPECT_TRUE(hasPattern(buffer->Data(), 100));
    EXPECT_TRUE(isInside(buffer->Data(), buffer.m_pBuffer, sizeof(CBuffer)));
}

TEST(CBufferTest, QueryInterfaceGivesOnlyItsOwnInterfaces)
{
    BufferRef buffer(CBuffer::create());
    for (const IID *id : {&IID_IUnknown, &IID_IBuffer}) {
        void *object = nullptr;
        EXPECT_EQ(S_OK, buffer->QueryInterface(*id, &object));
        EXPECT_EQ(static_cast<IBuffer *>(buffer.m_pBuffer), object);
        // A successful query adds a reference, so releasing it must lead back to the creator's
        // single one.
        EXPECT_EQ(1u, buffer->Release());
    }
    for (const IID *id : {&IID_Duvalink, &IID_DuvalinkDebug2}) {
        // Starts from a non-null value, so that the null expected below must have been written by
        // QueryInterface. 0x80004002 is E_NOINTERFACE.
        void *object = reinterpret_cast<void *>(1);
        EXPECT_EQ(static_cast<HRESULT>(0x80004002u), buffer->QueryInterface(*id, &object));
        EXPECT_EQ(nullptr, object);
    }
    // A count of 2 here also shows that the refused queries left no reference behind.
    EXPECT_EQ(2u, buffer->AddRef());
    EXPECT_EQ(1u, buffer->Release());
}

TEST(CBufferTest, LastReleaseDeletesTheBuffer)
{
    // A plain pointer instead of BufferRef, because the test itself gives up the last reference
    // and a guard would release it once more.
    CBuffer *buffer = CBuffer::create(1000);
    EXPECT_EQ(2u, buffer->AddRef());
    EXPECT_EQ(3u, buffer->AddRef());
    EXPECT_EQ(2u, buffer->Release());
    EXPECT_EQ(1u, buffer->Release());
    // The third release frees the object and its heap block; a leak or a
    // double free would be reported by AddressSanitizer.
    EXPECT_EQ(0u, buffer->Release());
}
