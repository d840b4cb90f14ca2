/*
 * Reads and writes the target's memory, typed values, registers and expressions through the debug
 * library, and reports its memory areas, byte order and CPU data. A typical method logs the call,
 * checks its arguments, calls the library once and turns a result other than S_OK into an
 * exception. memoryFailure and registerFailure choose the message for known error codes and leave
 * the rest to throwException, with the arguments as parameters. Raw memory travels as byte
 * vectors, the rest as CValueType or text. The methods keep no results between calls, so they need
 * no particular order.
 */
#include "controllers/cdatacontroller.h"

#include <algorithm>
#include <cstring>

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/memareas.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "dataCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CDataController";
// These names serve twice: as the method in the log line and as the origin in an exception.
const char METHOD_READ_MEMORY[] = "velm::CDataController::readMemory";
const char METHOD_WRITE_MEMORY[] = "velm::CDataController::writeMemory";
const char METHOD_WRITE_MEMORY_NAI[] = "velm::CDataController::writeMemoryNAI";
const char METHOD_BATCH_ACCESS[] = "velm::CDataController::batchAccess";
const char METHOD_CAN_ACCESS_MEMORY[] = "velm::CDataController::canAccessMemory";
const char METHOD_GET_SYSTEM_MEMORY_AREAS[] = "velm::CDataController::getSystemMemoryAreas";
const char METHOD_GET_DEFAULT_ENDIAN[] = "velm::CDataController::getDefaultEndian";
const char METHOD_GET_CPU_INFO[] = "velm::CDataController::getCPUInfo";
const char METHOD_GET_BYTES_PER_MAU[] = "velm::CDataController::getMemoryAreaBytesPerMAU";
const char METHOD_READ_VALUE[] = "velm::CDataController::readValue";
const char METHOD_WRITE_VALUE[] = "velm::CDataController::writeValue";
const char METHOD_EVALUATE[] = "velm::CDataController::evaluate";
const char METHOD_MODIFY[] = "velm::CDataController::modify";
const char METHOD_READ_REGISTER[] = "velm::CDataController::readRegister";
const char METHOD_WRITE_REGISTER[] = "velm::CDataController::writeRegister";

const char TXT_READ_CAN_NOT_ACCESS[] =
    "F. ReadMemory() failed. Memory can not be accessed. This can be caused by bad memory area specification, out "
    "of range address, unavailability of the requested access mode (real-time) or the CPU is not in a mode that "
    "allows memory access.";
const char TXT_READ_SIZE[] = "F. ReadMemory() failed. The byBytesPerMAU value is incorrect for the specified memory area.";
const char TXT_WRITE_CAN_NOT_ACCESS[] =
    "F. WriteMemory() failed. Memory can not be accessed. This can be caused by bad memory area specification, out "
    "of range address, unavailability of the requested access mode (real-time) or the CPU is not in a mode that "
    "allows memory access.";
const char TXT_WRITE_SIZE[] =
    "F. WriteMemory() failed. The byBytesPerMAU value is incorrect for the specified memory area.";
// Texts that end in "= " are completed with the offending number where they are thrown.
const char TXT_BUFF_TOO_SMALL[] = "'buff' size is smaller than 'bytesPerMAU * aNumMAUs'. size = ";
const char TXT_RANGE[] = "The memory range does not fit the target's address space: address = ";
const char TXT_TOO_LARGE[] = "The memory block is too large: bytes = ";
const char TXT_NO_HEADER[] = "The batch header is missing (null).";
const char TXT_ITEM_COUNT[] = "The batch header's item count does not match the number of items: m_dwNumItems = ";
const char TXT_BATCH_NOT_IMPLEMENTED[] = "Batch access is not implemented!";
const char TXT_BATCH_FAILED[] = "One of accesses in method BatchAccess() failed!";
const char TXT_INFO_FAILED[] = "() call failed!";
const char TXT_NULL_ARRAY[] = "The byte array is null.";
const char TXT_ARRAY_TOO_SMALL[] = "The byte array is smaller than the vector: array size = ";
const char TXT_VALUE_TOO_LONG[] = "The value text does not fit the buffer of 512 bytes: length = ";
// The register texts begin with a dot, which registerFailure skips when it joins them to the
// method name.
const char TXT_REG_CAN_NOT_ACCESS[] = ". failed. The register can not be accessed in the current CPU mode.";
const char TXT_REG_SIZE[] = ". failed. The specified register is to long to fit SValue.";
const char TXT_REG_BAD_ID[] = ". failed. The specified register does not exist: ";
const char TXT_REG_BIT_SIZE[] = ". failed. The specified bit size does not match register size: ";

