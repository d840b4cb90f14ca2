// Documents, analyzer documents, their status values and the terminal.
%{
#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/canalyzersessionstatus.h"
#include "analyzers/canalyzerstatus.h"
#include "analyzers/cdocumentcontroller.h"
#include "analyzers/cdocumentstatus.h"
#include "analyzers/cterminaldoccontroller.h"
%}

%shared_ptr(velm::CDocumentController)
%shared_ptr(velm::CAnalyzerDocController)
%shared_ptr(velm::CTerminalDocController)
// The controllers' base stays inside the library, and so does the
// terminal's document controller.
%warnfilter(401) velm::CDocumentController;
%warnfilter(309) velm::CTerminalDocController;

// The document call's parameters are numbers in scripts: they combine the
// DuvalinkIDE_ constants with |.
%apply unsigned int { DuvalinkIDE::EDocumentResetParameter, DuvalinkIDE::EDocumentExportParameter };

%ignore velm::CDocumentController::MSG_S_FALSE;
%ignore velm::CDocumentController::MSG_S_STATUS_1;
%ignore velm::CDocumentController::MSG_INVALID_OPEN_MODE;
%ignore velm::CAnalyzerDocController::MSG_INVALID_DOCUMENT_TYPE;
%ignore velm::CAnalyzerDocController::MSG_INVALID_ANALYZER_OPEN_MODE;
%ignore velm::CAnalyzerDocController::MSG_NO_FILE_NAME;
%ignore velm::CAnalyzerDocController::MSG_NO_TRIGGER;
%ignore velm::CAnalyzerDocController::MSG_TRIGGER_EXISTS;
%ignore velm::CAnalyzerDocController::MSG_UNKNOWN_ANALYSIS_TYPE;
%ignore velm::CAnalyzerDocController::MSG_WAIT_TIMEOUT;
%immutable velm::CAnalyzerDocController::exportCCAsHTML;
%immutable velm::CAnalyzerDocController::exportCCAsText;
%immutable velm::CAnalyzerDocController::exportCCAsXML;
%immutable velm::CAnalyzerDocController::exportCCAsCSV;
%immutable velm::CAnalyzerDocController::exportCCAsGCOV;
%immutable velm::CAnalyzerDocController::exportCCAsXML2;
%immutable velm::CAnalyzerDocController::exportCCAsReviewHTML;
%immutable velm::CAnalyzerDocController::exportCCAsReviewText;
%immutable velm::CAnalyzerDocController::exportTrcAsText;
%immutable velm::CAnalyzerDocController::exportTrcAsCSV;
%immutable velm::CAnalyzerDocController::exportTrcAsBinary;
%immutable velm::CAnalyzerDocController::exportTrcAsXML;
%immutable velm::CAnalyzerDocController::exportProfilerAsText;
%immutable velm::CAnalyzerDocController::exportProfilerAsXML;
%immutable velm::CAnalyzerDocController::exportProfilerAsCSV;
%immutable velm::CAnalyzerDocController::exportProfilerAsText1;
%immutable velm::CAnalyzerDocController::exportProfilerAsBTF;
%immutable velm::CAnalyzerDocController::exportProfilerAsBinary;

// The document's IDE controller lives inside the document controller: its
// shared owner shares the document controller's.
%typemap(out) velm::CIDEController &getIDEController {
    $result = velm_sharedResult<velm::CIDEController>($1, 0, velm_selfOwner(smartarg1, tempshared1),
                                                      $descriptor(std::shared_ptr<velm::CIDEController> *));
}

%include "analyzers/canalyzerstatus.h"
%include "analyzers/canalyzersessionstatus.h"
%include "analyzers/cdocumentstatus.h"
%include "analyzers/cdocumentcontroller.h"
%include "analyzers/canalyzerdoccontroller.h"
%include "analyzers/cterminaldoccontroller.h"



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

// The older profiler interface, for its constants.
VELM_LIBRARY_INTERFACE(DuvalinkProfiler)
VELM_LIBRARY_INTERFACE(DuvalinkProfiler2)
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
VELM_CONTAINER(ProfilerStatisticVector, std::vector<velm::CProfilerStatistic>)
VELM_CONTAINER(ProfilerHistoryVector, std::vector<velm::CProfilerHistory>)
%include "analyzers/cprofilercontroller.h"

// ---- coverage controller, export configuration and formats ----

