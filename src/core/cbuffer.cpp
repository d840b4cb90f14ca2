/*
 * Holds bytes in a reference-counted object that starts on an inline array and moves to the heap
 * when the size outgrows it. After construction, Resize alone changes the storage and the size,
 * and the data pointer itself tells which storage is in use. The object starts with one reference
 * and deletes itself when Release takes the last.
 */
#include "core/cbuffer.h"

#include <cstdlib>
#include <cstring>

CBuffer::CBuffer()
    : m_dwRefCount(1),
      m_isKeepContents(true),
      m_uSize(0),
      m_pData(m_abyInline),
      m_pInline(m_abyInline),
      m_uInlineCapacity(INLINE_CAPACITY),
      m_abyInline()
{
}

CBuffer::~CBuffer()
{
    Resize(0);
}

CBuffer *CBuffer::create()
{
    return create(0);
}

CBuffer *CBuffer::create(unsigned size)
{
    CBuffer *buffer = new CBuffer();
    buffer->Resize(size);
    return buffer;
}

HRESULT CBuffer::QueryInterface(const IID &iid, void **ppObject)
{
    if (ppObject == nullptr) {
        return E_INVALIDARG;
    }
    if (iid == IID_IUnknown || iid == IID_IBuffer) {
        *ppObject = static_cast<IBuffer *>(this);
        AddRef();
        return S_OK;
    }
    *ppObject = nullptr;
    return E_NOINTERFACE;
}

DWORD CBuffer::AddRef()
{
    return ++m_dwRefCount;
}

DWORD CBuffer::Release()
{
    // Kept in a local because the member no longer exists after the delete.
    const DWORD count = --m_dwRefCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

// Nothing may be thrown back into the library: a failed allocation leaves
// the buffer as it was, which the library sees in Size().
void CBuffer::Resize(unsigned size)
{
    if (size == m_uSize) {
        return;
    }
    const bool isInline = m_pData == m_pInline;
    if (isInline) {
        if (size > m_uInlineCapacity) {
            BYTE *block = static_cast<BYTE *>(std::malloc(size));
            if (block == nullptr) {
                return;
            }
            if (m_isKeepContents && m_uSize > 0) {
                std::memcpy(block, m_pInline, m_uSize);
            }
            m_pData = block;
        }
    } else if (size <= m_uInlineCapacity) {
        if (m_isKeepContents && size > 0) {
            // The copy comes before the free: shrinking from 300 to 200 bytes brings 200 bytes
            // back inline.
            std::memcpy(m_pInline, m_pData, size);
        }
        std::free(m_pData);
        m_pData = m_pInline;
    } else {
        // A failed realloc leaves the old block valid, so pointer and size still agree.
        BYTE *block = static_cast<BYTE *>(std::realloc(m_pData, size));
        if (block == nullptr) {
            return;
        }
        m_pData = block;
    }
    m_uSize = size;
}

unsigned CBuffer::Size()
{
    return m_uSize;
}

BYTE *CBuffer::Data()
{
    return m_pData;
}
