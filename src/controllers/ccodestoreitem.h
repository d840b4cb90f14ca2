// The handle on one item of a code store: a contiguous address range with
// its bytes, read from the connection library's item object. The handle
// holds a reference on the store's code-cache object, so it stays usable
// after the store handle is gone.
#pragma once

#include <memory>

#include "core/connectionmgr.h"
#include "core/cutil.h"
#include "duvalink.h"

namespace velm {

class CCodeStoreItem {
public:
    static const char *const MSG_OUT_OF_RANGE;
    static const char *const MSG_NO_ITEM;

    // A handle that holds no item: its accessors throw IllegalStateException.
    explicit CCodeStoreItem(const SPConnectionMgr &connection);
    // A handle on item of cache; takes a reference on cache.
    CCodeStoreItem(const SPConnectionMgr &connection, ICodeCache *cache, ICodeCacheItem *item);
    ~CCodeStoreItem();

    CCodeStoreItem(const CCodeStoreItem &) = delete;
    CCodeStoreItem &operator=(const CCodeStoreItem &) = delete;

    DWORD getAddress();
    DWORD getLastAddress();
    DWORD getSize();
    // Replaces data with the item's bytes.
    void getData(ByteVector &data);
    // One byte; IndexOutOfBoundsException at or beyond the item's size.
    BYTE getAt(DWORD offset);

private:
    ICodeCacheItem &item(const char *method) const;
    const BYTE *data(const char *method);

    SPConnectionMgr m_connection;
    ICodeCache *m_pCodeCache;
    ICodeCacheItem *m_pItem;
    const BYTE *m_pData;
};

typedef std::shared_ptr<CCodeStoreItem> SPCodeStoreItem;

}  // namespace velm