%{
#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoverageexportconfig.h"
#include "analyzers/ccoverageformatbase.h"
%}

%shared_ptr(velm::CCoverageFormatBase)
%shared_ptr(velm::CCoverageHTMLExportFormat)
%shared_ptr(velm::CCoverageTextExportFormat)
%shared_ptr(velm::CCoverageXMLExportFormat)
%shared_ptr(velm::CCoverageCSVExportFormat)
%shared_ptr(velm::CCoverageController2)
%ignore velm::CCoverageFormatBase::MSG_INVALID_FORMAT;
%ignore velm::CCoverageController2::MSG_CCV_DEPRECATED;
%ignore velm::CCoverageController2::MSG_INVALID_AREA_TYPE;
%ignore velm::CCoverageController2::MSG_INVALID_SCOPE;
%ignore velm::CCoverageController2::MSG_INVALID_SCOPE_STR;
%ignore velm::CCoverageController2::MSG_STILL_ACTIVE;
%ignore velm::CCoverageController2::MSG_MERGE_FAILED;
%ignore velm::CCoverageController2::MSG_END_MERGE_FAILED;
%ignore velm::CCoverageController2::SCOPE_ALL_DOWNLOADED_CODE;
%ignore velm::CCoverageController2::SCOPE_ENTIRE_MEMORY;
%ignore velm::CCoverageController2::SCOPE_CUSTOM;

%include "analyzers/ccoverageformatbase.h"
VELM_RETURNS_SELF_BEGIN(velm::CCoverageExportConfig)
%include "analyzers/ccoverageexportconfig.h"
VELM_RETURNS_SELF_END(velm::CCoverageExportConfig)
%include "analyzers/ccoveragecontroller2.h"


// ---- coverage statistics and the coverage reader ----
// What a coverage export holds, read back whole or statistic by statistic.
// The reader's source nodes and its memory iterator reach scripts through
// their bases.
%{
#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoveragemetainfo.h"
#include "analyzers/ccoveragesource.h"
#include "analyzers/ccoveragestatistic2asm.h"
#include "analyzers/ccoveragestatiterator.h"
%}

%shared_ptr(velm::CCoverageMetaInfo)
%shared_ptr(velm::CCoverageStatIterator)
%shared_ptr(velm::CCoverageData2)
// Handing out shared pointers to itself is the reader's own business.
%warnfilter(401) velm::CCoverageData2;
// The reader fills these records; scripts read them.
%ignore velm::CCoverageMetaInfo::setName;
%ignore velm::CCoverageMetaInfo::setId;
%ignore velm::CCoverageMetaInfo::setDate;
%ignore velm::CCoverageMetaInfo::setTime;
%ignore velm::CCoverageMetaInfo::setSoftware;
%ignore velm::CCoverageMetaInfo::setHardware;
%ignore velm::CCoverageMetaInfo::setDescription;
%ignore velm::CCoverageMetaInfo::setComment;
%ignore velm::CCoverageSource::setSourceLineText;
%ignore velm::CCoverageSource::setId;
%ignore velm::CCoverageSource::setSourceLineNumber;
%ignore velm::CCoverageSource::setAddress;
%ignore velm::CCoverageSource::addAsmOpCodeInfo;
%ignore velm::CCoverageSource::setCoverageMarker;
%ignore velm::CCoverageStatistic2Asm::setLineType;
%ignore velm::CCoverageStatistic2Asm::setCoverageMarker;
%ignore velm::CCoverageStatistic2Asm::setAddress;
%ignore velm::CCoverageStatistic2Asm::setLineText;
%ignore velm::CCoverageStatistic2Asm::setLineNumber;
%ignore velm::CCoverageStatistic2Asm::setModuleName;
%ignore velm::CCoverageData2::MSG_CANT_PARSE;
%ignore velm::CCoverageData2::setCurrentStatistic;
%ignore velm::CCoverageData2::setCoverageMetaInfo;
%ignore velm::checkStatType;

%include "analyzers/ccoveragemetainfo.h"
%include "analyzers/ccoveragesource.h"
%include "analyzers/ccoveragestatistic2asm.h"
%include "analyzers/ccoveragestatiterator.h"
%include "analyzers/ccoveragedata2.h"