// Largest block read or written at once: the library counts bytes in a DWORD.
const uint64_t MAX_BLOCK_BYTES = 0xFFFFFFFFull;

// Clears the whole SValue, not one member, so a result narrower than the value leaves no stale
// bytes beside it.
SValue zeroValue()
{
    SValue value;
    std::memset(&value, 0, sizeof(value));
    return value;
}

}  // namespace

CDataController::CDataController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    m_strObjectName = OBJECT_NAME;
}

CDataController::~CDataController()
{
    if (CLogger *logger = getLogger()) {
        logger->logc(DTOR_COMMENT);
    }
}

// Rejects a block before memory is allocated for it or the library sees it. The size counts one
// byte per MAU more than the data, for the status byte that readMemory keeps behind the data;
// writes are held to the same limit.
void CDataController::checkRange(const char *method, ADDRESS_64 aAddress, ADDRESS_64 aNumMAUs, BYTE bytesPerMAU) const
{
    // In 64 bits, so that a large count can not wrap into a small buffer.
    const uint64_t bytes = (static_cast<uint64_t>(bytesPerMAU) + 1) * aNumMAUs;
    // The block may end exactly at the top of the 32-bit address space: 16 MAUs at 0xFFFFFFF0 add
    // up to 0x100000000 and pass, 17 do not.
    if (static_cast<uint64_t>(aAddress) + aNumMAUs > 0x100000000ull) {
        throw IllegalArgumentException(TXT_RANGE + std::to_string(aAddress) + ", MAUs = " + std::to_string(aNumMAUs),
                                       __FILE__, __LINE__, method);
    }
    // With 4 bytes per MAU, 0x33333333 MAUs need 5 times as many bytes, 0xFFFFFFFF, and just pass;
    // one MAU more gives 0x100000004 and is refused.
    if (bytes > MAX_BLOCK_BYTES) {
        throw IllegalArgumentException(TXT_TOO_LARGE + std::to_string(bytes), __FILE__, __LINE__, method);
    }
}

// Turns a failed read or write of memory into an exception. An access or size error gets its own
// explanation with the server's last message; other results go to throwException with the
// arguments of the call.
void CDataController::memoryFailure(HRESULT result, const char *prefix, const char *method,
                                    DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                                    ADDRESS_64 aNumMAUs, BYTE bytesPerMAU) const
{
    // The first letter of prefix chooses between the read and the write texts, so callers must
    // pass a name beginning with R for reads.
    const bool isRead = prefix[0] == 'R';
    if (result == DUVALINK_E_CAN_NOT_ACCESS) {
        throw IOException(std::string(isRead ? TXT_READ_CAN_NOT_ACCESS : TXT_WRITE_CAN_NOT_ACCESS) + getLastServerMsg(),
                          __FILE__, __LINE__, method);
    }
    if (result == DUVALINK_E_SIZE) {
        throw IOException(std::string(isRead ? TXT_READ_SIZE : TXT_WRITE_SIZE) + getLastServerMsg(), __FILE__,
                          __LINE__, method);
    }
    // Numbers are passed on as decimal text, the address included.
    StrStrMap params;
    params["accessFlags"] = std::to_string(static_cast<DWORD>(accessFlags));
    params["memArea"] = std::to_string(memArea);
    params["aAddress"] = std::to_string(aAddress);
    params["aNumMAUs"] = std::to_string(aNumMAUs);
    params["bytesPerMAU"] = std::to_string(bytesPerMAU);
    throwException(result, "", &params, __FILE__, __LINE__, method);
}

