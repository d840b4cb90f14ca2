/*
 * Drives a data-acquisition unit through the Service1 call and turns its samples into typed
 * values. Each configured item is sent to the unit by add and then kept in m_items with the index
 * and core the unit gave it; getDataValue later uses that pair to find out how a sample's bytes
 * are to be read. configReset must come before adding items, because it fills m_info, against
 * which add checks the item size. After that the script enables sampling, calls read and passes
 * the samples to getDataValue. A negative result from the unit becomes an exception carrying the
 * command or its arguments.
 */
#include "controllers/cdaqcontroller.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

const char *const CDAQController::MSG_ADD_FAILED = "DAQ Add failed.";
const char *const CDAQController::MSG_GET_DATA_VALUE_FAILED = "DAQ getDataValue failed.";
const char *const CDAQController::MSG_READ_FAILED = "DAQ read failed.";

namespace {

using namespace DebugService_DAQ;

const char OBJECT_NAME[] = "daqCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CDAQController";
// The STEP and METHOD texts go to throwException to say where a call failed.
const char STEP_CMD[] = "s_DAQ_Cmd";
const char STEP_INFO[] = "s_DAQ_Info";
const char STEP_STATUS[] = "s_DAQ_Status";
const char STEP_READ[] = "s_DAQ_Read";
// add reports under this name and the symbol lookup under the next one, so an exception shows
// whether the unit refused the item or the symbol gave no address.
const char METHOD_ADD[] = "velm::CDAQController::configAdd1";
const char METHOD_ADD_SYMBOL[] = "velm::CDAQController::configAdd";
// Labels for addData, each paired with the offending number.
const char ITEM_TOO_LARGE[] = "Item size too large";
const char ITEM_NO_ITEM[] = "Invalid configuration item";
const char ITEM_CORE[] = "core";
const char ITEM_TOO_MANY_BYTES[] = "Size exceeds Value capacity";
const char ITEM_FLOAT_BITS[] = "Unsupported float bit size";
const char ITEM_ANALOG_BYTES[] = "Analog sample size";
const char ITEM_COUNT[] = "Number of samples";
const char ITEM_MAX_SAMPLE[] = "maxSample";
const char ITEM_DATA_LENGTH[] = "Sample data length";
const char ITEM_SAMPLE[] = "Sample";

const size_t SAMPLE_DATA_SIZE = sizeof(SDAQ_Sample::m_abyData);
const BYTE FLOAT_BITS = 32;
const BYTE DOUBLE_BITS = 64;

// The kind sits in the high nibble of the flags, where add puts it: flags 0x23 give kind 2.
BYTE kindOf(BYTE flags)
{
    return static_cast<BYTE>(flags >> 4);
}

// Copies the bytes instead of casting the pointer, as sample data need not be aligned for a float.
float floatAt(const BYTE *bytes)
{
    float value = 0.0f;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

}  // namespace

CDAQController::CDAQController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    m_strObjectName = OBJECT_NAME;
}

CDAQController::~CDAQController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

// The logger comes from the caller's Call; without one, nothing is written.
void CDAQController::record(const CLogger::Call &call, const char *method)
{
    if (CLogger *logger = call.logger()) {
        logger->log(m_strObjectName, method);
    }
}

// Sends one request and returns the raw result; turning a negative one into an exception is left
// to the caller, which knows the parameters worth reporting. samples is a second output block,
// which read alone supplies.
HRESULT CDAQController::command(SDAQ_IN &request, SDAQ_OUT &answer, DWORD sampleBytes, void *samples)
{
    // Cleared first, so that fields the unit does not fill read as zero.
    std::memset(&answer, 0, sizeof(answer));
    DWORD returned = 0;
    return _getDuvalinkIDE3()->Service1(DuvalinkIDE2::sfiDebug, SERVICE_DAQ, sizeof(request), &request, 0, nullptr,
                                        sizeof(answer), &answer, sampleBytes, samples, &returned);
}

// For commands whose answer is of no interest: the reset and the four enable and disable commands.
void CDAQController::simpleCommand(BYTE code)
{
    SDAQ_IN request = {};
    request.m_byCommand = code;
    SDAQ_OUT answer;
    const HRESULT result = command(request, answer);
    if (result < 0) {
        StrStrMap params;
        params["cmd"] = std::to_string(code);
        throwException(result, "", &params, __FILE__, __LINE__, STEP_CMD);
    }
}

