/*
 * Implements the code cache interface over a CodeImage held by each object. The cache operations
 * take the library lock and journal the call before they act on their arguments; Dif, Load, Save
 * and Report also ask the simulator whether a failure was planned, and if so stop there. A pointer
 * to another cache is looked up in a registry of live objects before it is used. File work goes to
 * imagefile and imagereport, and a loaded file is merged only after it has been read and checked
 * in full.
 */
#include "codecacheobject.h"
#include "librarylock.h"

#include <algorithm>
#include <set>

#include "files/replacedfile.h"
#include "session.h"
#include "simulator.h"

namespace duvasim {

namespace {

// The objects alive, so that a pointer can be recognised without a call.
std::set<const ICodeCache *> &liveObjects()
{
    // Built on first use, so it exists before the first object registers. It has no lock of its
    // own; callers have to hold LibraryLock.
    static std::set<const ICodeCache *> objects;
    return objects;
}

// Journals the call; true with the code when a failure was planned for it.
bool planned(const char *operation, const Args &args, HRESULT &code)
{
    Simulator &simulator = Simulator::instance();
    // Journaled first, so a call that is made to fail still appears in the journal.
    simulator.journal(operation, args.text());
    return simulator.takePlannedFailure(operation, code, args.text());
}

void journal(const char *operation, const Args &args)
{
    Simulator::instance().journal(operation, args.text());
}

std::string reportRecord(const SCodeCacheReport *report)
{
    if (report == nullptr) {
        return "NULL";
    }
    Args record;
    record.raw("size=" + std::to_string(report->m_dwSize))
        .raw("first=" + Args().ptr(report->m_pFirst).text())
        .raw("second=" + Args().ptr(report->m_pSecond).text())
        .raw("format=" + Args().str(report->m_pszFormat).text())
        .raw("digits=" + std::to_string(report->m_byAddressDigits) + "/" + std::to_string(report->m_bySizeDigits))
        .raw("alignment=" + std::to_string(report->m_dwAlignment));
    return "{" + record.text() + "}";
}

}  // namespace

// Address and size are copies and the bytes are a share, so an item goes on describing the image
// as it was when GetItem made it.
class CodeCacheObject::ItemObject final : public ICodeCacheItem {
public:
    explicit ItemObject(const CodeImage::Item &item)
        : m_dwAddress(item.m_dwAddress), m_dwSize(item.size()), m_bytes(item.m_bytes)
    {
    }

