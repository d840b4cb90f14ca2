/*
 * Reads one item of a code cache through a bare item pointer, which stays usable because the
 * handle holds a counted reference on the cache. The accessors pass through a check that refuses a
 * handle without an item. The bytes are fetched on first use, kept for later calls and given back
 * in the destructor.
 */
#include "controllers/ccodestoreitem.h"

#include "core/iexception.h"

namespace velm {

const char *const CCodeStoreItem::MSG_OUT_OF_RANGE = "CodeStore item element out of range";
const char *const CCodeStoreItem::MSG_NO_ITEM = "The code-store item handle holds no item.";

CCodeStoreItem::CCodeStoreItem(const SPConnectionMgr &connection)
    : m_connection(connection), m_pCodeCache(nullptr), m_pItem(nullptr), m_pData(nullptr)
{
}

CCodeStoreItem::CCodeStoreItem(const SPConnectionMgr &connection, ICodeCache *cache, ICodeCacheItem *item)
    : m_connection(connection), m_pCodeCache(cache), m_pItem(item), m_pData(nullptr)
{
    if (m_pCodeCache != nullptr) {
        m_pCodeCache->AddRef();
    }
}

CCodeStoreItem::~CCodeStoreItem()
{
    // The bytes go back first, because the item they came from depends on the cache reference
    // dropped next.
    if (m_pItem != nullptr && m_pData != nullptr) {
        m_pItem->ReleaseData(m_pData);
    }
    if (m_pCodeCache != nullptr) {
        m_pCodeCache->Release();
    }
}

ICodeCacheItem &CCodeStoreItem::item(const char *method) const
{
    if (m_pItem == nullptr) {
        throw IllegalStateException(MSG_NO_ITEM, __FILE__, __LINE__, method);
    }
    return *m_pItem;
}

const BYTE *CCodeStoreItem::data(const char *method)
{
    ICodeCacheItem &held = item(method);
    // A null answer is not remembered, so the next call asks the item again.
    if (m_pData == nullptr) {
        m_pData = held.GetData();
    }
    return m_pData;
}

DWORD CCodeStoreItem::getAddress()
{
    return item(VELM_FUNC).GetAddress();
}

DWORD CCodeStoreItem::getLastAddress()
{
    return item(VELM_FUNC).GetLastAddress();
}

DWORD CCodeStoreItem::getSize()
{
    return item(VELM_FUNC).GetSize();
}

void CCodeStoreItem::getData(ByteVector &data)
{
    // The parameter data hides the method of that name, hence this->. The call has already checked
    // m_pItem, so the next line can use it directly.
    const BYTE *bytes = this->data(VELM_FUNC);
    const DWORD size = m_pItem->GetSize();
    if (bytes == nullptr) {
        data.clear();
        return;
    }
    data.assign(bytes, bytes + size);
}

BYTE CCodeStoreItem::getAt(DWORD offset)
{
    const BYTE *bytes = data(VELM_FUNC);
    const DWORD size = m_pItem->GetSize();
    // With a size of 4, offsets 0 to 3 are valid and 4 throws. An item that delivers no bytes
    // throws for every offset.
    if (offset >= size || bytes == nullptr) {
        throw VELM_EXC(IndexOutOfBoundsException, MSG_OUT_OF_RANGE).addData("offset", offset).addData("size", size);
    }
    return bytes[offset];
}

}  // namespace velm