// Returns the data followed by one status byte per MAU, in a single vector. A caller must split it
// at bytesPerMAU * aNumMAUs: 10 MAUs of 4 bytes give 50 bytes, of which the first 40 are data and
// the last 10 status.
std::vector<BYTE> CDataController::readMemory(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea,
                                              ADDRESS_64 aAddress, ADDRESS_64 aNumMAUs, BYTE bytesPerMAU)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_READ_MEMORY, "EiDDi", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     static_cast<int>(memArea), aAddress, aNumMAUs, static_cast<int>(bytesPerMAU));
    }
    // Nothing to read: the library is not called, and the result has neither data nor status
    // bytes.
    if (aNumMAUs == 0) {
        return std::vector<BYTE>();
    }
    checkRange(METHOD_READ_MEMORY, aAddress, aNumMAUs, bytesPerMAU);
    // The offset at which the status bytes begin. checkRange has already limited the total to what
    // a DWORD can count.
    const size_t dataBytes = static_cast<size_t>(bytesPerMAU) * aNumMAUs;
    std::vector<BYTE> buffer(dataBytes + aNumMAUs);
    // Both outputs point into the same buffer, the status right behind the data, which spares a
    // second vector and a copy.
    const HRESULT result = _getDuvalinkDebug()->ReadMemory(accessFlags, memArea, aAddress, aNumMAUs, buffer.data(),
                                                           bytesPerMAU, buffer.data() + dataBytes);
    // Success codes other than S_OK count as failures too, so a partial result does not reach the
    // caller as a complete one.
    if (result != S_OK) {
        memoryFailure(result, "ReadMemory", METHOD_READ_MEMORY, accessFlags, memArea, aAddress, aNumMAUs, bytesPerMAU);
    }
    return buffer;
}

// Common part of writeMemory and writeMemoryNAI, which differ in the name they report and in
// whether they want status bytes. status must be null or have room for aNumMAUs bytes.
void CDataController::write(const char *method, DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea,
                            ADDRESS_64 aAddress, ADDRESS_64 aNumMAUs, BYTE bytesPerMAU, std::vector<BYTE> &buff,
                            BYTE *status)
{
    const CLogger::Call recorded(sharedLogger());
    CLogger *logger = getLogger();
    // The helper line writes whether or not recording is on; the call's line does not.
    if (logger != nullptr && logger->isLoggingOn()) {
        // Writes the data to the log under the name "bytes", which the call's line then refers to;
        // it has to come first.
        logger->fillVectorBYTE("bytes", buff);
        logger->logf(m_strObjectName, method, "EiDDiv", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     static_cast<int>(memArea), aAddress, aNumMAUs, static_cast<int>(bytesPerMAU), "bytes");
    }
    // The library is told the number of MAUs, not the size of the buffer, so a short buffer would
    // be read past its end. A longer one is accepted.
    if (static_cast<uint64_t>(buff.size()) < static_cast<uint64_t>(bytesPerMAU) * aNumMAUs) {
        throw IllegalArgumentException(TXT_BUFF_TOO_SMALL + std::to_string(buff.size()), __FILE__, __LINE__, method);
    }
    // A count of 0 skips the range check but still goes to the library, unlike in readMemory.
    if (aNumMAUs > 0) {
        checkRange(method, aAddress, aNumMAUs, bytesPerMAU);
    }
    // An empty vector's data pointer is unspecified, so null is passed in its place.
    const HRESULT result = _getDuvalinkDebug()->WriteMemory(accessFlags, memArea, aAddress, aNumMAUs,
                                                            buff.empty() ? nullptr : buff.data(), bytesPerMAU, status);
    if (result != S_OK) {
        memoryFailure(result, "WriteMemory", method, accessFlags, memArea, aAddress, aNumMAUs, bytesPerMAU);
    }
}

