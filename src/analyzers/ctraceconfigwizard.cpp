/*
 * Turns a description of a hardware trace trigger into wizard options of the IDE. A factory fixes
 * the event that starts the recording, the two setters then refine what is recorded and where it
 * stands around the trigger, and configureOptions finally writes the result through the IDE
 * controller. Until that last call nothing reaches the IDE, so one object can be written to
 * several triggers or documents. The static converters turn enum values into the option texts and
 * throw on values outside their enum.
 */
#include "analyzers/ctraceconfigwizard.h"

#include "controllers/cidecontroller.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_INVALID_RECORDING_TYPE[] = "Invalid recording type for trace wizard!";
const char MSG_INVALID_TRIGGER_EVENT[] = "Invalid trigger event type!";
const char MSG_INVALID_SAMPLES_OFFSET[] = "Invalid trace samples offset type!";
const char MSG_INVALID_DURATION[] = "Invalid trace recording duration type!";
const char MSG_INVALID_ACCESS[] = "Invalid trace access type for data recording!";
const char MSG_INVALID_WIDTH[] = "Invalid trace data trigger width type!";
const char MSG_INVALID_EDGE[] = "Invalid edge type for trace trigger!";

// Pieces of the option path, joined in configureOptions. For a document "Run 1.trd" and trigger 2
// they give "/Document/Run 1.trd/Trigger.Items[2].HW.Wizard", to which the event and qualifier
// parts are appended. The closing bracket of the index sits at the start of WIZARD.
const char DOCUMENT_PREFIX[] = "/Document/";
const char TRIGGER_ITEMS[] = "/Trigger.Items[";
const char WIZARD[] = "].HW.Wizard";
const char SIMPLE_EVENT[] = ".Events[Simple]";
const char QUALIFIER[] = ".Qualifier.";

// Values of m_eventKind, which is a plain int in the class. They select the branch in
// configureOptions and count only while m_eventTrigger is not 0.
const int EVENT_VARIABLE_ACCESS = 0;
const int EVENT_CODE_EXECUTION = 1;
const int EVENT_AUX = 2;

// Gives the option a DWORD of 1 or 0 instead of a bool, so that overload resolution in setOption
// sees a number.
DWORD flag(bool value)
{
    return value ? 1u : 0u;
}

// The range a qualifier records: everything, one object (or function) named
// by from, or from..to.
const char *rangeOf(const std::string &from, const std::string &to, const char *single)
{
    // An empty start wins even if an end is given. With single = "Function", from "main" and no
    // end give "Function", from "a" to "b" gives "Range", and no start gives "All".
    if (from.empty()) {
        return "All";
    }
    return to.empty() ? single : "Range";
}

}  // namespace

// The defaults describe a complete trigger that needs no event: m_eventTrigger 0 makes
// configureOptions write the "Anything" scenario and skip the event fields. The factories change
// only the fields of their own event, so the others keep these values.
CTraceConfigWizard::CTraceConfigWizard()
    : m_eventTrigger(0),
      m_eventKind(EVENT_VARIABLE_ACCESS),
      m_isEntireObject(false),
      m_dataAccess(EWrite),
      m_isUseData(false),
      m_dataWidth(EWidthAny),
      m_dataValue(0),
      m_dataValueMask(0),
      m_auxMask(0),
      m_auxValue(0),
      m_auxEdge(ERisingEdge),
      m_auxSignalNumber(-1),
      m_isRecordProgramFlow(false),
      m_isRecordData(false),
      m_isRecordInstrumentationMsgs(false),
      m_dataRecordingAccess(EReadWrite),
      m_samplesOffset(ESamplesBefore),
      m_recordingDuration(EAllTheTime)
{
}

CTraceConfigWizardSPtr CTraceConfigWizard::createImmediateTrigger()
{
    // The constructor is private, so std::make_shared could not reach it; the factories use new
    // instead.
    return CTraceConfigWizardSPtr(new CTraceConfigWizard());
}

CTraceConfigWizardSPtr CTraceConfigWizard::createCodeExecTrigger(const std::string &address)
{
    CTraceConfigWizardSPtr wizard(new CTraceConfigWizard());
    // Without this, configureOptions would ignore the event kind and the address and write the
    // "Anything" scenario.
    wizard->m_eventTrigger = 1;
    wizard->m_eventKind = EVENT_CODE_EXECUTION;
    wizard->m_codeAddress = address;
    return wizard;
}

// Access trigger without a data comparison. Width, value and mask keep their defaults (any width,
// 0 and 0) and are still written, with UseData as 0.
CTraceConfigWizardSPtr CTraceConfigWizard::createDataAccessTrigger(const std::string &start, bool isEntireObject,
                                                                   const std::string &end, EAccessType access)
{
    CTraceConfigWizardSPtr wizard(new CTraceConfigWizard());
    wizard->m_eventTrigger = 1;
    wizard->m_eventKind = EVENT_VARIABLE_ACCESS;
    wizard->m_dataStart = start;
    wizard->m_isEntireObject = isEntireObject;
    wizard->m_dataEnd = end;
    wizard->m_dataAccess = access;
    wizard->m_isUseData = false;
    return wizard;
}

