// The retired controller of the older profiler interface DuvalinkProfiler.
// Its constructor always refuses and points scripts to CProfilerController2
// and CProfilerData, so no object of it exists; its operations are kept by
// name for scripts and each refuses the same way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyzers/careaproperties.h"
#include "analyzers/cprofilercapabilities.h"
#include "analyzers/cprofilerhistory.h"
#include "analyzers/cprofilerstatistic.h"
#include "analyzers/cprofilerstatus.h"
#include "core/wrapperbase.h"
#include "duvalink.h"

namespace velm {

// A derived class cannot be created either, because its base constructor throws before its own
// body runs.
class CProfilerController : public WrapperBase {
public:
    // These two aliases give the result types a name inside the class, which the definitions use
    // as their return types.
    typedef ProfilerStatisticVector StatisticsVector;
    typedef ProfilerHistoryVector HistoryVector;

    // Public, so other code can compare or reuse the text; the definition is in the source file.
    static const char *const MSG_NOT_SUPPORTED;

    // Records its creation line, then throws IllegalStateException.
    explicit CProfilerController(ConnectionMgrSPtr connectionMgr);
    // Does not run in practice: an object whose constructor threw is not destroyed through its own
    // destructor.
    ~CProfilerController() override;

    DuvalinkProfiler *getDuvalinkProfiler();
    CProfilerCapabilities getCapabilities();

    // The four forms differ only in how the starting point is given: not at all, as an address, as
    // text or as a structure.
    void startConfiguration(DuvalinkProfiler::EConfigFlags flags);
    void startConfiguration(DuvalinkProfiler::EConfigFlags flags, BYTE memArea, ADDRESS_64 address);
    void startConfiguration(DuvalinkProfiler::EConfigFlags flags, const std::string &startingPoint);
    void startConfiguration(DuvalinkProfiler::EConfigFlags flags, const SProfilerStartingPoint &startingPoint);
    void addFunction(const std::string &functionName);
    void addFunction(const std::string &functionName, bool isFuncLines);
    void addVariable(const std::string &variableName);
    void addVariable(const std::string &variableName, bool isSingleData);
    void addVariable(const std::string &variableName, bool isSingleData, bool isSingleDataByAddress);
    void addRegion(const std::string &regionName);
    void addRoutine(const std::string &routineName);

    int getNumAreas();
    // A literal 0 selects the handle form below, because an integer conversion ranks above
    // building a string.
    CAreaProperties getAreaProperties(const std::string &areaName);
    CAreaProperties getAreaProperties(DWORD handle);
    CAreaProperties getAreaProperties(DWORD handle, ADDRESS_64 address);

    void start();
    void stop();
    CProfilerStatus getStatus();
    CProfilerStatus getStatus(DuvalinkProfiler::EGetStatusFlags flags);

    // The vectors are returned by value, so these signatures need the complete element types from
    // the headers above.
    StatisticsVector getStatisticsAll();
    StatisticsVector getStatisticsForHandle(DWORD handle);
    StatisticsVector getStatisticsForTask(DWORD taskHandle);
    StatisticsVector getStatisticsForTask(const std::string &taskName);
    StatisticsVector getStatisticsForValue(DWORD handle, DWORD value);
    HistoryVector getHistoryAll();
    HistoryVector getHistoryForHandle(DWORD handle);
    HistoryVector getHistoryForTask(DWORD taskHandle);
    HistoryVector getHistoryForTask(const std::string &taskName);
    HistoryVector getHistoryForValue(DWORD handle, DWORD value);

    // The shorter forms are separate overloads, not default arguments, so each has its own symbol
    // to bind to.
    bool waitUntilLoaded(int timeout, DWORD pollingInterval);
    bool waitUntilLoaded(int timeout);
    bool waitUntilLoaded();
};

// There is no object to hold: make_shared for this type passes the constructor's exception on.
typedef std::shared_ptr<CProfilerController> CProfilerControllerSPtr;

}  // namespace velm