// Writes the block and returns one status byte per MAU, or an empty vector for a count of 0. When
// the buffer is too short, the status stays empty and write raises the exception.
std::vector<BYTE> CDataController::writeMemory(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea,
                                               ADDRESS_64 aAddress, ADDRESS_64 aNumMAUs, BYTE bytesPerMAU,
                                               std::vector<BYTE> &buff)
{
    std::vector<BYTE> status;
    if (static_cast<uint64_t>(buff.size()) >= static_cast<uint64_t>(bytesPerMAU) * aNumMAUs) {
        // Only once the buffer is known to hold the data: aNumMAUs may be absurd.
        status.resize(aNumMAUs);
    }
    // Null stands for no status wanted, which is also the right argument when there are no MAUs.
    write(METHOD_WRITE_MEMORY, accessFlags, memArea, aAddress, aNumMAUs, bytesPerMAU, buff,
          status.empty() ? nullptr : status.data());
    return status;
}

// Same write without status bytes: the caller learns that the whole call succeeded, or gets an
// exception, but nothing about single MAUs.
void CDataController::writeMemoryNAI(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                                     ADDRESS_64 aNumMAUs, BYTE bytesPerMAU, std::vector<BYTE> &buff)
{
    write(METHOD_WRITE_MEMORY_NAI, accessFlags, memArea, aAddress, aNumMAUs, bytesPerMAU, buff, nullptr);
}

// Hands a list of accesses to the library in one call. Returns true for S_OK and false for
// S_FALSE, in which case the caller has to look at the single results; other codes throw. The
// results are in the order of the items.
bool CDataController::batchAccess(DWORD accessFlags, const SBatchAccessHeader *header,
                                  const std::vector<SBatchAccessItem> &items,
                                  std::vector<SBatchAccessItemResult> &results)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_BATCH_ACCESS);
    }
    if (header == nullptr) {
        throw IllegalArgumentException(TXT_NO_HEADER, __FILE__, __LINE__, METHOD_BATCH_ACCESS);
    }
    // The library gets bare pointers and knows the length of both arrays from the header alone, so
    // a count above the real one would make it run past them.
    if (header->m_dwNumItems != items.size()) {
        throw IllegalArgumentException(TXT_ITEM_COUNT + std::to_string(header->m_dwNumItems) +
                                           ", items = " + std::to_string(items.size()),
                                       __FILE__, __LINE__, METHOD_BATCH_ACCESS);
    }
    // One cleared result per item, so entries the library does not fill read as zero. The caller's
    // earlier results are gone from here on, even if the call then throws.
    SBatchAccessItemResult empty;
    std::memset(&empty, 0, sizeof(empty));
    results.assign(items.size(), empty);
    const HRESULT result = _getDuvalinkDebug2()->BatchAccess(accessFlags, header, items.empty() ? nullptr : items.data(),
                                                             results.empty() ? nullptr : results.data());
    switch (result) {
    case S_OK:
        return true;
    // Not an exception, as results holds what the library reported for the items.
    case S_FALSE:
        return false;
    case E_NOTIMPL:
        throw FeatureNotImplementedException(TXT_BATCH_NOT_IMPLEMENTED, __FILE__, __LINE__, METHOD_BATCH_ACCESS);
    case E_FAIL:
        throw IOException(TXT_BATCH_FAILED, __FILE__, __LINE__, METHOD_BATCH_ACCESS);
    // No return follows throwException here, so this method relies on it not coming back.
    default: {
        StrStrMap params;
        params["accessFlags"] = std::to_string(accessFlags);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_BATCH_ACCESS);
    }
    }
}

// Common part of the three queries below. The selector tells the library which information is
// wanted, and the caller then takes the matching part out of the structure.
SDebugInfo2 CDataController::info2(const char *method, DWORD selector)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, method);
    }
    SDebugInfo2 info;
    // The whole structure is cleared before the selector is set, so parts that the query does not
    // cover are zero.
    std::memset(&info, 0, sizeof(info));
    info.m_dwSelector = selector;
    const HRESULT result = _getDuvalinkDebug2()->GetInfo2(sizeof(info), &info);
    // The message is built from the method name, so a failure names the public query and not this
    // helper.
    if (result != S_OK) {
        throwException(result, std::string(method) + TXT_INFO_FAILED, nullptr, __FILE__, __LINE__, method);
    }
    return info;
}

