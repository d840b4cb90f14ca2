/*
 * Wraps one reference-counted code-cache object and forwards the store's operations to it. The
 * object is either created through the connection's client or taken over from a caller; in both
 * cases the store ends up with one reference, which its destructor gives up. Counts, ranges and
 * bytes are asked of the library on each call, so no copy here can go stale. Load and save turn
 * failing results into exceptions with a readable error item, whereas reports answer with a bool.
 * Both kinds of report fill the same record and differ in flags, default format and the stores
 * compared.
 */
#include "controllers/ccodestore.h"

#include <cstdint>
#include <cstdio>

#include "core/cduvalinkclient.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

const char *const CCodeStore::MSG_CREATE_FAILED = "Can not create CCodeStore instance!";
const char *const CCodeStore::MSG_LOAD_FAILED = "Can not load file!";
const char *const CCodeStore::MSG_INDEX_OUT_OF_RANGE = "CodeStore item index out of range";
const char *const CCodeStore::DEFAULT_REPORT_LINE = "A:%ADDR% S:%SIZE% D:%DATA%";
const char *const CCodeStore::DEFAULT_DIF_REPORT_LINE = "A:%ADDR% S:%SIZE%\n  D1:%DATA1%\n  D2:%DATA2%";

namespace {

const char TXT_E_OPEN[] = "Cannot open file";
const char TXT_E_FORMAT[] = "File format error";
const char TXT_E_OVERLAPPING[] = "Code overlapping";

const BYTE REPORT_DIGITS = 8;

// What a binary save may span; see save.
const uint64_t MAX_BINARY_SPAN = 0x4000000;

}  // namespace

std::string CCodeStore::errorText(HRESULT result)
{
    switch (result) {
    case E_OPEN:
        return TXT_E_OPEN;
    case E_FORMAT:
        return TXT_E_FORMAT;
    case E_OVERLAPPING:
        return TXT_E_OVERLAPPING;
    default: {
        // The longest text is "0x", eight digits and the terminator, 11 bytes in all; E_FAIL, for
        // one, becomes "0x80004005".
        char text[16];
        std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(result));
        return text;
    }
    }
}

CCodeStore::CCodeStore(const SPConnectionMgr &connection) : m_pCodeCache(nullptr)
{
    // A missing connection, client or root object is carried along as null and ends as E_FAIL,
    // without a call to the library.
    CDuvalinkClient *client = connection ? connection->getClient() : nullptr;
    Duvalink *root = client != nullptr ? client->getDuvalink() : nullptr;
    void *object = nullptr;
    const HRESULT result =
        root != nullptr ? root->CreateObject(0, CLSID_CodeCache, IID_ICodeCache, &object) : E_FAIL;
    // The pointer decides, not the result code: a call that reports success but delivers no object
    // fails too, and E_FAIL then replaces the misleading success code in the message. The
    // destructor does not run after this throw, and no reference is held yet.
    if (object == nullptr) {
        throw VELM_EXC(IOException, MSG_CREATE_FAILED).addData("error", errorText(FAILED(result) ? result : E_FAIL));
    }
    // The reference that came with the new object becomes the store's own, so there is no AddRef
    // here, unlike in the constructor below.
    m_pCodeCache = static_cast<ICodeCache *>(object);
    m_connection = connection;
}

// cache must not be null, since AddRef is called on it unchecked. The caller's own reference is
// left alone.
CCodeStore::CCodeStore(const SPConnectionMgr &connection, ICodeCache *cache)
    : m_connection(connection), m_pCodeCache(cache)
{
    m_pCodeCache->AddRef();
}

// The body runs before the members are destroyed, so m_connection is still held while the object
// is released.
CCodeStore::~CCodeStore()
{
    if (m_pCodeCache != nullptr) {
        m_pCodeCache->Release();
    }
}

CCodeStoreSPtr CCodeStore::adopt(const SPConnectionMgr &connection, ICodeCache *cache)
{
    // The constructor is private and out of make_shared's reach, hence the plain new. The order
    // matters: the store adds its reference before the caller's is dropped, so a count of 1 goes
    // to 2 and back to 1 without touching 0.
    CCodeStoreSPtr store(new CCodeStore(connection, cache));
    cache->Release();
    return store;
}

void CCodeStore::clear()
{
    m_pCodeCache->Clear();
}

void CCodeStore::copy(const CCodeStore &source)
{
    m_pCodeCache->Copy(cfData, source.m_pCodeCache);
}

bool CCodeStore::empty()
{
    return m_pCodeCache->GetNumItems() == 0;
}

int CCodeStore::numItems()
{
    return m_pCodeCache->GetNumItems();
}

SPCodeStoreItem CCodeStore::getItem(int index)
{
    const int count = m_pCodeCache->GetNumItems();
    // index is signed, so negative values need a test of their own. In an empty store every index
    // is refused.
    if (index < 0 || index >= count) {
        throw VELM_EXC(IndexOutOfBoundsException, MSG_INDEX_OUT_OF_RANGE).addData("index", index).addData("numItems",
                                                                                                        count);
    }
    return std::make_shared<CCodeStoreItem>(m_connection, m_pCodeCache, m_pCodeCache->GetItem(index));
}

