// A code store: an image of target code as items, each a contiguous address
// range with its bytes, held in a code-cache object of the connection
// library. Scripts fill stores from the target through the data controller,
// compare them, and load, save and report them as files. No operation of a
// store records itself.
#pragma once

#include <memory>
#include <string>

#include "controllers/ccodestoreitem.h"
#include "core/connectionmgr.h"
#include "core/cutil.h"
#include "duvalink.h"

namespace velm {

class CCodeStore;
typedef std::shared_ptr<CCodeStore> CCodeStoreSPtr;

class CCodeStore {
public:
    static const char *const MSG_CREATE_FAILED;
    static const char *const MSG_LOAD_FAILED;
    static const char *const MSG_INDEX_OUT_OF_RANGE;
    static const char *const DEFAULT_REPORT_LINE;
    static const char *const DEFAULT_DIF_REPORT_LINE;

    // Creates the code-cache object; IOException "Can not create CCodeStore
    // instance!" when the library makes none.
    explicit CCodeStore(const SPConnectionMgr &connection);
    ~CCodeStore();

    CCodeStore(const CCodeStore &) = delete;
    CCodeStore &operator=(const CCodeStore &) = delete;

    // A store on an object that holds one reference for its receiver (the
    // result of Dif): the store takes its own and drops that one.
    static CCodeStoreSPtr adopt(const SPConnectionMgr &connection, ICodeCache *cache);

    void clear();
    // Takes the source's items with their bytes.
    void copy(const CCodeStore &source);
    bool empty();
    int numItems();
    // IndexOutOfBoundsException for an index outside 0 to numItems() - 1.
    SPCodeStoreItem getItem(int index);
    // The item holding address, -1 when none does.
    int findItem(DWORD address);
    void insert(DWORD address, const ByteVector &data);
    void exclude(DWORD address, DWORD size);
    // Fills buffer (its size is the range's) with the bytes held; the
    // bytes not held stay as they were. The library's count of bytes copied.
    DWORD getBuffer(DWORD address, ByteVector &buffer);
    DWORD getTotal();
    // The first and the last address held, 0 for an empty store.
    DWORD getRangeLo();
    DWORD getRangeHi();
    // flags: lFormat* with lAllowOverlap; address: where a binary file's
    // first byte goes. IOException "Can not load file!" on failure.
    void load(DWORD flags, const std::string &fileName, DWORD address);
    // flags: lFormat* with lSaveBytes*; saveFlags: sf*. Fails with the same
    // text as load, which scripts match. A binary file holds every byte from
    // the first address held to the last, so lFormatBinary refuses a store
    // spanning more than 64 MiB (0x4000000 bytes) before the library is
    // asked, with the span in the data item error.
    void save(DWORD flags, const std::string &fileName, DWORD saveFlags);
    // One line per item in format (empty: the default line); true unless
    // the library failed.
    bool report(const std::string &fileName, bool isAppend, const std::string &format, DWORD alignment);
    // One line per difference between first and second within this store.
    bool reportDif(const std::string &fileName, bool isAppend, const std::string &format, DWORD alignment,
                   const CCodeStore &first, const CCodeStore &second);

    ICodeCache *getCodeCache() const { return m_pCodeCache; }

    // The text of a code-cache result: its own names for E_OPEN, E_FORMAT and
    // E_OVERLAPPING, otherwise "0x" and the code in lower-case hexadecimal.
    static std::string errorText(HRESULT result);

private:
    CCodeStore(const SPConnectionMgr &connection, ICodeCache *cache);
    bool doReport(DWORD flags, const std::string &fileName, const std::string &format, DWORD alignment,
                  ICodeCache *first, ICodeCache *second);

    SPConnectionMgr m_connection;
    ICodeCache *m_pCodeCache;
};

}  // namespace velm
