// The code-cache object that Duvalink::CreateObject makes. It belongs to the
// library, not to an IDE instance or a connection, so it works after a
// disconnect; its calls are journaled as "ICodeCache::Operation(...)" and
// Load, Save, Report and Dif take planned failures.
#pragma once

#include <memory>
#include <vector>

#include "codecache.h"

namespace duvasim {

class CodeCacheObject final : public ICodeCache {
public:
    // A new object holding one reference.
    static CodeCacheObject *create();
    // The object behind a pointer that this library handed out, or null
    // for anything else (no call is made through the pointer).
    static CodeCacheObject *from(ICodeCache *cache);

    CodeImage &image() { return m_image; }

    HRESULT QueryInterface(const IID &iid, void **ppObject) override;
    DWORD AddRef() override;
    DWORD Release() override;
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    void Insert(DWORD address, DWORD size, const BYTE *data) override;
    void Exclude(DWORD address, DWORD size) override;
    DWORD GetBuffer(DWORD address, DWORD size, BYTE *buffer, DWORD reserved1, DWORD reserved2) override;
    int GetNumItems() override;
    int FindItem(DWORD address, DWORD exact) override;
    ICodeCacheItem *GetItem(int index) override;
    void Clear() override;
    HRESULT Reserved14() override { return E_NOTIMPL; }
    DWORD GetTotal() override;
    int GetRange(DWORD *low, DWORD *high) override;
    void Copy(DWORD flags, ICodeCache *source) override;
    HRESULT Reserved18() override { return E_NOTIMPL; }
    ICodeCache *Dif(DWORD flags, ICodeCache *second) override;
    HRESULT Reserved20() override { return E_NOTIMPL; }
    HRESULT Load(DWORD flags, const char *fileName, DWORD address) override;
    HRESULT Save(DWORD flags, const char *fileName, DWORD saveFlags) override;
    HRESULT Report(DWORD flags, const char *fileName, const SCodeCacheReport *report) override;

private:
    class ItemObject;

    CodeCacheObject();
    ~CodeCacheObject();

    DWORD m_dwRefCount = 1;
    CodeImage m_image;
    // Items handed out live as long as the cache; each keeps its bytes
    // until ReleaseData.
    std::vector<std::unique_ptr<ItemObject>> m_items;
};

}  // namespace duvasim
