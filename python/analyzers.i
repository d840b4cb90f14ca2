// Documents, analyzer documents, their status values and the terminal.



%{
#include "analyzers/canalyzersessionstatus.h"
#include "analyzers/canalyzerstatus.h"
#include "analyzers/cdocumentstatus.h"
%}
%include "analyzers/canalyzerstatus.h"
%include "analyzers/canalyzersessionstatus.h"
%include "analyzers/cdocumentstatus.h"

// The legacy profiler controller and its value classes.

%{
#include "analyzers/careaproperties.h"
#include "analyzers/cprofilercapabilities.h"
#include "analyzers/cprofilercontroller.h"
#include "analyzers/cprofilerhistory.h"
#include "analyzers/cprofilerstatistic.h"
#include "analyzers/cprofilerstatus.h"
#include "duvalink.h"
%}

// The older profiler interface, for its constants; scripts never get one.
%nodefaultctor DuvalinkProfiler;
%nodefaultdtor DuvalinkProfiler;
%nodefaultctor DuvalinkProfiler2;
%nodefaultdtor DuvalinkProfiler2;
class DuvalinkProfiler {
public:
    enum ECapabilityFlags {
        pcAvailable = 0x1, pcStartingPoint = 0x2, pcExecution = 0x4, pcData = 0x10, pcSingleData = 0x20,
        pcSingleDataAddress = 0x40, pcSingleDataSize = 0x80
    };
    enum EConfigFlags {
        cfExecution = 0x1, cfData = 0x2, cfAreasMask = 0x3, cfStartImmediately = 0x0, cfStartAtAddress = 0x10,
        cfStartAtSymbol = 0x20, cfStartAtStartingPoint = 0x30, cfStartMask = 0x30
    };
    enum EGetStatusFlags { gsDefault = 0x0, gsUpload = 0x1, gsAnalyze = 0x2 };
};
class DuvalinkProfiler2 : public DuvalinkProfiler {
};

// The older profiler's records, as scripts build and read them; a new one
// holds zeros.
struct SProfilerHistory {
    DWORD m_dwHandle;
    DWORD m_dwValue;
    uint64_t m_qwTime;
};
struct SProfilerStartingPoint {
    BYTE m_byMemArea;
    ADDRESS_64 m_aAddress;
};
VELM_VALUE_RECORD(SProfilerHistory)

%shared_ptr(velm::CProfilerController)
%warnfilter(401) velm::CProfilerController;
%ignore velm::CProfilerController::MSG_NOT_SUPPORTED;

%include "analyzers/cprofilerstatus.h"
%include "analyzers/cprofilerstatistic.h"
%include "analyzers/cprofilerhistory.h"
%include "analyzers/cprofilercapabilities.h"
%include "analyzers/careaproperties.h"
VELM_VALUE_RECORD(velm::CProfilerStatistic)
VELM_VALUE_RECORD(velm::CProfilerHistory)
%template(ProfilerStatisticVector) std::vector<velm::CProfilerStatistic>;
%template(ProfilerHistoryVector) std::vector<velm::CProfilerHistory>;
%include "analyzers/cprofilercontroller.h"
