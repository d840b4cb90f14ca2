// The IDE's device-programming unit (UMI): writes data or an image file to
// the target's non-volatile memory, reads it, flushes the unit's cache,
// erases, verifies, blank-checks, secures and unsecures the device or a
// range, reads a hash and the programming state, and the unit's last error.
// Every method is one DuvalinkUMI::Operation; its first argument x is passed
// on unchanged as the operation's second argument (the device). Ranges are
// given by their first and last address.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/clogger.h"
#include "core/wrapperbase.h"
#include "platform/wintypes.h"

namespace velm {

class CUMIController : public WrapperBase {
public:
    // The size of getLastError's text buffer.
    static constexpr DWORD LAST_ERROR_BUFFER_SIZE = 512;

    explicit CUMIController(ConnectionMgrSPtr connectionMgr);
    ~CUMIController() override;

    // data holds exactly the range's bytes (CUMIException 125 otherwise).
    void write(DWORD x, DWORD flags, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress,
               const std::vector<BYTE> &data);
    // An image file; format is one of DuvalinkUMI's wFileFormat values.
    void write(DWORD x, DWORD flags, DWORD format, ADDRESS_64 address, const std::string &fileName);
    // data must hold at least the range's bytes (CUMIException 123
    // otherwise); it is not resized.
    void read(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress, std::vector<BYTE> &data);
    void flush(DWORD x);
    void erase(DWORD x, DWORD flags);
    void erase(DWORD x, DWORD flags, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress);
    void verify(DWORD x);
    void verify(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress);
    void blankCheck(DWORD x);
    void blankCheck(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress);
    void secure(DWORD x);
    void secure(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress);
    void unsecure(DWORD x);
    void unsecure(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress);
    // Throws when anything in scope is protected.
    void secureCheck(DWORD x);
    void secureCheck(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress);
    // hash must hold at least DuvalinkUMI::HASH_SIZE bytes.
    void readHash(DWORD x, std::vector<BYTE> &hash);
    void readHash(DWORD x, DWORD flags, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress, std::vector<BYTE> &hash);
    // One state byte per byte from address on; data must hold count bytes.
    void readState(DWORD x, DWORD flags, ADDRESS_64 address, ADDRESS_64 count, std::vector<BYTE> &data);
    // The unit's text of its last failure, whatever the request answers.
    std::string getLastError();

    // Nothing for 0 or when isThrow is false; CUMIException 1 for
    // DUVALINK_E_UMI_FAIL; IOException for any other code.
    void processUMIOperationResult(const std::string &name, HRESULT result, bool isThrow);

private:
    // The line of the caller's call, which holds call.
    void record(const CLogger::Call &call, const char *method);
    void deviceOperation(const char *name, DWORD operationWord, DWORD x);
    void rangeOperation(const char *method, const char *name, DWORD operationWord, DWORD x,
                        ADDRESS_64 firstAddress, ADDRESS_64 lastAddress);
    void operation(const char *name, DWORD operation, DWORD x, ADDRESS_64 address1, ADDRESS_64 address2,
                   BYTE *buffer, const char *fileName);
};

typedef std::shared_ptr<CUMIController> CUMIControllerSPtr;

}  // namespace velm