void CDAQController::configReset()
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "configReset");
    // The order matters on failure. If the reset throws, the item list still stands; if info
    // throws, the list is already empty and m_info keeps its earlier content.
    simpleCommand(cmdReset);
    m_items.clear();
    m_info = info();
}

// Shared end of the configAdd methods: checks the size, builds the flags, sends the item and
// records it. Returns the index assigned by the unit, which samples of this item carry.
WORD CDAQController::add(SItem item, BYTE kind, EDAQSamplingFlags period)
{
    // The limit is a BYTE, so a size that passes is at most 255 and fits m_bySize below without
    // loss.
    if (item.m_dwSize > m_info.getMaxItemSize()) {
        VELM_THROW(IllegalArgumentException, MSG_ADD_FAILED).addData(ITEM_TOO_LARGE, item.m_dwSize);
    }
    // Kind in the high nibble, period in the low one: a kind of 2 with daqSample100ms (3) gives
    // 0x23. daqSampleMax and values outside the enumeration leave the low nibble 0.
    item.m_byFlags = static_cast<BYTE>(kind << 4);
    if (period >= daqSample1ms && period <= daqSample1s) {
        item.m_byFlags = static_cast<BYTE>(item.m_byFlags | period);
    }
    SDAQ_IN request = {};
    request.m_byCommand = cmdAdd;
    request.m_byFlags = item.m_byFlags;
    request.m_bySize = static_cast<BYTE>(item.m_dwSize);
    request.m_byMemArea = item.m_byMemArea;
    request.m_dwAddress = item.m_dwAddress;
    SDAQ_OUT answer;
    const HRESULT result = command(request, answer);
    if (result < 0) {
        StrStrMap params;
        params["size"] = std::to_string(item.m_dwSize);
        params["area"] = std::to_string(item.m_byMemArea);
        params["address"] = std::to_string(item.m_dwAddress);
        params["flags"] = std::to_string(item.m_byFlags);
        throwException(result, MSG_ADD_FAILED, &params, __FILE__, __LINE__, METHOD_ADD);
    }
    // Index, core and byte order are known only from the answer. The item is stored after the unit
    // has accepted it, so a refused item leaves m_items as it was.
    item.m_wIndex = answer.m_wItemIndex;
    item.m_byCore = answer.m_byItemCore;
    item.m_byReverseBytes = answer.m_byReverseBytes;
    m_items.push_back(item);
    return item.m_wIndex;
}

WORD CDAQController::configAdd(const std::string &symbol, EDAQSamplingFlags period)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "configAdd", "s", symbol);
    }
    SItem item;
    ADDRESS_64 address = 0;
    DWORD size = 0;
    // Memory area and type are written straight into the item; address and size go through locals
    // of the library's types.
    const HRESULT result = _getDuvalinkDebug2()->GetAddress(DuvalinkDebug::gafType2, VELM_C_STRING(symbol, "symbol"),
                                                            &item.m_byMemArea, &address, &size, &item.m_type);
    // A symbol that is not found (S_FALSE) gives no address either.
    if (result < 0 || result == S_FALSE) {
        StrStrMap params;
        params["symbol"] = symbol;
        throwException(result, MSG_ADD_FAILED, &params, __FILE__, __LINE__, METHOD_ADD_SYMBOL);
    }
    item.m_dwAddress = address;
    item.m_dwSize = size;
    return add(item, kindMemory, period);
}

WORD CDAQController::configAdd(BYTE size, BYTE memArea, ADDRESS_64 address, EDAQSamplingFlags period)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "configAdd", address);
    }
    SItem item;
    item.m_dwAddress = address;
    item.m_dwSize = size;
    item.m_byMemArea = memArea;
    // A bare address has no type information, so its samples are read as an unsigned integer; 4
    // bytes give 32 bits.
    item.m_type.m_byType = SType::tUnsigned;
    item.m_type.m_byBitSize = static_cast<BYTE>(size * 8);
    return add(item, kindMemory, period);
}

WORD CDAQController::configAddDIN(BYTE input, EDAQSamplingFlags period)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "configAddDIN", "u", input);
    }
    SItem item;
    // Beyond bit 31 the shift gives no input, as the unit's 32-bit mask has none.
    item.m_dwAddress = input < 32 ? 1u << input : 0;
    item.m_dwSize = 4;
    item.m_type.m_byType = SType::tUnsigned;
    // The size of 1 bit makes getDataValue reduce the masked input word to 0 or 1.
    item.m_type.m_byBitSize = 1;
    return add(item, kindDigital, period);
}