CMemoryAccess CDataController::canAccessMemory()
{
    return CMemoryAccess(info2(METHOD_CAN_ACCESS_MEMORY, 8).m_byMemoryAccess);
}

// Passes on the whole structure, where the two neighbouring queries take one field of it.
CSystemMemoryAreas CDataController::getSystemMemoryAreas()
{
    return CSystemMemoryAreas(info2(METHOD_GET_SYSTEM_MEMORY_AREAS, 0x10));
}

// Returns the library's number unchanged, without mapping it to an enumeration.
int CDataController::getDefaultEndian()
{
    return info2(METHOD_GET_DEFAULT_ENDIAN, 4).m_byDefaultEndian;
}

CCPUInfo CDataController::getCPUInfo()
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_GET_CPU_INFO);
    }
    // Zeroed first: a failing query leaves no garbage behind.
    CCPUInfo info = {0, 0};
    _getDuvalinkDebug()->GetInfo(&info);
    return info;
}

// Asks for the CPU data anew and derives the size from it together with the area; nothing is
// cached, so the answer follows the current target.
int CDataController::getMemoryAreaBytesPerMAU(int memArea)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_GET_BYTES_PER_MAU, "i", memArea);
    }
    CCPUInfo info = {0, 0};
    _getDuvalinkDebug()->GetInfo(&info);
    return getMemAreaBytesPerMAU(info, memArea);
}

// Copies the bytes, so the vector stays valid after the array is gone. size must not exceed the
// array's real length, which can not be checked here.
std::vector<BYTE> CDataController::byteArrayToVector(BYTE *array, size_t size)
{
    if (array == nullptr) {
        VELM_THROW(IllegalArgumentException, TXT_NULL_ARRAY);
    }
    return std::vector<BYTE>(array, array + size);
}

// Copies the vector to the start of the array. A larger array keeps its remaining bytes: 4 bytes
// copied into an array of 8 leave the last 4 untouched.
void CDataController::vectorToByteArray(std::vector<BYTE> &vec, BYTE *array, size_t arraySize)
{
    if (array == nullptr) {
        VELM_THROW(IllegalArgumentException, TXT_NULL_ARRAY);
    }
    if (arraySize < vec.size()) {
        // The array is cleared before the exception, so a caller that catches it finds zeros and
        // not old or half-copied data.
        std::memset(array, 0, arraySize);
        VELM_THROW(IllegalArgumentException,
                   TXT_ARRAY_TOO_SMALL + std::to_string(arraySize) + ", vector size = " + std::to_string(vec.size()));
    }
    std::copy(vec.begin(), vec.end(), array);
}

// The caller must keep index within the array, as its length is not known here.
BYTE CDataController::getByte(BYTE *array, int index)
{
    if (array == nullptr) {
        VELM_THROW(IllegalArgumentException, TXT_NULL_ARRAY);
    }
    return array[index];
}

// Changes the caller's array in place; the same rule for index holds as in getByte.
void CDataController::setByte(BYTE *array, int index, BYTE value)
{
    if (array == nullptr) {
        VELM_THROW(IllegalArgumentException, TXT_NULL_ARRAY);
    }
    array[index] = value;
}