    DWORD GetAddress() override { return m_dwAddress; }
    // Inclusive. In DWORD arithmetic an item that ends at 2^32 wraps and still comes out right:
    // 0xFFFFFFF0 + 0x10 - 1 = 0xFFFFFFFF.
    DWORD GetLastAddress() override { return m_dwAddress + m_dwSize - 1; }
    DWORD GetSize() override { return m_dwSize; }
    const BYTE *GetData() override { return m_bytes ? m_bytes->data() : nullptr; }
    // The argument is ignored, as an item has just one block. Afterwards GetData returns null,
    // while address and size remain.
    void ReleaseData(const BYTE *) override { m_bytes.reset(); }

private:
    DWORD m_dwAddress;
    DWORD m_dwSize;
    CodeImage::Bytes m_bytes;
};

CodeCacheObject::CodeCacheObject()
{
    liveObjects().insert(this);
}

CodeCacheObject::~CodeCacheObject()
{
    liveObjects().erase(this);
}

CodeCacheObject *CodeCacheObject::create()
{
    return new CodeCacheObject();
}

CodeCacheObject *CodeCacheObject::from(ICodeCache *cache)
{
    // The cast is made only after the lookup, since only CodeCacheObject instances register; a
    // null or foreign pointer gives null.
    return liveObjects().count(cache) != 0 ? static_cast<CodeCacheObject *>(cache) : nullptr;
}

HRESULT CodeCacheObject::QueryInterface(const IID &iid, void **ppObject)
{
    const LibraryLock lock;
    if (ppObject == nullptr) {
        return E_INVALIDARG;
    }
    *ppObject = nullptr;
    if (iid != IID_IUnknown && iid != IID_ICodeCache) {
        return E_NOINTERFACE;
    }
    *ppObject = static_cast<ICodeCache *>(this);
    // AddRef takes the lock again, so LibraryLock has to allow nesting on one thread.
    AddRef();
    return S_OK;
}

DWORD CodeCacheObject::AddRef()
{
    const LibraryLock lock;
    return ++m_dwRefCount;
}

DWORD CodeCacheObject::Release()
{
    const LibraryLock lock;
    // Kept in a local because the member is gone after delete this. The lock is a local too,
    // released after the object is destroyed.
    const DWORD count = --m_dwRefCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

void CodeCacheObject::Insert(DWORD address, DWORD size, const BYTE *data)
{
    const LibraryLock lock;
    journal("ICodeCache::Insert", Args().hex(address).num(size).ptr(data));
    if (data == nullptr || size == 0) {
        return;
    }
    // Bytes past the end of the address space are dropped.
    const uint64_t room = 0x100000000ull - address;
    // At address 0xFFFFFFF0 room is 16, so of 0x20 bytes the first 16 are stored.
    m_image.insert(address, data, std::min<uint64_t>(size, room));
}

void CodeCacheObject::Exclude(DWORD address, DWORD size)
{
    const LibraryLock lock;
    journal("ICodeCache::Exclude", Args().hex(address).num(size));
    m_image.exclude(address, size);
}

DWORD CodeCacheObject::GetBuffer(DWORD address, DWORD size, BYTE *buffer, DWORD reserved1, DWORD reserved2)
{
    const LibraryLock lock;
    journal("ICodeCache::GetBuffer", Args().hex(address).num(size).ptr(buffer).num(reserved1).num(reserved2));
    if (buffer == nullptr) {
        return 0;
    }
    const uint64_t room = 0x100000000ull - address;
    return m_image.copyOut(address, static_cast<DWORD>(std::min<uint64_t>(size, room)), buffer);
}

int CodeCacheObject::GetNumItems()
{
    const LibraryLock lock;
    journal("ICodeCache::GetNumItems", Args());
    return static_cast<int>(m_image.items().size());
}

int CodeCacheObject::FindItem(DWORD address, DWORD exact)
{
    const LibraryLock lock;
    journal("ICodeCache::FindItem", Args().hex(address).num(exact));
    return m_image.find(address, exact != 0);
}

ICodeCacheItem *CodeCacheObject::GetItem(int index)
{
    const LibraryLock lock;
    journal("ICodeCache::GetItem", Args().num(index));
    if (index < 0 || static_cast<size_t>(index) >= m_image.items().size()) {
        return nullptr;
    }
    // The cache owns the item and the caller must not delete it. Each call makes a new one, and
    // unique_ptr keeps its address fixed when m_items grows.
    m_items.push_back(std::unique_ptr<ItemObject>(new ItemObject(m_image.items()[static_cast<size_t>(index)])));
    return m_items.back().get();
}

void CodeCacheObject::Clear()
{
    const LibraryLock lock;
    journal("ICodeCache::Clear", Args());
    m_image.clear();
}

DWORD CodeCacheObject::GetTotal()
{
    const LibraryLock lock;
    journal("ICodeCache::GetTotal", Args());
    // The full address space holds 2^32 bytes, which a plain cast would turn into 0; it is
    // reported as 0xFFFFFFFF.
    return static_cast<DWORD>(std::min<uint64_t>(m_image.total(), 0xFFFFFFFFu));
}

int CodeCacheObject::GetRange(DWORD *low, DWORD *high)
{
    const LibraryLock lock;
    journal("ICodeCache::GetRange", Args().ptr(low).ptr(high));
    // An empty cache leaves both outputs unwritten, so callers have to test the result.
    if (m_image.empty()) {
        return 0;
    }
    if (low != nullptr) {
        *low = m_image.items().front().m_dwAddress;
    }
    // The last address held, not the end. The subtraction is done in 64 bits, so an end of 2^32
    // gives 0xFFFFFFFF.
    if (high != nullptr) {
        *high = static_cast<DWORD>(m_image.items().back().end() - 1);
    }
    return 1;
}

void CodeCacheObject::Copy(DWORD flags, ICodeCache *source)
{
    const LibraryLock lock;
    journal("ICodeCache::Copy", Args().hex(flags).ptr(source));
    CodeCacheObject *from = CodeCacheObject::from(source);
    if (from == nullptr || from == this) {
        return;
    }
    // Copies the item list but shares the byte blocks; a block is duplicated only when one of the
    // caches changes it.
    if ((flags & cfData) != 0) {
        m_image = from->m_image;
        return;
    }
    // Without cfData only the ranges are taken over: 4 bytes at 0x100 become four zeros there.
    CodeImage ranges;
    for (const CodeImage::Item &item : from->m_image.items()) {
        const std::vector<BYTE> zeros(item.size(), 0);
        ranges.insert(item.m_dwAddress, zeros.data(), zeros.size());
    }
    m_image = std::move(ranges);
}

ICodeCache *CodeCacheObject::Dif(DWORD flags, ICodeCache *second)
{
    const LibraryLock lock;
    HRESULT code = S_OK;
    // The planned code is dropped, as null is the only failure this method can report.
    if (planned("ICodeCache::Dif", Args().hex(flags).ptr(second), code)) {
        return nullptr;
    }
    CodeCacheObject *other = CodeCacheObject::from(second);
    if (other == nullptr) {
        return nullptr;
    }
    CodeCacheObject *result = create();
    result->m_image = CodeImage::difference(m_image, other->m_image, flags);
    return result;
}

HRESULT CodeCacheObject::Load(DWORD flags, const char *fileName, DWORD address)
{
    const LibraryLock lock;
    HRESULT code = S_OK;
    if (planned("ICodeCache::Load", Args().hex(flags).str(fileName).hex(address), code)) {
        return code;
    }
    if (fileName == nullptr) {
        return E_INVALIDARG;
    }
    CodeImage read;
    const HRESULT result = imagefile::read(fileName, flags, address, read);
    if (result != S_OK) {
        return result;
    }
    // All items are tested before the first is merged, so E_OVERLAPPING leaves the cache
    // unchanged. Overlaps between the file's own records were already judged by the same flag in
    // imagefile::read.
    if ((flags & lAllowOverlap) == 0) {
        for (const CodeImage::Item &item : read.items()) {
            if (m_image.overlaps(item.m_dwAddress, item.m_bytes->size())) {
                return E_OVERLAPPING;
            }
        }
    }
    // The file's bytes join what the cache holds; they win where both have bytes.
    if (m_image.empty()) {
        m_image = std::move(read);
    } else {
        for (const CodeImage::Item &item : read.items()) {
            m_image.insert(item.m_dwAddress, item.m_bytes->data(), item.m_bytes->size());
        }
    }
    return S_OK;
}

HRESULT CodeCacheObject::Save(DWORD flags, const char *fileName, DWORD saveFlags)
{
    const LibraryLock lock;
    HRESULT code = S_OK;
    if (planned("ICodeCache::Save", Args().hex(flags).str(fileName).hex(saveFlags), code)) {
        return code;
    }
    if (fileName == nullptr) {
        return E_INVALIDARG;
    }
    // write would refuse such an image too, but with the bare code; testing here passes the
    // explanation to Session::fail.
    if (imagefile::saveFormat(flags, fileName) == lFormatBinary) {
        const std::string error = imagefile::binarySpanError(m_image);
        if (!error.empty()) {
            return Session::fail(E_ADDRESSRANGE, error);
        }
    }
    return imagefile::write(m_image, flags, fileName, saveFlags);
}

HRESULT CodeCacheObject::Report(DWORD flags, const char *fileName, const SCodeCacheReport *report)
{
    const LibraryLock lock;
    HRESULT code = S_OK;
    if (planned("ICodeCache::Report", Args().hex(flags).str(fileName).raw(reportRecord(report)), code)) {
        return code;
    }
    // The size is a lower bound, so a caller with a longer record is accepted.
    if (fileName == nullptr || report == nullptr || report->m_dwSize < sizeof(SCodeCacheReport) ||
        (flags & rfTypeMask) > rfTypeDif) {
        return E_INVALIDARG;
    }
    const CodeCacheObject *first = nullptr;
    const CodeCacheObject *second = nullptr;
    // Only a difference report uses the record's two cache pointers; for other types they are not
    // looked up and null goes to imagereport::text.
    if ((flags & rfTypeMask) == rfTypeDif) {
        first = CodeCacheObject::from(report->m_pFirst);
        second = CodeCacheObject::from(report->m_pSecond);
        if (first == nullptr || second == nullptr) {
            return E_INVALIDARG;
        }
    }
    const std::string text = imagereport::text(m_image, flags, *report, first != nullptr ? &first->m_image : nullptr,
                                               second != nullptr ? &second->m_image : nullptr);
    std::string path = fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    const bool isWritten = (flags & rfAppend) == 0 ? replaceFile(path, text) : appendFile(path, text);
    return isWritten ? S_OK : E_OPEN;
}

}  // namespace duvasim
