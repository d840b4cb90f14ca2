/*
 * Drives the IDE's device-programming unit by packing an operation word, a device argument, two
 * address slots, a buffer and a file name into one Operation call. Plain device and range requests
 * go through deviceOperation and rangeOperation, while methods that carry data check its size and
 * call operation themselves. operation passes the result to processUMIOperationResult, which turns
 * failures into exceptions; getLastError bypasses that path. A request is recorded before its
 * arguments are checked, so a refused one still leaves its line when logging is on.
 */
#include "controllers/cumicontroller.h"

#include <cstring>
#include <utility>

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/cumiexception.h"
#include "core/iexception.h"
#include "duvalink.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "UMICtrl";
// The recorded line that makes the object assigns what the factory gives;
// a Java recording declares the variable as the class.
const char CLASS_NAME[] = "CUMIController";
const char FACTORY_NAME[] = "vcFactory";
const char FACTORY_METHOD[] = "getUMICtrl";
const char DTOR_COMMENT[] = "Dtor: ~CUMIController";
const char MESSAGE_PREFIX[] = "CUMIController::";
const char FAILED_CALL[] = "() failed! ";
const char FAILED[] = " failed! ";

// Callers see these numbers as CUMIException codes, and the header documents several of them, so
// changing one changes the interface.
const WORD CODE_OPERATION_FAILED = 1;
const WORD CODE_BUFFER_TOO_SMALL = 123;
const WORD CODE_VECTOR_SIZE = 125;
const WORD CODE_BAD_SIZE = 126;

// The bytes of [first, last], counted in 64 bits so that the whole address
// space does not wrap to 0; CUMIException 126 when last is below first.
uint64_t rangeSize(ADDRESS_64 first, ADDRESS_64 last, const char *method)
{
    // Both ends belong to the range, so equal addresses are valid and mean one byte.
    if (last < first) {
        throw CUMIException(CODE_BAD_SIZE, __FILE__, __LINE__, method)
            .addData("firstAddress", static_cast<DWORD>(first))
            .addData("lastAddress", static_cast<DWORD>(last));
    }
    // The 1 counts the last byte too: 0x1000 to 0x10FF gives 0x100 bytes.
    return static_cast<uint64_t>(last) - first + 1;
}

// The unit receives a bare pointer without the vector's length, so this check is what keeps a
// short vector from being handed over. A larger vector passes and keeps its size.
void requireAtLeast(uint64_t needed, size_t size, const char *method)
{
    if (size < needed) {
        throw CUMIException(CODE_BUFFER_TOO_SMALL, __FILE__, __LINE__, method)
            .addData("requiredSize", needed)
            .addData("vectorSize", static_cast<uint64_t>(size));
    }
}

}  // namespace

CUMIController::CUMIController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    const CLogger::Call recorded(sharedLogger());
    m_strObjectName = OBJECT_NAME;
    if (isLogging()) {
        getLogger()->logAssign(m_strObjectName, CLASS_NAME, FACTORY_NAME, FACTORY_METHOD, "");
    }
}

// Writes a comment line only; nothing is released on the device here.
CUMIController::~CUMIController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

// Records the method name without its arguments. A null logger means that nothing is recorded.
void CUMIController::record(const CLogger::Call &call, const char *method)
{
    if (CLogger *logger = call.logger()) {
        logger->log(m_strObjectName, method);
    }
}

// The single route to the unit for everything except getLastError. It asks for throwing, so a
// caller that gets control back knows the result was S_OK. The parameter named operation hides the
// method of that name inside this body.
void CUMIController::operation(const char *name, DWORD operation, DWORD x, ADDRESS_64 address1,
                               ADDRESS_64 address2, BYTE *buffer, const char *fileName)
{
    const HRESULT result = _getDuvalinkUMI()->Operation(operation, x, address1, address2, buffer, fileName);
    processUMIOperationResult(name, result, true);
}

// The forms without a range act on the whole device.
void CUMIController::deviceOperation(const char *name, DWORD operationWord, DWORD x)
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, name);
    // The scope flag is what tells the whole device apart from a range: both addresses are 0 here,
    // and 0 to 0 would also be a valid one-byte range.
    operation(name, operationWord | DuvalinkUMI::wScopeDevice, x, 0, 0, nullptr, nullptr);
}