// Reads one value whose type the caller chooses: the type goes into the library and is attached
// unchanged to the result. evaluate and readRegister work the other way round and get the type
// from the library.
CValueType CDataController::readValue(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                                      const SType &type)
{
    const CLogger::Call recorded(sharedLogger());
    CLogger *logger = getLogger();
    // The helper lines write whether or not recording is on; the call's line does not.
    if (logger != nullptr && logger->isLoggingOn()) {
        // Logs the type under the name "rdType" first, as the call's line refers to it by that
        // name.
        logger->createSType("rdType", type);
        logger->logf(m_strObjectName, METHOD_READ_VALUE, "EiDv", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     static_cast<int>(memArea), aAddress, "rdType");
    }
    // The value starts at zero, so bytes that a narrow type does not fill are defined.
    SValue value = zeroValue();
    const HRESULT result = _getDuvalinkDebug()->ReadValue(accessFlags, memArea, aAddress, &value, &type);
    if (result != S_OK) {
        StrStrMap params;
        params["accessFlags"] = std::to_string(static_cast<DWORD>(accessFlags));
        params["memArea"] = std::to_string(memArea);
        params["aAddress"] = std::to_string(aAddress);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_READ_VALUE);
    }
    return CValueType(type, value);
}

// Writes one value in the type that it carries; there is no conversion here, so the caller has to
// build the CValueType with the type of the target location.
void CDataController::writeValue(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                                 const CValueType &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        // The value's lines write whether or not recording is on; the call's line does not.
        if (logger->isLoggingOn()) {
            // Defines "wrValue" in the log before the line that uses it.
            logger->createValue("wrValue", value.getType(), value.getValue());
        }
        logger->logf(m_strObjectName, METHOD_WRITE_VALUE, "EiDv", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     static_cast<int>(memArea), aAddress, "wrValue");
    }
    // Value and type are passed by address, straight from the caller's object, without a copy.
    const HRESULT result =
        _getDuvalinkDebug()->WriteValue(accessFlags, memArea, aAddress, &value.getValue(), &value.getType());
    if (result != S_OK) {
        StrStrMap params;
        params["accessFlags"] = std::to_string(static_cast<DWORD>(accessFlags));
        params["memArea"] = std::to_string(memArea);
        params["aAddress"] = std::to_string(aAddress);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_WRITE_VALUE);
    }
}

// Same as the overload above, with the choice to suppress the refresh for this one write.
void CDataController::writeValue(DuvalinkDebug::EAccessFlags accessFlags, bool isNoRefresh, BYTE memArea,
                                 ADDRESS_64 aAddress, const CValueType &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        // The value's lines write whether or not recording is on; the call's line does not.
        if (logger->isLoggingOn()) {
            logger->createValue("wrValue", value.getType(), value.getValue());
        }
        logger->logf(m_strObjectName, METHOD_WRITE_VALUE, "EiDv", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     static_cast<int>(memArea), aAddress, "wrValue");
    }
    // The flag is combined in a DWORD, as the sum is no longer one of the EAccessFlags values.
    // With isNoRefresh false the flags go out exactly as given.
    const DWORD flags = accessFlags | (isNoRefresh ? static_cast<DWORD>(DuvalinkDebug::fNoRefresh) : 0);
    const HRESULT result =
        _getDuvalinkDebug()->WriteValue(flags, memArea, aAddress, &value.getValue(), &value.getType());
    if (result != S_OK) {
        StrStrMap params;
        params["accessFlags"] = std::to_string(static_cast<DWORD>(accessFlags));
        params["memArea"] = std::to_string(memArea);
        params["aAddress"] = std::to_string(aAddress);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_WRITE_VALUE);
    }
}

// Has the library compute an expression and returns its value, its type and its text together. On
// failure the same text buffer holds the reason, which goes into the exception.
CValueType CDataController::evaluate(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                                     const std::string &expression)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_EVALUATE, "EEs", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     evaluateFlags, &CLogger::vcDebugEvaluateFlags2str, expression);
    }
    char buffer[TEXT_BUFFER_SIZE] = {};
    SValue value = zeroValue();
    // Filled in by the library, as the type of an expression is not known beforehand.
    SType type = {0, 0};
    // Access and evaluation flags share one argument, so they are merged with a bitwise or.
    const HRESULT result = _getDuvalinkDebug()->Evaluate(
        accessFlags | evaluateFlags, VELM_C_STRING(expression, "expression"), buffer, TEXT_BUFFER_SIZE, &value, &type);
    // Terminates the text whatever the library wrote, since it is used as a C string both on
    // failure and in the result.
    buffer[TEXT_BUFFER_SIZE - 1] = '\0';
    if (result != S_OK) {
        StrStrMap params;
        params["accessFlags"] = std::to_string(static_cast<DWORD>(accessFlags));
        params["expression"] = expression;
        params["reason"] = buffer;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_EVALUATE);
    }
    // The text is kept beside the binary value, so a caller can show the library's own formatting.
    return CValueType(type, value, buffer);
}