WORD CDAQController::configAddDINMask(DWORD mask, EDAQSamplingFlags period)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "configAddDINMask", "u", mask);
    }
    SItem item;
    item.m_dwAddress = mask;
    item.m_dwSize = 4;
    item.m_type.m_byType = SType::tUnsigned;
    // With 32 bits getDataValue keeps the input word as it is, one bit per input.
    item.m_type.m_byBitSize = 32;
    return add(item, kindDigital, period);
}

WORD CDAQController::configAddAIN(BYTE channel, bool mode, EDAQSamplingFlags period)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "configAddAIN", "u", channel);
    }
    SItem item;
    item.m_dwAddress = channel;
    item.m_dwSize = 2;
    // Declared as a 64-bit float because getDataValue widens the sample's 32-bit float to a
    // double, and the type must match the value handed out.
    item.m_type.m_byType = SType::tFloat;
    item.m_type.m_byBitSize = DOUBLE_BITS;
    return add(item, mode ? kindAnalogMode : kindAnalog, period);
}

void CDAQController::enableGlobal(bool isEnabled)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "enableGlobal", "u", isEnabled ? 1 : 0);
    }
    simpleCommand(isEnabled ? cmdEnableGlobal : cmdDisableGlobal);
}

void CDAQController::enableCore(bool isEnabled)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "enableCore", "u", isEnabled ? 1 : 0);
    }
    simpleCommand(isEnabled ? cmdEnableCore : cmdDisableCore);
}

CDAQInfo CDAQController::info()
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "info");
    SDAQ_IN request = {};
    request.m_byCommand = cmdInfo;
    SDAQ_OUT answer;
    const HRESULT result = command(request, answer);
    if (result < 0) {
        // Named like the other commands, so that the failure says which one the unit refused.
        StrStrMap params;
        params["cmd"] = std::to_string(request.m_byCommand);
        throwException(result, "", &params, __FILE__, __LINE__, STEP_INFO);
    }
    const SDAQ_Info &found = answer.m_Info;
    return CDAQInfo(found.m_wMaxItems, found.m_wNumItems, found.m_dwBufSize, found.m_dwTick_ns, found.m_byCoreID,
                    found.m_byMaxItemSize);
}

CDAQStatus CDAQController::status()
{
    const CLogger::Call recorded(sharedLogger());
    record(recorded, "status");
    SDAQ_IN request = {};
    request.m_byCommand = cmdStatus;
    SDAQ_OUT answer;
    const HRESULT result = command(request, answer);
    if (result < 0) {
        StrStrMap params;
        params["cmd"] = std::to_string(request.m_byCommand);
        throwException(result, "", &params, __FILE__, __LINE__, STEP_STATUS);
    }
    const SDAQ_Status &found = answer.m_Status;
    // The three flags count as set only when they are exactly 1.
    return CDAQStatus(found.m_qwTime, found.m_dwLastLoopTime, found.m_dwNumSamplesAvailable, found.m_dwNumLoops,
                      found.m_dwOverflow == 1, found.m_dwGlobalEnable == 1, found.m_dwCoreEnable == 1);
}