// Takes two names: method is the public caller's own, for the exception about a bad range, and
// name is the short one for the recorded line and the failure text.
void CUMIController::rangeOperation(const char *method, const char *name, DWORD operationWord, DWORD x,
                                    ADDRESS_64 firstAddress, ADDRESS_64 lastAddress)
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, name);
    // Called only for its check; the size is not needed because no buffer is passed.
    rangeSize(firstAddress, lastAddress, method);
    operation(name, operationWord, x, firstAddress, lastAddress, nullptr, nullptr);
}

void CUMIController::write(DWORD x, DWORD flags, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress,
                           const std::vector<BYTE> &data)
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "write");
    const uint64_t size = rangeSize(firstAddress, lastAddress, VELM_FUNC);
    // The size must match exactly, since a vector that is too long points to a wrong range just as
    // a short one does. A range of 0x100 to 0x1FF takes 256 bytes, neither 255 nor 257.
    if (data.size() != size) {
        throw CUMIException(CODE_VECTOR_SIZE, __FILE__, __LINE__, VELM_FUNC)
            .addData("requiredSize", size)
            .addData("vectorSize", static_cast<uint64_t>(data.size()));
    }
    // The unit takes a writable buffer; the caller's bytes stay as they are.
    std::vector<BYTE> bytes = data;
    operation("write", flags, x, firstAddress, lastAddress, bytes.data(), nullptr);
}

// No last address is known for a file, so that slot is 0, no buffer is passed and no range check
// takes place. The format bits share the operation word with the flags.
void CUMIController::write(DWORD x, DWORD flags, DWORD format, ADDRESS_64 address, const std::string &fileName)
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "write");
    operation("write", flags | format, x, address, 0, nullptr, VELM_C_STRING(fileName, "fileName"));
}

void CUMIController::read(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress, std::vector<BYTE> &data)
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "read");
    // rangeSize runs first, so a reversed range is reported as 126 even when the vector is also
    // too small, which would give 123.
    requireAtLeast(rangeSize(firstAddress, lastAddress, VELM_FUNC), data.size(), VELM_FUNC);
    operation("read", DuvalinkUMI::wOpRead, x, firstAddress, lastAddress, data.data(), nullptr);
}

void CUMIController::flush(DWORD x)
{
    deviceOperation("flush", DuvalinkUMI::wOpFlush, x);
}

// The caller's flags are combined with the erase bit here, and deviceOperation adds the device
// scope.
void CUMIController::erase(DWORD x, DWORD flags)
{
    deviceOperation("erase", flags | DuvalinkUMI::wOpErase, x);
}

void CUMIController::erase(DWORD x, DWORD flags, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress)
{
    // VELM_FUNC is expanded here, not in rangeOperation, so that the exception names this public
    // method. The other range forms do the same.
    rangeOperation(VELM_FUNC, "erase", flags | DuvalinkUMI::wOpErase, x, firstAddress, lastAddress);
}

void CUMIController::verify(DWORD x)
{
    deviceOperation("verify", DuvalinkUMI::wOpVerify, x);
}

void CUMIController::verify(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress)
{
    rangeOperation(VELM_FUNC, "verify", DuvalinkUMI::wOpVerify, x, firstAddress, lastAddress);
}

void CUMIController::blankCheck(DWORD x)
{
    deviceOperation("blankCheck", DuvalinkUMI::wOpBlankCheck, x);
}

void CUMIController::blankCheck(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress)
{
    rangeOperation(VELM_FUNC, "blankCheck", DuvalinkUMI::wOpBlankCheck, x, firstAddress, lastAddress);
}

void CUMIController::secure(DWORD x)
{
    deviceOperation("secure", DuvalinkUMI::wOpSecure, x);
}

void CUMIController::secure(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress)
{
    rangeOperation(VELM_FUNC, "secure", DuvalinkUMI::wOpSecure, x, firstAddress, lastAddress);
}

void CUMIController::unsecure(DWORD x)
{
    deviceOperation("unsecure", DuvalinkUMI::wOpUnsecure, x);
}