CTraceConfigWizardSPtr CTraceConfigWizard::createDataAccessTrigger(const std::string &start, bool isEntireObject,
                                                                   const std::string &end, EAccessType access,
                                                                   EDataWidthType width, DWORD value, DWORD mask)
{
    // Builds on the shorter overload and then switches the data comparison on, so that a change to
    // the address handling has to be made only once.
    CTraceConfigWizardSPtr wizard = createDataAccessTrigger(start, isEntireObject, end, access);
    wizard->m_isUseData = true;
    wizard->m_dataWidth = width;
    wizard->m_dataValue = value;
    wizard->m_dataValueMask = mask;
    return wizard;
}

// Trigger on a signal's edge. Mask and value stay 0, yet configureOptions writes them as well,
// because both AUX variants share one branch.
CTraceConfigWizardSPtr CTraceConfigWizard::createAUXEdgeTrigger(EEdgeType edge, int signalNumber)
{
    CTraceConfigWizardSPtr wizard(new CTraceConfigWizard());
    wizard->m_eventTrigger = 1;
    wizard->m_eventKind = EVENT_AUX;
    wizard->m_auxEdge = edge;
    wizard->m_auxSignalNumber = signalNumber;
    return wizard;
}

// Trigger on a state of the AUX signals. The first argument becomes the mask and the second the
// value, so swapping them compiles but changes the condition. The signal number keeps its default
// of -1.
CTraceConfigWizardSPtr CTraceConfigWizard::createAUXStateTrigger(DWORD first, DWORD second)
{
    CTraceConfigWizardSPtr wizard(new CTraceConfigWizard());
    wizard->m_eventTrigger = 1;
    wizard->m_eventKind = EVENT_AUX;
    wizard->m_auxEdge = EAUXState;
    wizard->m_auxMask = first;
    wizard->m_auxValue = second;
    return wizard;
}

// Each content has its own flag, so calls accumulate: program flow followed by data access records
// both. A repeated call for the same content replaces its earlier range. The range arguments
// matter only for program flow and data access, and access only for the latter.
void CTraceConfigWizard::setRecordingContent(ERecordingContent content, const std::string &from,
                                             const std::string &to, EAccessType access)
{
    switch (content) {
    case ERecordEverything:
        // Clearing the flags is enough. The stored ranges stay behind, but configureOptions reads
        // them only when their flag is set.
        m_isRecordProgramFlow = false;
        m_isRecordData = false;
        m_isRecordInstrumentationMsgs = false;
        return;
    case ERecordProgramFlow:
        m_isRecordProgramFlow = true;
        m_programFlowFrom = from;
        m_programFlowTo = to;
        return;
    case ERecordDataAccess:
        m_isRecordData = true;
        m_dataFrom = from;
        m_dataTo = to;
        m_dataRecordingAccess = access;
        return;
    case ERecordInstrumentationMsgs:
        m_isRecordInstrumentationMsgs = true;
        return;
    }
    // Reached only by a number outside the enum, such as one cast from an int, since the cases
    // above return. The object is unchanged at this point.
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_RECORDING_TYPE)
        .addData("recordingType", static_cast<int>(content));
}

// Stores both values unchecked; a value outside its enum is noticed only when configureOptions
// translates it.
void CTraceConfigWizard::setRecordingAttibutes(ESamplesOffset offset, ERecordingDuration duration)
{
    m_samplesOffset = offset;
    m_recordingDuration = duration;
}

