// A hardware trace trigger as the IDE's wizard describes it: what starts the
// recording, what is recorded and how the recording stands around the
// trigger, written as the trigger's wizard options.
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

namespace velm {

class CIDEController;
class CTraceConfigWizard;
typedef std::shared_ptr<CTraceConfigWizard> CTraceConfigWizardSPtr;

class CTraceConfigWizard {
public:
    enum EAccessType : int { ERead = 0, EWrite = 1, EReadWrite = 2 };
    enum EDataWidthType : int { EWidthAny = 0, EWidth1 = 1, EWidth2 = 2, EWidth4 = 3 };
    enum EEdgeType : int { ERisingEdge = 0, EFallingEdge = 1, EAUXState = 2 };
    enum ERecordingContent : int {
        ERecordEverything = 0,
        ERecordProgramFlow = 1,
        ERecordDataAccess = 2,
        ERecordInstrumentationMsgs = 3
    };
    enum ESamplesOffset : int { ESamplesBefore = 0, ESamplesAfter = 1, ESamplesBeforeAndAfter = 2 };
    enum ERecordingDuration : int { EAllTheTime = 0, EBetweenTwoEvents = 1 };

    static CTraceConfigWizardSPtr createImmediateTrigger();
    static CTraceConfigWizardSPtr createCodeExecTrigger(const std::string &address);
    static CTraceConfigWizardSPtr createDataAccessTrigger(const std::string &start, bool isEntireObject,
                                                          const std::string &end, EAccessType access);
    static CTraceConfigWizardSPtr createDataAccessTrigger(const std::string &start, bool isEntireObject,
                                                          const std::string &end, EAccessType access,
                                                          EDataWidthType width, DWORD value, DWORD mask);
    static CTraceConfigWizardSPtr createAUXEdgeTrigger(EEdgeType edge, int signalNumber);
    static CTraceConfigWizardSPtr createAUXStateTrigger(DWORD first, DWORD second);

    // Only ERecordEverything clears; the other contents add to what earlier
    // calls set.
    void setRecordingContent(ERecordingContent content, const std::string &from = "", const std::string &to = "",
                             EAccessType access = EReadWrite);
    // The name is spelled so.
    void setRecordingAttibutes(ESamplesOffset offset, ERecordingDuration duration);

    // Writes the wizard options of trigger triggerIdx of the document named
    // fileName (the name goes into the path bare).
    void configureOptions(CIDEController &ideController, const std::string &fileName, int triggerIdx) const;

    static std::string access2Str(EAccessType access);
    static std::string width2Str(EDataWidthType width);
    static std::string edgeType2Str(EEdgeType edge);

private:
    CTraceConfigWizard();

    int m_eventTrigger;
    int m_eventKind;
    std::string m_dataStart;
    bool m_isEntireObject;
    std::string m_dataEnd;
    EAccessType m_dataAccess;
    bool m_isUseData;
    EDataWidthType m_dataWidth;
    DWORD m_dataValue;
    DWORD m_dataValueMask;
    std::string m_codeAddress;
    DWORD m_auxMask;
    DWORD m_auxValue;
    EEdgeType m_auxEdge;
    int m_auxSignalNumber;
    bool m_isRecordProgramFlow;
    bool m_isRecordData;
    bool m_isRecordInstrumentationMsgs;
    std::string m_programFlowFrom;
    std::string m_programFlowTo;
    std::string m_dataFrom;
    std::string m_dataTo;
    EAccessType m_dataRecordingAccess;
    ESamplesOffset m_samplesOffset;
    ERecordingDuration m_recordingDuration;
};

} // namespace velm