void CUMIController::unsecure(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress)
{
    rangeOperation(VELM_FUNC, "unsecure", DuvalinkUMI::wOpUnsecure, x, firstAddress, lastAddress);
}

// The answer comes as an exception or its absence: operation throws for any result but S_OK, and
// there is no return value to inspect.
void CUMIController::secureCheck(DWORD x)
{
    deviceOperation("secureCheck", DuvalinkUMI::wOpSecureCheck, x);
}

void CUMIController::secureCheck(DWORD x, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress)
{
    rangeOperation(VELM_FUNC, "secureCheck", DuvalinkUMI::wOpSecureCheck, x, firstAddress, lastAddress);
}

// The needed size is fixed by the hash, not by how much memory is hashed.
void CUMIController::readHash(DWORD x, std::vector<BYTE> &hash)
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "readHash");
    requireAtLeast(DuvalinkUMI::HASH_SIZE, hash.size(), VELM_FUNC);
    operation("readHash", DuvalinkUMI::wOpReadHASH | DuvalinkUMI::wScopeDevice, x, 0, 0, hash.data(), nullptr);
}

void CUMIController::readHash(DWORD x, DWORD flags, ADDRESS_64 firstAddress, ADDRESS_64 lastAddress,
                              std::vector<BYTE> &hash)
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "readHash");
    // The vector is checked before the range, so with both wrong the caller sees code 123, the
    // reverse of the order in read.
    requireAtLeast(DuvalinkUMI::HASH_SIZE, hash.size(), VELM_FUNC);
    rangeSize(firstAddress, lastAddress, VELM_FUNC);
    operation("readHash", flags | DuvalinkUMI::wOpReadHASH, x, firstAddress, lastAddress, hash.data(), nullptr);
}

void CUMIController::readState(DWORD x, DWORD flags, ADDRESS_64 address, ADDRESS_64 count,
                               std::vector<BYTE> &data)
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "readState");
    // A count of 0 would pass an empty vector's null buffer.
    if (count == 0) {
        throw CUMIException(CODE_BAD_SIZE, __FILE__, __LINE__, VELM_FUNC).addData("count", static_cast<DWORD>(count));
    }
    // The second address slot carries a count for this operation, not a last address, so rangeSize
    // does not apply. An address of 0x100 with a count of 16 needs 16 bytes in data.
    requireAtLeast(count, data.size(), VELM_FUNC);
    operation("readProgramState", flags | DuvalinkUMI::wOpReadPgmState, x, address, count, data.data(), nullptr);
}

std::string CUMIController::getLastError()
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "getLastError");
    // Filled with zeros, so the result is an empty string if the unit writes nothing.
    std::vector<char> buffer(LAST_ERROR_BUFFER_SIZE, '\0');
    // Called directly and with the result ignored: going through operation could throw while the
    // caller is only asking why something failed. The second address slot carries the buffer size.
    _getDuvalinkUMI()->Operation(DuvalinkUMI::wOpGetLastError, 0, 0, LAST_ERROR_BUFFER_SIZE,
                                 reinterpret_cast<BYTE *>(buffer.data()), nullptr);
    // The unit may fill the buffer without a terminator.
    const char *end = static_cast<const char *>(std::memchr(buffer.data(), '\0', buffer.size()));
    // Without a terminator the whole buffer is the text, 512 characters.
    return std::string(buffer.data(), end != nullptr ? static_cast<size_t>(end - buffer.data()) : buffer.size());
}

void CUMIController::processUMIOperationResult(const std::string &name, HRESULT result, bool isThrow)
{
    // Only S_OK counts as success; other non-negative codes go on to the exceptions below. With
    // isThrow false no code is reported at all.
    if (result == S_OK || !isThrow) {
        return;
    }
    if (result == DUVALINK_E_UMI_FAIL) {
        // For "erase" the text starts with "CUMIController::erase() failed! ", followed by the
        // result code's text.
        throw CUMIException(CODE_OPERATION_FAILED, MESSAGE_PREFIX + name + FAILED_CALL + resultCode2str(result),
                            __FILE__, __LINE__, VELM_FUNC);
    }
    VELM_THROW(IOException, MESSAGE_PREFIX + name + FAILED, resultCode2str(result));
}

}  // namespace velm