int CCodeStore::findItem(DWORD address)
{
    return m_pCodeCache->FindItem(address, 1);
}

void CCodeStore::insert(DWORD address, const ByteVector &data)
{
    m_pCodeCache->Insert(address, static_cast<DWORD>(data.size()), data.data());
}

void CCodeStore::exclude(DWORD address, DWORD size)
{
    m_pCodeCache->Exclude(address, size);
}

DWORD CCodeStore::getBuffer(DWORD address, ByteVector &buffer)
{
    return m_pCodeCache->GetBuffer(address, static_cast<DWORD>(buffer.size()), buffer.data(), 0, 0);
}

DWORD CCodeStore::getTotal()
{
    return m_pCodeCache->GetTotal();
}

DWORD CCodeStore::getRangeLo()
{
    DWORD low = 0;
    DWORD high = 0;
    // GetRange returns 0 for an empty store. The address 0 given then looks the same as that of a
    // store starting at 0, so callers need empty() to tell the two apart.
    return m_pCodeCache->GetRange(&low, &high) != 0 ? low : 0;
}

DWORD CCodeStore::getRangeHi()
{
    DWORD low = 0;
    DWORD high = 0;
    return m_pCodeCache->GetRange(&low, &high) != 0 ? high : 0;
}

void CCodeStore::load(DWORD flags, const std::string &fileName, DWORD address)
{
    const HRESULT result = m_pCodeCache->Load(flags, VELM_C_STRING(fileName, "fileName"), address);
    if (FAILED(result)) {
        throw VELM_EXC(IOException, MSG_LOAD_FAILED).addData("fileName", fileName).addData("error", errorText(result));
    }
}

void CCodeStore::save(DWORD flags, const std::string &fileName, DWORD saveFlags)
{
    DWORD low = 0;
    DWORD high = 0;
    // Only the binary format is measured, and an empty store skips the test. Items from 0 to
    // 0x3FFFFFF span exactly 0x4000000 bytes and pass; one byte more is refused. Gaps count in
    // full, so two small items far apart can exceed the limit. Widening high first keeps the sum
    // in 64 bits: 0 to 0xFFFFFFFF gives 0x100000000, which would wrap to 0 in 32 bits and slip
    // through.
    if ((flags & lFormatMask) == lFormatBinary && m_pCodeCache->GetRange(&low, &high) != 0 &&
        static_cast<uint64_t>(high) - low + 1 > MAX_BINARY_SPAN) {
        char error[200];
        std::snprintf(error, sizeof(error),
                      "The binary image would span 0x%llX bytes (from 0x%X to 0x%X); at most 0x%llX bytes can be "
                      "written as binary.",
                      static_cast<unsigned long long>(high) - low + 1, static_cast<unsigned>(low),
                      static_cast<unsigned>(high), static_cast<unsigned long long>(MAX_BINARY_SPAN));
        throw VELM_EXC(IOException, MSG_LOAD_FAILED).addData("fileName", fileName).addData("error", error);
    }
    const HRESULT result = m_pCodeCache->Save(flags, VELM_C_STRING(fileName, "fileName"), saveFlags);
    if (FAILED(result)) {
        throw VELM_EXC(IOException, MSG_LOAD_FAILED).addData("fileName", fileName).addData("error", errorText(result));
    }
}

bool CCodeStore::doReport(DWORD flags, const std::string &fileName, const std::string &format, DWORD alignment,
                          ICodeCache *first, ICodeCache *second)
{
    // Value-initialised, so any field not set below is zero. The record borrows the two caches and
    // the format text for the duration of the call and takes no references; a plain report leaves
    // both caches null.
    SCodeCacheReport record = SCodeCacheReport();
    record.m_dwSize = sizeof(record);
    record.m_pFirst = first;
    record.m_pSecond = second;
    record.m_pszFormat = VELM_C_STRING(format, "format");
    record.m_byAddressDigits = REPORT_DIGITS;
    record.m_bySizeDigits = REPORT_DIGITS;
    record.m_dwAlignment = alignment;
    // An alignment of 0 means none was asked for, and rfAlign stays off.
    if (alignment != 0) {
        flags |= rfAlign;
    }
    return !FAILED(m_pCodeCache->Report(flags, VELM_C_STRING(fileName, "fileName"), &record));
}

bool CCodeStore::report(const std::string &fileName, bool isAppend, const std::string &format, DWORD alignment)
{
    // Choosing between the default line and format yields a temporary string that lives until
    // doReport returns, long enough for the record built from it.
    return doReport(isAppend ? static_cast<DWORD>(rfAppend) : 0u, fileName, format.empty() ? DEFAULT_REPORT_LINE : format, alignment,
                    nullptr, nullptr);
}

bool CCodeStore::reportDif(const std::string &fileName, bool isAppend, const std::string &format, DWORD alignment,
                           const CCodeStore &first, const CCodeStore &second)
{
    // The report is asked of this store's cache, while first and second only supply the two sides
    // to compare.
    return doReport(rfTypeDif | (isAppend ? static_cast<DWORD>(rfAppend) : 0u), fileName,
                    format.empty() ? DEFAULT_DIF_REPORT_LINE : format, alignment, first.m_pCodeCache,
                    second.m_pCodeCache);
}

}  // namespace velm