// ---- profiler controller, export configuration and formats ----
%{
#include "analyzers/cprofilercontroller2.h"
#include "analyzers/cprofilerexportconfig.h"
#include "analyzers/cprofilerformatbase.h"
%}

%shared_ptr(velm::CProfilerFormatBase)
%shared_ptr(velm::CProfilerTextExportFormat)
%shared_ptr(velm::CProfilerText1ExportFormat)
%shared_ptr(velm::CProfilerCSVExportFormat)
%shared_ptr(velm::CProfilerXMLExportFormat)
%shared_ptr(velm::CProfilerBTFExportFormat)
%shared_ptr(velm::CProfilerController2)
VELM_SHARED_SELF_REFUSING_NONE(velm::CProfilerTextExportFormat)
VELM_SHARED_SELF_REFUSING_NONE(velm::CProfilerText1ExportFormat)
VELM_SHARED_SELF_REFUSING_NONE(velm::CProfilerBTFExportFormat)
VELM_SHARED_SELF_REFUSING_NONE(velm::CProfilerController2)

// A configuration hands back its format as the class it was made as, so
// that a script reads the format's own settings from it.
%typemap(out) velm::CProfilerFormatBaseSPtr {
    const velm::CProfilerFormatBaseSPtr &format = $1;
    if (!format) {
        $result = SWIG_Py_Void();
    } else {
        switch (format->getExportFormat()) {
        case velm::CProfilerFormatBase::EFmtText:
            $result = SWIG_NewPointerObj(new velm::CProfilerTextExportFormatSPtr(std::static_pointer_cast<velm::CProfilerTextExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CProfilerTextExportFormat> *), SWIG_POINTER_OWN);
            break;
        case velm::CProfilerFormatBase::EFmtText1:
            $result = SWIG_NewPointerObj(new velm::CProfilerText1ExportFormatSPtr(std::static_pointer_cast<velm::CProfilerText1ExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CProfilerText1ExportFormat> *), SWIG_POINTER_OWN);
            break;
        case velm::CProfilerFormatBase::EFmtCSV:
            $result = SWIG_NewPointerObj(new velm::CProfilerCSVExportFormatSPtr(std::static_pointer_cast<velm::CProfilerCSVExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CProfilerCSVExportFormat> *), SWIG_POINTER_OWN);
            break;
        case velm::CProfilerFormatBase::EFmtXML:
            $result = SWIG_NewPointerObj(new velm::CProfilerXMLExportFormatSPtr(std::static_pointer_cast<velm::CProfilerXMLExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CProfilerXMLExportFormat> *), SWIG_POINTER_OWN);
            break;
        case velm::CProfilerFormatBase::EFmtBTF:
            $result = SWIG_NewPointerObj(new velm::CProfilerBTFExportFormatSPtr(std::static_pointer_cast<velm::CProfilerBTFExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CProfilerBTFExportFormat> *), SWIG_POINTER_OWN);
            break;
        default:
            $result = SWIG_NewPointerObj(new velm::CProfilerFormatBaseSPtr(format),
                                         $descriptor(std::shared_ptr<velm::CProfilerFormatBase> *), SWIG_POINTER_OWN);
        }
    }
}

VELM_RETURNS_SELF_BEGIN(velm::CProfilerCSVExportFormat)
VELM_RETURNS_SELF_BEGIN(velm::CProfilerXMLExportFormat)
VELM_RETURNS_SELF_BEGIN(velm::CProfilerText1ExportFormat)
%include "analyzers/cprofilerformatbase.h"
VELM_RETURNS_SELF_END(velm::CProfilerText1ExportFormat)
VELM_RETURNS_SELF_END(velm::CProfilerXMLExportFormat)
VELM_RETURNS_SELF_END(velm::CProfilerCSVExportFormat)
VELM_RETURNS_SELF_BEGIN(velm::CProfilerExportConfig)
%include "analyzers/cprofilerexportconfig.h"
VELM_RETURNS_SELF_END(velm::CProfilerExportConfig)
%include "analyzers/cprofilercontroller2.h"

// ---- profiler data, areas, time events and their iterators ----
// The data object is shared; its areas, time events and iterators are plain
// copies owned by the script. The iterators hold the data object, so a
// script may drop it while it iterates.
%{
#include "analyzers/cprofilerarea2.h"
#include "analyzers/cprofilerdata2.h"
#include "analyzers/cprofilertimeevent.h"
%}