// Supplies the default display flag; logging and error handling take place in the full overload,
// so a call gives one log line.
CValueType CDataController::evaluate(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression)
{
    return evaluate(accessFlags, DuvalinkDebug::efDefaultMemAreaDisplay, expression);
}

// Assigns a value given as text. One buffer serves both directions: it carries the new value in
// and brings the library's text back, which is returned, or reported as the reason on failure.
std::string CDataController::modify(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                                    const std::string &expression, const std::string &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_MODIFY, "EEss", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     evaluateFlags, &CLogger::vcDebugEvaluateFlags2str, expression, value);
    }
    // The terminating zero needs a place too, so a text of exactly TEXT_BUFFER_SIZE characters is
    // already too long. The check must precede the copy below.
    if (value.size() >= TEXT_BUFFER_SIZE) {
        VELM_THROW(IllegalArgumentException, TXT_VALUE_TOO_LONG + std::to_string(value.size()));
    }
    char buffer[TEXT_BUFFER_SIZE] = {};
    // One byte more than the length, to take the terminating zero along.
    std::memcpy(buffer, VELM_C_STRING(value, "value"), value.size() + 1);
    // mfModifyToResult goes with a value passed as text in the buffer; value and type pointers are
    // null, as there is no binary value.
    const HRESULT result = _getDuvalinkDebug()->Modify(accessFlags | evaluateFlags | DuvalinkDebug::mfModifyToResult,
                                                       VELM_C_STRING(expression, "expression"), buffer,
                                                       TEXT_BUFFER_SIZE, nullptr, nullptr);
    buffer[TEXT_BUFFER_SIZE - 1] = '\0';
    if (result != S_OK) {
        StrStrMap params;
        params["accessFlags"] = std::to_string(static_cast<DWORD>(accessFlags));
        params["expression"] = expression;
        params["reason"] = buffer;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_MODIFY);
    }
    // The local buffer is copied into the returned string, so nothing refers to it afterwards.
    return buffer;
}

// Assigns a binary value with its type. The buffer serves for output alone here: the text
// overload's mfModifyToResult is absent, and the value goes through the two pointers.
std::string CDataController::modify(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                                    const std::string &expression, const CValueType &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        // The value's lines write whether or not recording is on; the call's line does not.
        if (logger->isLoggingOn()) {
            // Defines "modValue" in the log before the call's line names it.
            logger->createValue("modValue", value.getType(), value.getValue());
        }
        logger->logf(m_strObjectName, METHOD_MODIFY, "EEsv", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     evaluateFlags, &CLogger::vcDebugEvaluateFlags2str, expression, "modValue");
    }
    // Starts empty, so a library that writes no text gives an empty result and not garbage.
    char buffer[TEXT_BUFFER_SIZE] = {};
    const HRESULT result =
        _getDuvalinkDebug()->Modify(accessFlags | evaluateFlags, VELM_C_STRING(expression, "expression"), buffer,
                                    TEXT_BUFFER_SIZE, &value.getValue(), &value.getType());
    buffer[TEXT_BUFFER_SIZE - 1] = '\0';
    if (result != S_OK) {
        StrStrMap params;
        params["accessFlags"] = std::to_string(static_cast<DWORD>(accessFlags));
        params["expression"] = expression;
        params["reason"] = buffer;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_MODIFY);
    }
    return buffer;
}

// Text overload with the default display flag; it forwards, so the length check applies here as
// well.
std::string CDataController::modify(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression,
                                    const std::string &value)
{
    return modify(accessFlags, DuvalinkDebug::efDefaultMemAreaDisplay, expression, value);
}