// Writes in the order scenario, event, qualifier, samples offset, duration. Options go out one at
// a time, so an exception from a bad enum value leaves the earlier ones written. The object itself
// is not changed and can be written again.
void CTraceConfigWizard::configureOptions(CIDEController &ideController, const std::string &fileName,
                                          int triggerIdx) const
{
    // The document's name goes in bare, even with a blank.
    const std::string wizard = DOCUMENT_PREFIX + fileName + TRIGGER_ITEMS + std::to_string(triggerIdx) + WIZARD;
    // Event options hang below this path, for example
    // "].HW.Wizard.Events[Simple].VariableAccess.Start" after the trigger index; the qualifier
    // options are siblings of it, directly below the wizard path.
    const std::string event = wizard + SIMPLE_EVENT;
    if (m_eventTrigger == 0) {
        ideController.setOption(wizard + ".Scenario", "Anything");
    } else {
        ideController.setOption(wizard + ".Scenario", "SimpleEvent");
        switch (m_eventKind) {
        case EVENT_VARIABLE_ACCESS: {
            ideController.setOption(event + ".Event", "VariableAccess");
            const std::string access = event + ".VariableAccess";
            // The fields are written even when empty or unused, so values from an earlier
            // configuration of the same trigger do not linger. With an empty end, for instance,
            // the old end is overwritten.
            ideController.setOption(access + ".Start", m_dataStart);
            ideController.setOption(access + ".End", m_dataEnd);
            ideController.setOption(access + ".EntireObject", flag(m_isEntireObject));
            ideController.setOption(access + ".Access", access2Str(m_dataAccess));
            ideController.setOption(access + ".Width", width2Str(m_dataWidth));
            ideController.setOption(access + ".UseData", flag(m_isUseData));
            ideController.setOption(access + ".Value", m_dataValue);
            ideController.setOption(access + ".ValueMask", m_dataValueMask);
            break;
        }
        case EVENT_CODE_EXECUTION:
            ideController.setOption(event + ".Event", "CodeExecution");
            ideController.setOption(event + ".CodeExecution.Address", m_codeAddress);
            break;
        case EVENT_AUX: {
            ideController.setOption(event + ".Event", "AUX");
            const std::string aux = event + ".AUX";
            ideController.setOption(aux + ".Event", edgeType2Str(m_auxEdge));
            // The cast keeps the bits: a state trigger's -1 goes out as 4294967295.
            ideController.setOption(aux + ".SignalNumber", static_cast<DWORD>(m_auxSignalNumber));
            ideController.setOption(aux + ".Value", m_auxValue);
            ideController.setOption(aux + ".Mask", m_auxMask);
            break;
        }
        default:
            // The factories set only the three kinds handled above, so this catches a new kind
            // that was added without a branch here.
            throw VELM_EXC(IllegalArgumentException, MSG_INVALID_TRIGGER_EVENT)
                .addData("triggerEventType", m_eventKind);
        }
    }

    const std::string qualifier = wizard + QUALIFIER;
    // Written on every call; the options of a qualifier that is not set keep
    // what the IDE held (its preset init clears them).
    ideController.setOption(qualifier + "RecordEverything", false);
    // The three contents are tested independently and not as alternatives, because
    // setRecordingContent lets them be combined.
    if (m_isRecordProgramFlow) {
        ideController.setOption(qualifier + "Program.Record", true);
        ideController.setOption(qualifier + "Program.From", m_programFlowFrom);
        ideController.setOption(qualifier + "Program.To", m_programFlowTo);
        // Range is derived from the two names, so it cannot contradict them: only a start gives
        // "Function", both give "Range".
        ideController.setOption(qualifier + "Program.Range", rangeOf(m_programFlowFrom, m_programFlowTo, "Function"));
    }
    if (m_isRecordData) {
        ideController.setOption(qualifier + "Data.Record", true);
        ideController.setOption(qualifier + "Data.From", m_dataFrom);
        ideController.setOption(qualifier + "Data.To", m_dataTo);
        ideController.setOption(qualifier + "Data.Range", rangeOf(m_dataFrom, m_dataTo, "Object"));
        ideController.setOption(qualifier + "Data.Access", access2Str(m_dataRecordingAccess));
    }
    if (m_isRecordInstrumentationMsgs) {
        ideController.setOption(qualifier + "OTM.Record", true);
    }

    // Translated before the option is written, so an unknown offset writes no RecordAround option
    // at all. The qualifier options above have gone out by then.
    const char *around = nullptr;
    switch (m_samplesOffset) {
    case ESamplesBefore:
        around = "Before";
        break;
    case ESamplesAfter:
        around = "After";
        break;
    case ESamplesBeforeAndAfter:
        around = "Around";
        break;
    default:
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_SAMPLES_OFFSET)
            .addData("offsetType", static_cast<int>(m_samplesOffset));
    }
    ideController.setOption(qualifier + "RecordAround.Around", around);

    const char *startStop = nullptr;
    switch (m_recordingDuration) {
    case EAllTheTime:
        startStop = "AllTheTime";
        break;
    case EBetweenTwoEvents:
        startStop = "BetweenEvents";
        break;
    default:
        // The data item keeps the name of the offset's.
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_DURATION)
            .addData("offsetType", static_cast<int>(m_recordingDuration));
    }
    ideController.setOption(qualifier + "StartStop.StartStop", startStop);
}

// Shared by the event's access and the recorded data's access. Reading and writing together are
// spelled "Any", not as a combination of "RD" and "WR".
std::string CTraceConfigWizard::access2Str(EAccessType access)
{
    switch (access) {
    case ERead:
        return "RD";
    case EWrite:
        return "WR";
    case EReadWrite:
        return "Any";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_ACCESS).addData("accessType", static_cast<int>(access));
}

// The enum numbers are not the widths: EWidth4 has the value 3 but is written as "4", so a cast to
// a number would be wrong here.
std::string CTraceConfigWizard::width2Str(EDataWidthType width)
{
    switch (width) {
    case EWidthAny:
        return "Any";
    case EWidth1:
        return "1";
    case EWidth2:
        return "2";
    case EWidth4:
        return "4";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_WIDTH).addData("widthType", static_cast<int>(width));
}

// Also covers the state trigger, because EAUXState shares the enum and the "Event" option with the
// two edges.
std::string CTraceConfigWizard::edgeType2Str(EEdgeType edge)
{
    switch (edge) {
    case ERisingEdge:
        return "RisingEdge";
    case EFallingEdge:
        return "FallingEdge";
    case EAUXState:
        return "State";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_EDGE).addData("edgeType", static_cast<int>(edge));
}

}  // namespace velm
