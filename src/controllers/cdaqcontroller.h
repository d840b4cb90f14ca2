// The debug hardware's data-acquisition unit: a script configures items to
// be sampled (memory locations, symbols, digital and analog inputs), each
// with a sampling period, enables sampling globally and per core, reads the
// samples, the unit's status and its capabilities, and turns a sample's
// bytes into a typed value. Every command is one service call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controllers/cvaluetype.h"
#include "core/clogger.h"
#include "core/wrapperbase.h"
#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

// The unit's capabilities.
class CDAQInfo {
public:
    CDAQInfo() = default;
    CDAQInfo(WORD maxItems, WORD numItems, DWORD bufSize, DWORD tick_ns, BYTE coreID, BYTE maxItemSize)
        : m_wMaxItems(maxItems), m_wNumItems(numItems), m_dwBufSize(bufSize), m_dwTick_ns(tick_ns),
          m_byCoreID(coreID), m_byMaxItemSize(maxItemSize)
    {
    }

    WORD getMaxItems() const { return m_wMaxItems; }
    WORD getNumItems() const { return m_wNumItems; }
    DWORD getBufSize() const { return m_dwBufSize; }
    DWORD getTick_ns() const { return m_dwTick_ns; }
    BYTE getCoreID() const { return m_byCoreID; }
    // The largest item, in bytes.
    BYTE getMaxItemSize() const { return m_byMaxItemSize; }

private:
    WORD m_wMaxItems = 0;
    WORD m_wNumItems = 0;
    DWORD m_dwBufSize = 0;
    DWORD m_dwTick_ns = 0;
    BYTE m_byCoreID = 0;
    BYTE m_byMaxItemSize = 0;
};

// One sample: the item that produced it, its bytes and its time in ticks.
class CDAQSample {
public:
    CDAQSample() = default;
    CDAQSample(WORD index, BYTE coreID, const std::vector<BYTE> &data, QWORD time)
        : m_wIndex(index), m_byCoreID(coreID), m_data(data), m_qwTime(time)
    {
    }

    WORD getIndex() const { return m_wIndex; }
    BYTE getCoreID() const { return m_byCoreID; }
    const std::vector<BYTE> &getData() const { return m_data; }
    QWORD getTime() const { return m_qwTime; }

private:
    WORD m_wIndex = 0;
    BYTE m_byCoreID = 0;
    std::vector<BYTE> m_data;
    QWORD m_qwTime = 0;
};

typedef std::vector<CDAQSample> DAQSampleVector;

class CDAQStatus {
public:
    CDAQStatus(QWORD time, DWORD lastLoopTime, DWORD numSamplesAvailable, DWORD numLoops, bool isOverflow,
               bool isGlobalEnable, bool isCoreEnable)
        : m_qwTime(time), m_dwLastLoopTime(lastLoopTime), m_dwNumSamplesAvailable(numSamplesAvailable),
          m_dwNumLoops(numLoops), m_isOverflow(isOverflow), m_isGlobalEnable(isGlobalEnable),
          m_isCoreEnable(isCoreEnable)
    {
    }

    QWORD getTime() const { return m_qwTime; }
    DWORD getLastLoopTime() const { return m_dwLastLoopTime; }
    DWORD getNumSamplesAvailable() const { return m_dwNumSamplesAvailable; }
    DWORD getNumLoops() const { return m_dwNumLoops; }
    bool getOverflow() const { return m_isOverflow; }
    bool getGlobalEnable() const { return m_isGlobalEnable; }
    bool getCoreEnable() const { return m_isCoreEnable; }

private:
    QWORD m_qwTime;
    DWORD m_dwLastLoopTime;
    DWORD m_dwNumSamplesAvailable;
    DWORD m_dwNumLoops;
    bool m_isOverflow;
    bool m_isGlobalEnable;
    bool m_isCoreEnable;
};

class CDAQController : public WrapperBase {
public:
    // The sampling period, the low nibble of an item's flags; other values
    // add nothing.
    enum EDAQSamplingFlags : int {
        daqSampleMax = 0,
        daqSample1ms = 1,
        daqSample10ms = 2,
        daqSample100ms = 3,
        daqSample1s = 4
    };

    static const char *const MSG_ADD_FAILED;
    static const char *const MSG_GET_DATA_VALUE_FAILED;
    static const char *const MSG_READ_FAILED;
    // The most samples one read asks for.
    static constexpr DWORD MAX_SAMPLES = 65536;

    explicit CDAQController(ConnectionMgrSPtr connectionMgr);
    ~CDAQController() override;

    // Empties the item list and reads the capabilities into the cache;
    // until it has run, every item is too large.
    void configReset();
    // A memory item at the symbol's address, of its size and type.
    WORD configAdd(const std::string &symbol, EDAQSamplingFlags period = daqSampleMax);
    // A memory item of unsigned type.
    WORD configAdd(BYTE size, BYTE memArea, ADDRESS_64 address, EDAQSamplingFlags period = daqSampleMax);
    // One digital input, as a 1-bit value.
    WORD configAddDIN(BYTE input, EDAQSamplingFlags period = daqSampleMax);
    // The digital inputs of a mask (bit i: input i), as a 32-bit value.
    WORD configAddDINMask(DWORD mask, EDAQSamplingFlags period = daqSampleMax);
    WORD configAddAIN(BYTE channel, bool mode, EDAQSamplingFlags period = daqSampleMax);

    void enableGlobal(bool isEnabled);
    void enableCore(bool isEnabled);
    // Fresh capabilities; the cache stays.
    CDAQInfo info();
    CDAQStatus status();
    // Up to max samples (0 or above MAX_SAMPLES: MAX_SAMPLES), oldest first;
    // samples holds exactly those delivered. On failure samples is unchanged.
    void read(DAQSampleVector &samples, DWORD max = 0);
    // The sample as a value of its item's type.
    CValueType getDataValue(const CDAQSample &sample) const;

private:
    struct SItem {
        DWORD m_dwAddress = 0;
        DWORD m_dwSize = 0;
        BYTE m_byMemArea = 0;
        BYTE m_byCore = 0;
        WORD m_wIndex = 0;
        solvane::SType2 m_type{};
        BYTE m_byReverseBytes = 0;
        BYTE m_byFlags = 0;
    };

    // The line of the caller's call, which holds call.
    void record(const CLogger::Call &call, const char *method);
    HRESULT command(DebugService_DAQ::SDAQ_IN &request, DebugService_DAQ::SDAQ_OUT &answer, DWORD sampleBytes = 0,
                    void *samples = nullptr);
    void simpleCommand(BYTE command);
    WORD add(SItem item, BYTE kind, EDAQSamplingFlags period);

    std::vector<SItem> m_items;
    CDAQInfo m_info;
};

}  // namespace velm