std::string CDataController::modify(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression,
                                    const CValueType &value)
{
    return modify(accessFlags, DuvalinkDebug::efDefaultMemAreaDisplay, expression, value);
}

// Counterpart of memoryFailure for registers: known codes get a text with the server's last
// message, the rest go to throwException with the flags and the register's name.
void CDataController::registerFailure(HRESULT result, const char *prefix, const char *method,
                                      DuvalinkDebug::EAccessFlags accessFlags, const std::string &registerName) const
{
    const std::string head = std::string("F. ") + prefix + "()";
    switch (result) {
    case DUVALINK_E_CAN_NOT_ACCESS:
        // Adding 1 skips the text's leading dot, so the parts join as "F. ReadRegister()" and "
        // failed. The register can not be accessed...".
        throw IOException(head + (TXT_REG_CAN_NOT_ACCESS + 1) + getLastServerMsg(), __FILE__, __LINE__, method);
    case DUVALINK_E_SIZE:
        throw IOException(head + (TXT_REG_SIZE + 1) + getLastServerMsg(), __FILE__, __LINE__, method);
    case DUVALINK_E_BAD_ID:
        throw IOException(head + (TXT_REG_BAD_ID + 1) + registerName + getLastServerMsg(), __FILE__, __LINE__, method);
    case DUVALINK_S_SIZE:
        // The text on a wrong bit size makes sense for a write alone, where the caller supplied
        // the type. A read with this code falls through to the general exception. As in
        // memoryFailure, the first letter of prefix decides.
        if (prefix[0] == 'W') {
            throw IOException(head + (TXT_REG_BIT_SIZE + 1) + registerName + getLastServerMsg(), __FILE__, __LINE__,
                              method);
        }
        break;
    default:
        break;
    }
    StrStrMap params;
    params["accessFlags"] = std::to_string(static_cast<DWORD>(accessFlags));
    params["registerName"] = registerName;
    throwException(result, "", &params, __FILE__, __LINE__, method);
}

// Reads a register by name. The library supplies the type along with the value, so the caller need
// not know the register's width.
CValueType CDataController::readRegister(DuvalinkDebug::EAccessFlags accessFlags, const std::string &registerName)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->logf(m_strObjectName, METHOD_READ_REGISTER, "Es", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     registerName);
    }
    // Both outputs start at zero, so whatever the library leaves unwritten is defined.
    SValue value = zeroValue();
    SType type = {0, 0};
    const HRESULT result =
        _getDuvalinkDebug()->ReadRegister(accessFlags, VELM_C_STRING(registerName, "registerName"), &value, &type);
    // DUVALINK_S_SIZE has to reach registerFailure as well, so the test is for S_OK and not for a
    // negative result.
    if (result != S_OK) {
        registerFailure(result, "ReadRegister", METHOD_READ_REGISTER, accessFlags, registerName);
    }
    return CValueType(type, value);
}

// Writes a register by name in the type the value carries. The bit size has to match the register:
// a mismatch reported as DUVALINK_S_SIZE ends in an exception.
void CDataController::writeRegister(DuvalinkDebug::EAccessFlags accessFlags, const std::string &registerName,
                                    const CValueType &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        // The value's lines write whether or not recording is on; the call's line does not.
        if (logger->isLoggingOn()) {
            // Defines "wrValue" for the call's line, as in writeValue.
            logger->createValue("wrValue", value.getType(), value.getValue());
        }
        logger->logf(m_strObjectName, METHOD_WRITE_REGISTER, "Esv", accessFlags, &CLogger::vcDebugAccessFlags2str,
                     registerName, "wrValue");
    }
    const HRESULT result = _getDuvalinkDebug()->WriteRegister(accessFlags, VELM_C_STRING(registerName, "registerName"),
                                                              &value.getValue(), &value.getType());
    if (result != S_OK) {
        registerFailure(result, "WriteRegister", METHOD_WRITE_REGISTER, accessFlags, registerName);
    }
}

}  // namespace velm