%include <typemaps.i>

%shared_ptr(velm::CProfilerData2)
%warnfilter(401) velm::CProfilerData2;
%ignore velm::CProfilerArea2::MSG_INVALID_HANDLE;
%ignore velm::CProfilerArea2::setHandle;
%ignore velm::CProfilerArea2::setAreaName;
%ignore velm::CProfilerArea2::setFileName;
%ignore velm::CProfilerArea2::setValue;
%ignore velm::CProfilerArea2::setLineNumber;
%ignore velm::CProfilerArea2::setParentHandle;
%ignore velm::CProfilerArea2::setStateHandle;
%ignore velm::CProfilerArea2::setParentAreaName;
%ignore velm::CProfilerArea2::setValueUnit;
%ignore velm::CProfilerArea2::setValueType;
%ignore velm::CProfilerTimeEvent::MAX_UNIT_LENGTH;
%ignore velm::CProfilerTimeEvent::setHandle;
%ignore velm::CProfilerTimeEvent::setEventType(velm::CProfilerTimeEvent::EEventType);
%ignore velm::CProfilerTimeEvent::setValue;
%ignore velm::CProfilerTimeEvent::setFloatValue;
%ignore velm::CProfilerTimeEvent::setUnit;
%ignore velm::CProfilerTimeEvent::setTime;
%ignore velm::CProfilerTimeEvent::setEventSource;
// The cleared handle comes back beside the event type.
%apply unsigned int &INOUT { velm::areaHandle_t &handle };
VELM_REFUSES_NONE(velm::areaHandle_t &handle)
%ignore velm::CProfilerData2::NEUTRAL_CONTEXT;
%ignore velm::CProfilerData2::getAreasMap;
%ignore velm::CProfilerData2::getStatisticsMap;
%ignore velm::CProfilerData2::createEmpty;
%ignore velm::CProfilerData2::openBinaryTimeline;
%ignore velm::CProfilerData2::addParserWarning;
%ignore velm::CProfilerData2::addArea;
%ignore velm::CProfilerData2::addStatistics;
%ignore velm::CProfilerData2::pushTimeEvent;
%ignore velm::CProfilerData2::CProfilerData2;

VELM_VALUE_RECORD(velm::CProfilerTimeEvent)
%typemap(out) std::shared_ptr<velm::CProfilerAreaIterator> {
    const std::shared_ptr<velm::CProfilerAreaIterator> &iterator = $1;
    $result = iterator ? SWIG_NewPointerObj(new velm::CProfilerAreaIterator(*iterator), $descriptor(velm::CProfilerAreaIterator *), SWIG_POINTER_OWN)
                       : SWIG_Py_Void();
}
%typemap(out) std::shared_ptr<velm::CProfilerTimelineIterator> {
    const std::shared_ptr<velm::CProfilerTimelineIterator> &iterator = $1;
    $result = iterator ? SWIG_NewPointerObj(new velm::CProfilerTimelineIterator(*iterator), $descriptor(velm::CProfilerTimelineIterator *), SWIG_POINTER_OWN)
                       : SWIG_Py_Void();
}

%include "analyzers/cprofilerarea2.h"
%include "analyzers/cprofilertimeevent.h"
%include "analyzers/cprofilerdata2.h"
VELM_VALUE_RECORD(velm::CProfilerStatistics2)
VELM_CONTAINER(ProfilerStatistics2Vector, std::vector<velm::CProfilerStatistics2>)

// ---- shared-pointer factory ----
// The plain objects handed to scripts share ownership with the pointer they
// came from (each class hands out shared pointers to itself, which the
// result conversion of shared classes finds), so a script that drops that
// pointer first still reads a live object.
%{
#include "analyzers/ccoveragedata2.h"
#include "analyzers/cprofilerdata2.h"
#include "analyzers/sptrfactory.h"
%}
%include "analyzers/sptrfactory.h"

// ---- trace controller, export configuration, formats and wizard ----
%{
#include "analyzers/ctraceconfigwizard.h"
#include "analyzers/ctracecontroller.h"
#include "analyzers/ctraceexportconfig.h"
#include "analyzers/ctraceformatbase.h"
%}