void CDAQController::read(DAQSampleVector &samples, DWORD max)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "read", "u", max);
    }
    // A max of 500 asks for 500 samples; 0 and 100000 both ask for 65536.
    const DWORD count = max == 0 || max > MAX_SAMPLES ? MAX_SAMPLES : max;
    // The unit writes into this block, so it is allocated for the full count before the call,
    // however few samples arrive.
    std::vector<SDAQ_Sample> records(count);
    SDAQ_IN request = {};
    request.m_byCommand = cmdRead;
    request.m_dwMaxSamples = count;
    SDAQ_OUT answer;
    const HRESULT result =
        command(request, answer, static_cast<DWORD>(count * sizeof(SDAQ_Sample)), records.data());
    if (result < 0) {
        StrStrMap params;
        params["maxSample"] = std::to_string(count);
        throwException(result, "", &params, __FILE__, __LINE__, STEP_READ);
    }
    // Both would read past the buffers that were handed out.
    if (answer.m_dwNumSamples > count) {
        VELM_THROW(IOException, MSG_READ_FAILED)
            .addData(ITEM_COUNT, answer.m_dwNumSamples)
            .addData(ITEM_MAX_SAMPLE, count);
    }
    // Filled aside and swapped in at the end, so an exception in the loop leaves the caller's
    // vector alone.
    DAQSampleVector delivered;
    delivered.reserve(answer.m_dwNumSamples);
    for (DWORD i = 0; i < answer.m_dwNumSamples; ++i) {
        const SDAQ_Sample &each = records[i];
        if (each.m_byLength > SAMPLE_DATA_SIZE) {
            VELM_THROW(IOException, MSG_READ_FAILED)
                .addData(ITEM_DATA_LENGTH, each.m_byLength)
                .addData(ITEM_SAMPLE, i);
        }
        // Copies the valid bytes of the record, not its whole data field.
        delivered.emplace_back(each.m_wIndex, each.m_byCore,
                               std::vector<BYTE>(each.m_abyData, each.m_abyData + each.m_byLength), each.m_qwTime);
    }
    samples.swap(delivered);
}

// Finds the item that produced the sample and decodes the bytes by the item's kind and type. Works
// on m_items alone, without a call to the unit, so samples taken before a configReset no longer
// find their item.
CValueType CDAQController::getDataValue(const CDAQSample &sample) const
{
    // Index and core are compared together, so an equal index on another core does not match.
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&sample](const SItem &item) {
        return item.m_wIndex == sample.getIndex() && item.m_byCore == sample.getCoreID();
    });
    if (found == m_items.end()) {
        VELM_THROW(IOException, MSG_GET_DATA_VALUE_FAILED)
            .addData(ITEM_NO_ITEM, sample.getIndex())
            .addData(ITEM_CORE, sample.getCoreID());
    }
    const SItem &item = *found;
    const std::vector<BYTE> &data = sample.getData();
    // The bytes are copied over an SValue below; more than it holds would write past its end.
    if (data.size() > sizeof(SValue)) {
        VELM_THROW(IOException, MSG_GET_DATA_VALUE_FAILED)
            .addData(ITEM_TOO_MANY_BYTES, static_cast<uint64_t>(data.size()));
    }
    SValue value;
    // Samples may be shorter than the value, and the bytes they do not cover must be zero.
    value.m_qwValue = 0;
    BYTE *bytes = reinterpret_cast<BYTE *>(&value);
    switch (kindOf(item.m_byFlags)) {
    case kindMemory:
        // The unit reported the opposite byte order for this item: bytes 12 34 (hex) are stored as
        // 34 12, which a little-endian host reads as 0x1234.
        if (item.m_byReverseBytes == 1) {
            std::reverse_copy(data.begin(), data.end(), bytes);
        } else {
            std::copy(data.begin(), data.end(), bytes);
        }
        if (item.m_type.m_byType == SType::tFloat) {
            // A 32-bit float is widened, since a float value is handed out as a double. A 64-bit
            // one is already in place, and other sizes are refused.
            if (item.m_type.m_byBitSize == FLOAT_BITS) {
                value.m_dValue = static_cast<double>(floatAt(bytes));
            } else if (item.m_type.m_byBitSize != DOUBLE_BITS) {
                VELM_THROW(IOException, MSG_GET_DATA_VALUE_FAILED)
                    .addData(ITEM_FLOAT_BITS, item.m_type.m_byBitSize);
            }
        }
        break;
    case kindDigital:
        std::copy(data.begin(), data.end(), bytes);
        // The sample holds the masked inputs: input 5 has mask 0x20, so a high level arrives as
        // 0x20 and becomes 1.
        if (item.m_type.m_byBitSize == 1) {
            value.m_qwValue = value.m_qwValue != 0 ? 1 : 0;
        }
        break;
    default:
        // Both analog kinds end here. The sample carries a float, so fewer than 4 bytes can not be
        // decoded.
        if (data.size() < sizeof(float)) {
            VELM_THROW(IOException, MSG_GET_DATA_VALUE_FAILED)
                .addData(ITEM_ANALOG_BYTES, static_cast<uint64_t>(data.size()));
        }
        value.m_dValue = static_cast<double>(floatAt(data.data()));
        break;
    }
    return CValueType(item.m_type, value);
}

}  // namespace velm
