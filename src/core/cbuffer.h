// The reference-counted byte buffer that the connection library resizes and
// fills with data of a size the caller cannot know in advance. Small
// contents live inside the object, larger ones on the heap.
#pragma once

#include "duvalink.h"

class CBuffer : public IBuffer {
public:
    static constexpr unsigned INLINE_CAPACITY = 224;

    // A new buffer of the size with one reference, which the caller ends
    // with Release.
    static CBuffer *create();
    static CBuffer *create(unsigned size);

    HRESULT QueryInterface(const IID &iid, void **ppObject) override;
    DWORD AddRef() override;
    DWORD Release() override;
    // Keeps the contents up to the smaller of the old and the new size.
    void Resize(unsigned size) override;
    unsigned Size() override;
    BYTE *Data() override;

protected:
    virtual ~CBuffer();

private:
    CBuffer();
    CBuffer(const CBuffer &) = delete;
    CBuffer &operator=(const CBuffer &) = delete;

    DWORD m_dwRefCount;
    bool m_isKeepContents;
    unsigned m_uSize;
    BYTE *m_pData;
    BYTE *m_pInline;
    unsigned m_uInlineCapacity;
    BYTE m_abyInline[INLINE_CAPACITY];
};