%shared_ptr(velm::CTraceFormatBase)
%shared_ptr(velm::CTraceTextExportFormat)
%shared_ptr(velm::CTraceCSVExportFormat)
%shared_ptr(velm::CTraceXMLExportFormat)
%shared_ptr(velm::CTraceBinExportFormat)
%shared_ptr(velm::CTraceConfigWizard)
%shared_ptr(velm::CTraceController)
VELM_SHARED_SELF_REFUSING_NONE(velm::CTraceConfigWizard)
VELM_SHARED_SELF_REFUSING_NONE(velm::CTraceController)

// A configuration hands back its format as the class it was made as, so
// that a script reads the format's own settings from it.
%typemap(out) velm::CTraceFormatBaseSPtr {
    const velm::CTraceFormatBaseSPtr &format = $1;
    if (!format) {
        $result = SWIG_Py_Void();
    } else {
        switch (format->getExportFormat()) {
        case velm::CTraceFormatBase::EFmtText:
            $result = SWIG_NewPointerObj(new std::shared_ptr<velm::CTraceTextExportFormat>(std::static_pointer_cast<velm::CTraceTextExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CTraceTextExportFormat> *), SWIG_POINTER_OWN);
            break;
        case velm::CTraceFormatBase::EFmtCSV:
            $result = SWIG_NewPointerObj(new std::shared_ptr<velm::CTraceCSVExportFormat>(std::static_pointer_cast<velm::CTraceCSVExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CTraceCSVExportFormat> *), SWIG_POINTER_OWN);
            break;
        case velm::CTraceFormatBase::EFmtXML:
            $result = SWIG_NewPointerObj(new std::shared_ptr<velm::CTraceXMLExportFormat>(std::static_pointer_cast<velm::CTraceXMLExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CTraceXMLExportFormat> *), SWIG_POINTER_OWN);
            break;
        case velm::CTraceFormatBase::EFmtBinary:
            $result = SWIG_NewPointerObj(new velm::CTraceBinExportFormatSPtr(std::static_pointer_cast<velm::CTraceBinExportFormat>(format)),
                                         $descriptor(std::shared_ptr<velm::CTraceBinExportFormat> *), SWIG_POINTER_OWN);
            break;
        default:
            $result = SWIG_NewPointerObj(new velm::CTraceFormatBaseSPtr(format),
                                         $descriptor(std::shared_ptr<velm::CTraceFormatBase> *), SWIG_POINTER_OWN);
        }
    }
}

VELM_RETURNS_SELF_BEGIN(velm::CTraceTextExportFormat)
VELM_RETURNS_SELF_BEGIN(velm::CTraceCSVExportFormat)
VELM_RETURNS_SELF_BEGIN(velm::CTraceXMLExportFormat)
VELM_RETURNS_SELF_BEGIN(velm::CTraceBinExportFormat)
%include "analyzers/ctraceformatbase.h"
VELM_RETURNS_SELF_END(velm::CTraceBinExportFormat)
VELM_RETURNS_SELF_END(velm::CTraceXMLExportFormat)
VELM_RETURNS_SELF_END(velm::CTraceCSVExportFormat)
VELM_RETURNS_SELF_END(velm::CTraceTextExportFormat)
VELM_RETURNS_SELF_BEGIN(velm::CTraceExportConfig)
%include "analyzers/ctraceexportconfig.h"
VELM_RETURNS_SELF_END(velm::CTraceExportConfig)
%include "analyzers/ctraceconfigwizard.h"
%include "analyzers/ctracecontroller.h"

// ---- trace data, samples and their iterator ----
// The data object is shared and its iterator holds it, so a script may drop
// the data object while it iterates. A sample from next is the script's own
// copy; one from nextAsSPtr is the reader's working sample, which the next
// read refills.
%{
#include "analyzers/ctracedata.h"
#include "analyzers/ctracetimeevent.h"
%}

%shared_ptr(velm::CTraceTimeEvent)
%shared_ptr(velm::CTraceData)
VELM_SHARED_SELF_REFUSING_NONE(velm::CTraceTimeEvent)
VELM_SHARED_SELF_REFUSING_NONE(velm::CTraceData)
%warnfilter(401) velm::CTraceData;
// Only the readers fill samples and the queue.
%ignore velm::CTraceTimeEvent::setAuxData;
%ignore velm::CTraceTimeEvent::reset;
%ignore velm::CTraceData::pushTimeEvent;

%include "analyzers/ctracetimeevent.h"
%include "analyzers/ctracedata.h"
