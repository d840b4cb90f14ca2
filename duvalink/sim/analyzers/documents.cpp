/*
 * Holds the open documents of a simulated session, runs file and analyzer requests on them, and
 * serves a terminal window fed by the target's UART. A document request first collects pending CPU
 * counts, then runs the file action, which may yield a document, then the analyzer action on it,
 * and last brings the CPU and the target's observers in line with the documents' recording flags.
 * Starts and stops therefore just change flags and recordings; the sync steps at the end make them
 * take effect. A document's option tree steers its triggers and exports, and documentText and
 * readDocument are the two halves of its saved form.
 */
#include "analyzers/documents.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <sstream>

#include "analyzers/trace.h"
#include "download.h"
#include "files/filenames.h"
#include "files/filereader.h"
#include "files/replacedfile.h"
#include "instance.h"
#include "interrupt.h"
#include "session.h"
#include "simtext.h"

namespace duvasim {

namespace {

const char MSG_NO_NAME[] = "The action needs a document name.";
const char MSG_NO_NEW_NAME[] = "The action needs the file name to save to.";
const char MSG_NOT_OPEN[] = "The document is not open: ";
const char MSG_ALREADY_OPEN[] = "A document of that name is open already: ";
const char MSG_FILE_EXISTS[] = "The file exists already: ";
const char MSG_NOT_FOUND[] = "Document file not found: ";
const char MSG_CAN_NOT_READ[] = "Can not read the document file: ";
const char MSG_CAN_NOT_WRITE[] = "Can not write the file: ";
const char MSG_BAD_ACTION[] = "Unknown document action.";
const char MSG_BAD_TYPE[] = "Unknown document type.";
const char MSG_BAD_STOP[] = "Unknown stop parameter.";
const char MSG_BAD_RESET[] = "Unknown reset parameter.";
const char MSG_BAD_DOMAIN[] = "Unknown status domain.";
const char MSG_NO_FORMAT[] = "The action needs the export format.";
const char MSG_BAD_WINDOW[] = "Unknown special window.";
const char MSG_TERMINAL_CLOSED[] = "The terminal window is not open.";
const char MSG_BAD_TERMINAL_ACTION[] = "Unknown terminal action.";
const char MSG_NO_EXPORT_NAME[] = "The export needs a file name.";
const char MSG_NO_PROGRAM[] = "No program is downloaded.";
const char MSG_EXPORT_DOMAIN[] = "Exports of this domain are not simulated: ";
const char MSG_NOT_OPEN_FOR_MERGE[] = "The document to merge into is not open.";
const char DOMAIN_COVERAGE[] = "Coverage";
const char DOMAIN_PROFILER[] = "Profiler";
const char DOMAIN_TRACE[] = "Trace";
const char MSG_NO_TRIGGER[] = "The document has no trigger of index ";
// A dotted path that textAt walks through the tree built by optionsOf. A path that leads nowhere
// reads as an empty text, so renaming the option in one place alone would silently switch the
// feature off.
const char OPTION_START_WHEN_CPU_STARTS[] = "Trigger.Global.StartWhenCPUStarts";
const char OPTION_ACCUMULATE_RESULTS[] = "Coverage.AccumulateResults";

// The section and key names are shared by documentText and readDocument; changing one makes
// documents saved earlier unreadable.
const char SECTION_OPTIONS[] = "[Options]";
const char SECTION_RECORDING[] = "[Recording]";
const char KEY_TYPE[] = "Type";
const char KEY_EXPORT_FORMAT[] = "ExportFormat";
const char KEY_SPAN[] = "Span";

// Indexed by Document::EKind when saving and searched to get the kind back when reading, so the
// order must match the enumerators' values.
const char *const KIND_NAMES[] = {"Text", "Analyzer", "CodeCoverage", "DataCoverage"};

// The options every analyzer document has; a new one has one trigger.
OptionNode optionsOf(Document::EKind kind)
{
    // A text document gets an empty tree. Code that follows option names without null checks must
    // therefore turn text documents away first, as the export and format actions do.
    if (kind == Document::KIND_TEXT) {
        return optionGroup("", {});
    }
    // The last argument of optionList is the number of elements the list starts with: the area
    // lists start empty, the trigger list below starts with one.
    const OptionNode coverage = optionGroup(
        "Coverage",
        {optionList("Include",
                    {optionValue("Name", OptionType::TEXT, "", "Name of the code area"),
                     optionValue("Type", OptionType::TEXT, "", "Folder, Module, Function, Range or Image")},
                    0),
         optionValue("Scope", OptionType::TEXT, "DownloadedCode", "DownloadedCode, AllMemory or Custom"),
         optionValue("Assembly", OptionType::BOOL, "0", "Record assembly-level information")});
    // One element layout, used for both the DataArea and the AuxArea list of the profiler.
    const std::vector<OptionNode> dataItem = {
        optionValue("Name", OptionType::TEXT, "", "Name of the variable or signal"),
        optionValue("Type", OptionType::TEXT, "Regular", "State, LSB_Exit_Entry, Zero_Exit_Entry or Regular"),
        optionValue("Definition", OptionType::TEXT, "none", "States named by: none, define or enum"),
        optionValue("DefinitionLocation", OptionType::TEXT, "", "Module of the defines, or the enum type"),
        optionValue("DataType", OptionType::TEXT, "", "Trace message: SingleData or SingleData1")};
    const OptionNode profiler = optionGroup(
        "Profiler",
        {optionList("ExecArea", {optionValue("Name", OptionType::TEXT, "", "Name of the function")}, 0),
         optionList("DataArea", dataItem, 0), optionList("AuxArea", dataItem, 0),
         optionValue("ProfileExec", OptionType::BOOL, "1", "Profile the code areas"),
         optionValue("ProfileData", OptionType::BOOL, "0", "Profile the data areas"),
         optionValue("ProfileOSObjects", OptionType::BOOL, "0", "Profile the objects of an OS"),
         optionValue("ProfileAUX", OptionType::BOOL, "0", "Profile the AUX signals"),
         optionValue("StartingPoint", OptionType::TEXT, "", "Function whose first execution starts the session"),
         optionGroup("StartAt", {optionValue("Event", OptionType::TEXT, "Anything", "Anything or Execution")}),
         optionValue("LimitSessionDuration", OptionType::BOOL, "0", "End the session after its duration"),
         optionValue("SessionDuration_ms", OptionType::INTEGER, "0", "Duration of the session in ms"),
         optionValue("DiscardExecInUnknownContext", OptionType::BOOL, "0",
                     "Discard executions outside a known OS context")});
    // The coverage, profiler and trace options sit inside the trigger, so two triggers of one
    // document can record different things.
    OptionNode items = optionList("Items",
                                  {
                                      optionValue("Name", OptionType::TEXT, "", "Name of the trigger"),
                                      optionValue("EnableCoverage", OptionType::BOOL, "0", "Record coverage"),
                                      optionValue("EnableProfiler", OptionType::BOOL, "0", "Record the profiler"),
                                      coverage,
                                      profiler,
                                      traceWizardOptions(),
                                  },
                                  1);
    // front() relies on the list being made with one element above.
    items.m_children.front().child("Name")->m_strValue = Documents::FIRST_TRIGGER_NAME;
    // Shorthand for options that carry no description text.
    auto text = [](const char *name, const char *defaultValue) {
        return optionValue(name, OptionType::TEXT, defaultValue, "");
    };
    auto flag = [](const char *name, const char *defaultValue) {
        return optionValue(name, OptionType::BOOL, defaultValue, "");
    };
    const OptionNode exportOptions = optionGroup(
        "Export", {text("Format", "XML"), text("FormatVariant", "default"), text("Scope", "All"),
                   text("FileName", ""), flag("LaunchViewer", "0"), flag("IncludeModules", "1"),
                   flag("IncludeModuleLines", "0"), flag("IncludeSources", "0"), flag("IncludeFunctions", "1"),
                   flag("IncludeFunctionLines", "0"), flag("IncludeFunctionAsm", "0"), flag("IncludeAsm", "0"),
                   flag("IncludeRange", "0"), text("FilterModules", ""), text("FilterFunctions", "")});
    // The names in this tree are fixed points: exportDocument, exportProfiler and the format
    // action follow them with chained child() calls that expect the nodes to exist, and saved
    // documents are read back into the same tree.
    return optionGroup(
        "", {optionGroup("Trigger", {items,
                                     optionValue("Active", OptionType::INTEGER, "0", "Index of the active trigger"),
                                     optionGroup("Global", {flag("StartWhenCPUStarts", "0")})}),
             optionGroup("Options", {optionGroup("Coverage", {flag("RemoveNonReachableCode", "0")})}),
             optionGroup("Coverage", {exportOptions, flag("AccumulateResults", "0")}), profilerExportOptions(),
             traceExportOptions(),
             optionGroup("Export", {text("Domain", "")}),
             optionGroup("Info", {text("TestID", ""), text("Software", ""), text("Hardware", ""),
                                  text("Description", ""), text("Comments", "")})});
}

// The IDE's message for a document file (or a recording to merge) that was
// not read.
std::string unreadMessage(const std::string &path, const ReadResult &read)
{
    // A missing file has its own text because open also answers it with its own error code. An
    // interrupted read names no path, since the file is not what went wrong.
    switch (read.m_eFault) {
    case ReadFault::MISSING:
        return MSG_NOT_FOUND + path;
    case ReadFault::INTERRUPTED:
        return MSG_INTERRUPTED;
    default:
        return MSG_CAN_NOT_READ + path + " (" + read.m_strProblem + ")";
    }
}

// Maps the type bits of a request to a document kind; on false the kind is left as the caller set
// it.
bool kindOfTypeBits(DWORD flags, Document::EKind &kind)
{
    switch (flags & DuvalinkIDE::dtMask) {
    case DuvalinkIDE::dtText:
        kind = Document::KIND_TEXT;
        return true;
    case DuvalinkIDE::dtAnalyzer:
        kind = Document::KIND_ANALYZER;
        return true;
    case DuvalinkIDE::dtCodeCoverage:
        kind = Document::KIND_CODE_COVERAGE;
        return true;
    case DuvalinkIDE::dtDataCoverage:
        kind = Document::KIND_DATA_COVERAGE;
        return true;
    default:
        return false;
    }
}

// The CPU's cycle counter is the time base of the recording spans.
uint64_t cyclesOf(Instance &instance)
{
    return instance.target().cpu().cycles();
}

// Starts the recorders that the active trigger asks for and opens a new span. A fresh start drops
// the earlier results, while a continued one adds to them. The CPU is not switched to counting
// here: request and startWaitingRecordings do that afterwards from the flags set here.
bool startRecording(Instance &instance, Document &document, bool isContinued, std::string &error)
{
    // The area check comes before the recorders, so a scope that names nothing in the program
    // fails the start before the profiler or trace is touched or old counts are dropped.
    if (isCoverageTrigger(document) && !checkCoverageAreas(document, instance.target().program(), error)) {
        return false;
    }
    if (isProfilerTrigger(document)) {
        if (!startProfiler(document, instance.target(), isContinued, document.m_profiler, error)) {
            return false;
        }
    } else if (!isContinued) {
        // This trigger does not profile, so a fresh start removes profiler data of an earlier
        // session, which would otherwise be saved and exported with the new one. A resume keeps
        // it.
        document.m_profiler.clear();
    }
    if (isTraceTrigger(document)) {
        if (!startTrace(document, instance.target(), isContinued, document.m_trace, error)) {
            return false;
        }
    } else if (!isContinued) {
        document.m_trace.clear();
    }
    // For example, a session that ran from cycle 100 to 250 and resumes at 400 keeps the span
    // 100,250 and gets a second one that starts at 400. A fresh start at 400 leaves just the new
    // span.
    if (!isContinued) {
        document.m_spans.clear();
        document.m_coverage.clear();
    }
    // takeCounts and syncCounting go by this flag: it makes the document receive counts and keeps
    // the CPU counting.
    document.m_coverage.m_isCounting = isCoverageTrigger(document);
    RecordingSpan span;
    span.m_llStartCycles = cyclesOf(instance);
    // The span has length zero until endRecording writes its stop, so a document saved while it
    // records shows equal start and stop cycles.
    span.m_llStopCycles = span.m_llStartCycles;
    document.m_spans.push_back(span);
    document.m_hasRecording = true;
    document.m_isDirty = true;
    document.m_eState = Document::STATE_ACTIVE;
    return true;
}

// Stops the recorders and closes the open span. It may also be called on an idle or busy document,
// as abort does; busyQueries is the number of status polls that still answer busy afterwards, and
// 0 makes the document idle at once.
void endRecording(Instance &instance, Document &document, DWORD busyQueries)
{
    document.m_coverage.m_isCounting = false;
    stopProfiler(instance.target(), document.m_profiler);
    stopTrace(instance.target(), document.m_trace);
    // The stop time is written just for a span that is really running. A busy document has its
    // stop time already, and a waiting one has no span of its own, so its last span, if there is
    // one, belongs to an earlier session.
    if (document.m_eState == Document::STATE_ACTIVE && !document.m_isWaitingForCpu && !document.m_spans.empty()) {
        document.m_spans.back().m_llStopCycles = cyclesOf(instance);
    }
    document.m_isWaitingForCpu = false;
    document.m_dwBusyLeft = busyQueries;
    // Busy goes together with a count above zero; status relies on this when it counts down.
    document.m_eState = busyQueries > 0 ? Document::STATE_BUSY : Document::STATE_IDLE;
}

// A start made with "Trigger.Global.StartWhenCPUStarts": the start has
// checked the trigger, so that its failures answer the start; the recorders
// then pause, without a stretch of their own, and start (or resume) again
// when the CPU next starts.
void waitForCpu(Instance &instance, Document &document, bool isResume)
{
    // Call it right after a successful startRecording: the pop_back below removes the span which
    // that call added. The state stays active, so the document reports itself as waiting and
    // refuses another start.
    document.m_coverage.m_isCounting = false;
    stopProfiler(instance.target(), document.m_profiler);
    stopTrace(instance.target(), document.m_trace);
    document.m_spans.pop_back();
    document.m_isWaitingForCpu = true;
    // startWaitingRecordings starts the recording a second time and needs to know whether to keep
    // the earlier results, because the request that said so is long over by then.
    document.m_isWaitingToResume = isResume;
}

bool isStartedByCpu(const Document &document)
{
    // A text document has no such option; textAt then gives an empty text and the answer is false.
    return textAt(document.m_options, OPTION_START_WHEN_CPU_STARTS) == "1";
}

// The all-code path of a coverage export starts the analysis once more with
// accumulated results: the counts of the recording are kept and read again
// by the next export with the trigger's scope as it stands then.
bool isReanalysis(const Document &document, DWORD action)
{
    // This holds for daStart1 with the option on; daStart and daResume record regardless of it.
    return action == DuvalinkIDE::daStart1 && textAt(document.m_options, OPTION_ACCUMULATE_RESULTS) == "1";
}

}  // namespace

// Gives the trigger that "Trigger.Active" points at, or null when the tree has no triggers, as in
// a text document, or the index is not in the list.
const OptionNode *activeTrigger(const OptionNode &options)
{
    const OptionNode *trigger = options.child("Trigger");
    const OptionNode *items = trigger != nullptr ? trigger->child("Items") : nullptr;
    const OptionNode *active = trigger != nullptr ? trigger->child("Active") : nullptr;
    // strtoul accepts a minus sign and wraps the value round, which could turn a negative text
    // into a valid index, so such a text is refused before the conversion.
    if (items == nullptr || active == nullptr || active->m_strValue.empty() || active->m_strValue[0] == '-') {
        return nullptr;
    }
    const unsigned long index = std::strtoul(active->m_strValue.c_str(), nullptr, 10);
    // With one trigger, "0" gives that trigger and "1" gives null. A number too large for the type
    // becomes the largest unsigned long and falls outside the list as well.
    return index < items->m_children.size() ? &items->m_children[index] : nullptr;
}

// Reads the value at a dotted path. A missing node, or a path that ends at a group, gives an empty
// text, so callers can not tell these from an option that is set to nothing.
std::string textAt(const OptionNode &group, const std::string &path)
{
    const OptionNode *node = &group;
    size_t start = 0;
    while (node != nullptr && start <= path.size()) {
        // Without a further dot the piece runs to the end of the path, and start then passes the
        // size and ends the loop. "Trigger.Global.StartWhenCPUStarts" is cut at 7, 14 and 33, its
        // length, which leaves start at 34.
        const size_t dot = std::min(path.find('.', start), path.size());
        node = node->child(path.substr(start, dot - start));
        start = dot + 1;
    }
    return node != nullptr && node->m_kind == OptionNode::VALUE ? node->m_strValue : std::string();
}

// The type goes ahead of the sections because readDocument needs it to build the option tree that
// the option lines are read into.
std::string documentText(const Document &document)
{
    std::string text = std::string(Documents::FILE_MAGIC) + "\n";
    text += std::string(KEY_TYPE) + "=" + KIND_NAMES[document.m_eKind] + "\n";
    if (!document.m_strExportFormat.empty()) {
        text += std::string(KEY_EXPORT_FORMAT) + "=" + document.m_strExportFormat + "\n";
    }
    text += std::string(SECTION_OPTIONS) + "\n" + groupText(document.m_options);
    // The section line is written even when there are no spans or counts; its presence alone tells
    // readDocument that the document has a recording.
    if (document.m_hasRecording) {
        text += std::string(SECTION_RECORDING) + "\n";
        for (const RecordingSpan &span : document.m_spans) {
            text += std::string(KEY_SPAN) + "=" + std::to_string(span.m_llStartCycles) + "," +
                    std::to_string(span.m_llStopCycles) + "\n";
        }
        text += coverageLines(document.m_coverage);
        text += profilerLines(document.m_profiler);
        text += traceLines(document.m_trace);
    }
    return text;
}

// Parses the text line by line into the given document, which should be new: spans are appended
// and values set as they are read. On false the document is left half filled and has to be thrown
// away, as open does.
bool readDocument(const std::string &text, Document &document, std::string &error)
{
    std::stringstream lines(text);
    std::string line;
    unsigned number = 0;
    enum { HEADER, OPTIONS, RECORDING } section = HEADER;
    bool hasType = false;
    while (std::getline(lines, line)) {
        ++number;
        // Accepts files with CRLF line ends; this comes before the first-line check, which
        // compares the whole line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (number == 1) {
            if (line != Documents::FILE_MAGIC) {
                error = std::string("The file is not a document of this IDE: its first line is not ") +
                        Documents::FILE_MAGIC + ".";
                return false;
            }
            continue;
        }
        const std::string where = "Line " + std::to_string(number) + " of the document: ";
        if (line.empty()) {
            continue;
        }
        if (line == SECTION_OPTIONS || line == SECTION_RECORDING) {
            // Until the type is known the option tree has not been built, so no section may start.
            if (!hasType) {
                error = where + "the type must come first.";
                return false;
            }
            // The two sections may come in either order and may appear again; the entries of a
            // repeated section are read on top of the earlier ones.
            section = line == SECTION_OPTIONS ? OPTIONS : RECORDING;
            document.m_hasRecording = document.m_hasRecording || section == RECORDING;
            continue;
        }
        std::string reason;
        // Without '=' the key is the whole line and the value is empty. Option lines are handed
        // over uncut, because groupText and readGroupLine have their own line form.
        const size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (section == OPTIONS) {
            if (!readGroupLine(document.m_options, line, reason)) {
                error = where + reason + ".";
                return false;
            }
        } else if (equals == std::string::npos) {
            error = where + "no '=' in '" + line + "'.";
            return false;
        } else if (section == HEADER && key == KEY_TYPE && !hasType) {
            // The position in the table is the kind: "CodeCoverage" is found at index 2 and
            // becomes the enumerator of value 2. The comparison is exact, including case.
            const auto found = std::find(std::begin(KIND_NAMES), std::end(KIND_NAMES), value);
            if (found == std::end(KIND_NAMES)) {
                error = where + "unknown document type '" + value + "'.";
                return false;
            }
            document.m_eKind = static_cast<Document::EKind>(found - std::begin(KIND_NAMES));
            // Starts from the defaults of the kind, into which the lines of the options section
            // are then read.
            document.m_options = optionsOf(document.m_eKind);
            hasType = true;
        } else if (section == HEADER && key == KEY_EXPORT_FORMAT && hasType) {
            document.m_strExportFormat = value;
        } else if (section == RECORDING && key == KEY_SPAN) {
            RecordingSpan span;
            unsigned long long start = 0;
            unsigned long long stop = 0;
            char end = 0;
            // The trailing %c catches leftovers: "100,250" converts two fields and is accepted,
            // "100,250x" converts three and "100" one, and both are refused.
            if (std::sscanf(value.c_str(), "%llu,%llu%c", &start, &stop, &end) != 2) {
                error = where + "a span is two cycle counts, '" + value + "' is not.";
                return false;
            }
            span.m_llStartCycles = start;
            span.m_llStopCycles = stop;
            document.m_spans.push_back(span);
        } else {
            // The coverage, profiler and trace readers are asked in turn until one knows the key.
            // A key that is known but has a bad value fails at once with that reader's reason.
            // Header lines skip the readers, so a second type line, or an export format ahead of
            // the type, ends up as an unknown entry.
            bool isKnown = false;
            if (section == RECORDING && !readCoverageLine(key, value, document.m_coverage, isKnown, reason)) {
                error = where + reason + ".";
                return false;
            }
            if (section == RECORDING && !isKnown &&
                !readProfilerLine(key, value, document.m_profiler, isKnown, reason)) {
                error = where + reason + ".";
                return false;
            }
            if (section == RECORDING && !isKnown && !readTraceLine(key, value, document.m_trace, isKnown, reason)) {
                error = where + reason + ".";
                return false;
            }
            if (!isKnown) {
                error = where + "unknown entry '" + key + "'.";
                return false;
            }
        }
    }
    if (!hasType) {
        // The line count is zero just for an empty text; otherwise the first line was right but no
        // type followed.
        error = number == 0 ? "The file is empty, not a document of this IDE." : "The document names no type.";
        return false;
    }
    return true;
}

// Turns a name into the path under which documents are kept and compared. It uses the workspace
// remembered from the last request or merge, so those two set it before they look up a name.
std::string Documents::resolve(const std::string &name) const
{
    return downloadPath(name, m_strWorkspace);
}

// Finds an open document by comparing resolved paths as plain text. The pointer stays good while
// other documents are opened, since the list holds owning pointers, and ends with the closing of
// the document.
Document *Documents::find(const std::string &name) const
{
    if (name.empty()) {
        return nullptr;
    }
    const std::string path = resolve(name);
    for (const auto &document : m_documents) {
        if (document->m_strPath == path) {
            return document.get();
        }
    }
    return nullptr;
}

// Splits an option path into an open document and the path inside its options, which goes to rest;
// null when no open document matches.
OptionNode *Documents::findDocument(const std::string &path, std::string &rest) const
{
    if (!path.empty() && path.front() == '"') {
        // Quotes mark the end of the name: "a/b.x"/Coverage/Scope, with the quotes, looks up a/b.x
        // and leaves Coverage/Scope. After the closing quote just a slash or the end of the path
        // is allowed.
        const size_t close = path.find('"', 1);
        if (close == std::string::npos || (close + 1 < path.size() && path[close + 1] != '/')) {
            return nullptr;
        }
        Document *document = find(path.substr(1, close - 1));
        // When the quote is the last character, close + 2 lies one past the size, where substr
        // would throw; rest is then empty.
        rest = close + 2 <= path.size() ? path.substr(close + 2) : std::string();
        return document != nullptr ? &document->m_options : nullptr;
    }
    // A bare name may itself hold '/': the longest prefix that names an
    // open document wins.
    size_t end = path.size();
    // With cov/run1 open, cov/run1/Coverage/Scope is tried whole, then as cov/run1/Coverage, then
    // as cov/run1, which matches and leaves Coverage/Scope. Each round cuts at the slash before
    // the last cut, and a slash at position 0 ends the search.
    while (end != std::string::npos && end > 0) {
        Document *document = find(path.substr(0, end));
        if (document != nullptr) {
            rest = end < path.size() ? path.substr(end + 1) : std::string();
            return &document->m_options;
        }
        end = path.rfind('/', end - 1);
    }
    return nullptr;
}

// One request can combine a file action and an analyzer action, such as opening a document and
// starting it. The order of the steps matters: collect the counts, settle traces, act on the file,
// act on the document, then sync.
HRESULT Documents::request(Instance &instance, DWORD flags, const char *fileName, const char *text, DWORD number)
{
    m_strWorkspace = instance.m_strWorkspace;
    const std::string textParameter = text != nullptr ? text : "";
    // Special windows are no documents, and their requests leave the documents and the recorders
    // alone.
    if ((flags & DuvalinkIDE::dfSpecialWindow) != 0) {
        return terminalRequest(instance, flags, textParameter);
    }
    const std::string name = fileName != nullptr ? fileName : "";
    // Counts reach the documents before anything reads, saves or resets them.
    takeCounts(instance);
    // A saved or exported trace that still records is put in order first.
    const DWORD action = flags & DuvalinkIDE::ffActionMask;
    const DWORD analyzerAction = flags & DuvalinkIDE::daMask;
    // The document a request names is not looked up yet, and ffSaveAll writes the whole list, so
    // the traces of all recording documents are settled.
    if (action == DuvalinkIDE::ffSave || action == DuvalinkIDE::ffSaveAs || action == DuvalinkIDE::ffSaveAsOverwrite ||
        action == DuvalinkIDE::ffSaveCopyAsOverwrite || action == DuvalinkIDE::ffSaveAll ||
        analyzerAction == DuvalinkIDE::daExport || analyzerAction == DuvalinkIDE::daExportV) {
        for (const auto &each : m_documents) {
            if (each->m_trace.m_isRecording) {
                settleTrace(instance.target(), each->m_trace);
            }
        }
    }
    Document *document = nullptr;
    HRESULT outcome = fileAction(flags, name, textParameter, document);
    // The analyzer action runs when the file action gave a plain S_OK and left a document.
    // S_FALSE, as from a cancelled prompt, ends the request here, and so do closing and ffIsOpen,
    // which leave no document.
    if (outcome == S_OK && document != nullptr) {
        outcome = documentAction(instance, flags, *document, textParameter, number);
    }
    // The syncs run after failures too, since the request may have closed documents or changed a
    // recorder before it failed. They replace the recording pointers given to the target earlier,
    // which may belong to documents that no longer exist.
    syncCounting(instance);
    syncProfiler(instance);
    syncTrace(instance);
    syncStartObserver(instance);
    return outcome;
}

void Documents::syncStartObserver(Instance &instance)
{
    const bool isWaiting = std::any_of(m_documents.begin(), m_documents.end(),
                                       [](const std::unique_ptr<Document> &each) { return each->m_isWaitingForCpu; });
    if (isWaiting) {
        // The observer holds this object and a reference to the instance, so it may be called just
        // while both exist.
        instance.target().setStartObserver([this, &instance]() { startWaitingRecordings(instance); });
    } else {
        instance.target().setStartObserver(nullptr);
    }
}

// Runs when the CPU starts, through the observer set by syncStartObserver, and repeats the start
// that waitForCpu paused. As it runs outside a request, it has to take the counts and do the syncs
// itself.
void Documents::startWaitingRecordings(Instance &instance)
{
    // What the CPU counted so far belongs to the documents that recorded it.
    takeCounts(instance);
    for (const auto &document : m_documents) {
        if (!document->m_isWaitingForCpu) {
            continue;
        }
        // From here on the document counts as recording, not waiting, which is what status
        // reports.
        document->m_isWaitingForCpu = false;
        // The reason for a failure is dropped, as there is no request here to answer.
        std::string error;
        if (!startRecording(instance, *document, document->m_isWaitingToResume, error)) {
            // The program changed under the waiting start: the session ends
            // empty, as a stop before the start would leave it.
            endRecording(instance, *document, 0);
        }
    }
    syncCounting(instance);
    syncProfiler(instance);
    syncTrace(instance);
    instance.target().setStartObserver(nullptr);
}

void Documents::syncTrace(Instance &instance)
{
    // The target gets the complete list of recording traces on each sync, and an empty one when
    // nothing records. The pointers stay good as the document list grows, because the documents
    // themselves do not move.
    std::vector<TraceRecording *> recordings;
    for (const auto &document : m_documents) {
        if (document->m_trace.m_isRecording) {
            recordings.push_back(&document->m_trace);
        }
    }
    observeTrace(instance.target(), recordings);
}

void Documents::syncProfiler(Instance &instance)
{
    // Works like syncTrace: the complete list replaces the one given before.
    std::vector<ProfilerRecording *> recordings;
    for (const auto &document : m_documents) {
        if (document->m_profiler.m_isRecording) {
            recordings.push_back(&document->m_profiler);
        }
    }
    observeProfiler(instance.target(), recordings);
}

// Moves what the CPU counted into the documents that are counting. Documents that record at the
// same time are all given the same counts. Call it before the set of counting documents changes,
// or the counts would go to the wrong ones.
void Documents::takeCounts(Instance &instance)
{
    target::Target &target = instance.target();
    if (!target.cpu().isCounting()) {
        return;
    }
    std::vector<CoverageRecording *> recordings;
    for (const auto &document : m_documents) {
        if (document->m_coverage.m_isCounting) {
            recordings.push_back(&document->m_coverage);
        }
    }
    // The qualified name is needed: the member function of the same name hides the free one.
    duvasim::takeCounts(target.cpu(), target.program(), recordings);
}

// The CPU counts as long as at least one document does, so stopping one leaves the others
// recording.
void Documents::syncCounting(Instance &instance)
{
    bool isCounting = false;
    for (const auto &document : m_documents) {
        isCounting = isCounting || document->m_coverage.m_isCounting;
    }
    // When neither a document nor the CPU counts there is nothing to switch, and the CPU is left
    // alone.
    if (isCounting || instance.target().cpu().isCounting()) {
        instance.target().cpu().setCounting(isCounting);
    }
}

// Picks the kind of export and writes coverage itself. A named domain decides; with none, the
// recorded data does, with coverage ahead of the profiler and the profiler ahead of the trace. The
// caller has turned text documents away, which have none of the options read here.
HRESULT Documents::exportDocument(Instance &instance, Document &document, const std::string &fileName)
{
    const std::string domain = document.m_options.child("Export")->child("Domain")->m_strValue;
    if (domain == DOMAIN_TRACE || (domain.empty() && document.m_coverage.empty() && document.m_profiler.empty() &&
                                   !document.m_trace.empty())) {
        return exportTrace(instance, document, fileName);
    }
    if (domain == DOMAIN_PROFILER ||
        (domain.empty() && document.m_coverage.empty() && !document.m_profiler.empty())) {
        return exportProfiler(instance, document, fileName);
    }
    // With no domain and no data at all, a code coverage document still exports coverage, while
    // the other kinds answer that the export is not simulated.
    const bool isCoverage = domain == DOMAIN_COVERAGE ||
                            (domain.empty() && (!document.m_coverage.empty() ||
                                                document.m_eKind == Document::KIND_CODE_COVERAGE));
    if (!isCoverage) {
        return Session::fail(E_NOTIMPL, MSG_EXPORT_DOMAIN + (domain.empty() ? std::string("(none)") : domain));
    }
    // A name given with the request goes before the file name kept in the options.
    const std::string name = !fileName.empty()
                                 ? fileName
                                 : document.m_options.child("Coverage")->child("Export")->child("FileName")->m_strValue;
    if (name.empty()) {
        return Session::fail(E_INVALIDARG, MSG_NO_EXPORT_NAME);
    }
    // The recording holds bare instruction addresses; relating them to functions and source lines
    // takes the downloaded program.
    const target::Program *program = instance.target().program();
    if (program == nullptr) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, MSG_NO_PROGRAM);
    }
    std::string text;
    std::string error;
    if (!coverageExport(document, *program, m_strWorkspace, text, error)) {
        return Session::fail(DUVALINK_E_ERROR, error);
    }
    // A relative file name is resolved like a document name, against the workspace.
    const std::string path = resolve(name);
    if (!replaceFile(path, text, FileSync::REGENERABLE)) {
        return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + path));
    }
    return S_OK;
}

// Writes the profiler data as text and, for settings that ask for it, a binary time line next to
// it. Unlike the coverage export it does not insist on a downloaded program; the settings are made
// with a null one too.
HRESULT Documents::exportProfiler(Instance &instance, Document &document, const std::string &fileName)
{
    const ProfilerExportSettings settings = profilerExportSettings(document, instance.target().program());
    const std::string name =
        !fileName.empty() ? fileName
                          : document.m_options.child("ProfilerExport")->child("Export")->child("FileName")->m_strValue;
    if (name.empty()) {
        return Session::fail(E_INVALIDARG, MSG_NO_EXPORT_NAME);
    }
    std::string text;
    std::string binaryTimeline;
    std::string error;
    if (!writeProfilerExport(settings, document.m_profiler, text, binaryTimeline, error)) {
        return Session::fail(DUVALINK_E_ERROR, error);
    }
    const std::string path = resolve(name);
    // The suffix is added to the full name: run.xml gets run.xml.BIN beside it.
    const std::string binaryPath = path + ".BIN";
    // The two files are a pair: neither replaces its old one before both
    // are written, so a failed export leaves the previous pair whole.
    ReplacedFile exported(path);
    std::unique_ptr<ReplacedFile> timeline;
    if (settings.isBinaryTimeline()) {
        timeline = std::make_unique<ReplacedFile>(binaryPath);
        if (!timeline->write(binaryTimeline, FileSync::REGENERABLE)) {
            return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + binaryPath));
        }
    }
    // Both contents are written by now or the export has ended, and the old files are still in
    // place; the replacing starts below.
    if (!exported.write(text, FileSync::REGENERABLE)) {
        return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + path));
    }
    if (timeline != nullptr && !timeline->replace()) {
        return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + binaryPath));
    }
    if (!exported.replace()) {
        return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + path));
    }
    // A time line left by an earlier export would be read as this one's.
    if (timeline == nullptr) {
        removeFile(binaryPath);
    }
    return S_OK;
}

HRESULT Documents::exportTrace(Instance &instance, Document &document, const std::string &fileName)
{
    const TraceExportSettings settings = traceExportSettings(document);
    const std::string name = !fileName.empty() ? fileName : settings.m_strFileName;
    if (name.empty()) {
        return Session::fail(E_INVALIDARG, MSG_NO_EXPORT_NAME);
    }
    // request settles the traces that still record; here the trace is settled whether it records
    // or not, before its content is written.
    settleTrace(instance.target(), document.m_trace);
    std::string content;
    std::string error;
    if (!writeTraceExport(settings, document.m_trace, content, error)) {
        return Session::fail(DUVALINK_E_ERROR, error);
    }
    const std::string path = resolve(name);
    if (!replaceFile(path, content, FileSync::REGENERABLE)) {
        return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + path));
    }
    return S_OK;
}

// Sets a trigger back to its trace wizard's initial state or applies the wizard's settings to it.
// The caller lets just these two configurations through, so what is not drConfigPresetInit is the
// apply.
HRESULT Documents::presetTrigger(Instance &instance, Document &document, DWORD number)
{
    // The trigger's index sits from bit 24 upwards, so 0x01000000 within the mask means index 1,
    // the second trigger.
    const DWORD index = (number & DuvalinkIDE::drItemMask) >> 24;
    OptionNode *items = document.m_options.child("Trigger");
    // A text document has no trigger group, so the nodes are checked, and the request fails like
    // one with an index past the end.
    items = items != nullptr ? items->child("Items") : nullptr;
    if (items == nullptr || index >= items->m_children.size()) {
        return Session::fail(E_INVALIDARG, MSG_NO_TRIGGER + std::to_string(index) + ".");
    }
    // A trigger's hardware is set up while nothing records.
    if (document.m_eState != Document::STATE_IDLE) {
        // Zero busy polls make the document idle at once, whether it was recording or still busy
        // after a stop.
        endRecording(instance, document, 0);
    }
    OptionNode &trigger = items->m_children[index];
    if ((number & DuvalinkIDE::drConfigMask) == DuvalinkIDE::drConfigPresetInit) {
        initTraceWizard(trigger);
        return S_OK;
    }
    std::string error;
    if (!applyTraceWizard(trigger, error)) {
        return Session::fail(DUVALINK_E_ERROR, error);
    }
    return S_OK;
}

// Adds the coverage of a saved file to the open document that the option path names. It is entered
// apart from request, so it sets the workspace and collects the pending counts itself.
bool Documents::mergeCoverage(Instance &instance, const std::string &optionPath, const std::string &file,
                              std::string &error)
{
    m_strWorkspace = instance.m_strWorkspace;
    takeCounts(instance);
    std::string rest;
    const OptionNode *options = findDocument(optionPath, rest);
    Document *document = nullptr;
    for (const auto &each : m_documents) {
        // findDocument gives the option tree, not its owner, so the document is found by the
        // address of its tree. Null matches no document.
        document = &each->m_options == options ? each.get() : document;
    }
    if (document == nullptr) {
        error = MSG_NOT_OPEN_FOR_MERGE;
        return false;
    }
    // Without a file there is nothing to add; the call then just confirms that the document is
    // open.
    if (file.empty()) {
        return true;
    }
    const std::string path = resolve(file);
    std::string text;
    const ReadResult read = readFile(path, MAX_DATA_FILE_BYTES, text);
    if (!read.ok()) {
        error = unreadMessage(path, read);
        return false;
    }
    const target::Program *program = instance.target().program();
    // An empty identity stands for no downloaded program, in which case a document without counts
    // of its own takes the file's program unchecked.
    if (!duvasim::mergeCoverage(document->m_coverage, text, program != nullptr ? programIdentity(*program) : "",
                                error)) {
        error += " (" + path + ")";
        return false;
    }
    // Set after the merge has succeeded, so a refused file does not mark the document as changed
    // or recorded.
    document->m_hasRecording = true;
    document->m_isDirty = true;
    return true;
}

// Handles the file part of a request. On S_OK a document left in the last parameter goes on to
// documentAction; null ends the request there.
HRESULT Documents::fileAction(DWORD flags, const std::string &name, const std::string &text,
                              Document *&document)
{
    const DWORD action = flags & DuvalinkIDE::ffActionMask;
    switch (action) {
    case DuvalinkIDE::ffCloseAll:
        // The documents are dropped with their unsaved changes, as with a single close, and
        // recordings still running end with them. The syncs in request then detach the recorders.
        m_documents.clear();
        m_strFocused.clear();
        return S_OK;
    case DuvalinkIDE::ffSaveAll:
        for (const auto &each : m_documents) {
            const HRESULT saved = save(*each, each->m_strPath, true, false);
            // Stops at the first document that can not be written; those before it are already
            // saved and stay so.
            if (saved != S_OK) {
                return saved;
            }
        }
        return S_OK;
    // The prompt actions answer as a user who cancels the dialog.
    case DuvalinkIDE::ffSaveAsPrompt:
    case DuvalinkIDE::ffNewPrompt:
    case DuvalinkIDE::ffOpenPrompt:
        return S_FALSE;
    case DuvalinkIDE::ffIsOpen:
        // Answers through the code alone, so an analyzer action in the same request is not carried
        // out.
        return find(name) != nullptr ? S_OK : S_FALSE;
    case DuvalinkIDE::ffOpen:
    case DuvalinkIDE::ffOpenOrNew:
    case DuvalinkIDE::ffNew:
        return open(flags, name, document);
    default:
        break;
    }
    if (name.empty()) {
        return Session::fail(E_INVALIDARG, MSG_NO_NAME);
    }
    document = find(name);
    if (document == nullptr) {
        return Session::fail(DUVALINK_E_ERROR, MSG_NOT_OPEN + name);
    }
    switch (action) {
    // Without a file action the name just addresses an open document for the analyzer action.
    case 0:
        return S_OK;
    // Scripts save explicitly: closing drops what was not saved.
    case DuvalinkIDE::ffClose:
    case DuvalinkIDE::ffCloseDiscard:
        close(*document);
        // The document is gone, and documentAction must not be handed a pointer to it.
        document = nullptr;
        return S_OK;
    case DuvalinkIDE::ffSave:
        return save(*document, document->m_strPath, true, false);
    case DuvalinkIDE::ffSaveAs:
    case DuvalinkIDE::ffSaveAsOverwrite:
    case DuvalinkIDE::ffSaveCopyAsOverwrite:
        if (text.empty()) {
            return Session::fail(E_INVALIDARG, MSG_NO_NEW_NAME);
        }
        // ffSaveAs refuses an existing file, while the other two replace it. The copy action
        // writes the file but leaves the document under its old path.
        return save(*document, resolve(text), action != DuvalinkIDE::ffSaveAs,
                    action == DuvalinkIDE::ffSaveCopyAsOverwrite);
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_ACTION);
    }
}

HRESULT Documents::open(DWORD flags, const std::string &name, Document *&document)
{
    const DWORD action = flags & DuvalinkIDE::ffActionMask;
    Document::EKind kind = Document::KIND_TEXT;
    // The type bits are checked even when the document turns out to be open or its kind comes from
    // the file, so a request without a valid type fails in those cases too.
    if (!kindOfTypeBits(flags, kind)) {
        return Session::fail(E_INVALIDARG, MSG_BAD_TYPE);
    }
    if (name.empty()) {
        return Session::fail(E_INVALIDARG, MSG_NO_NAME);
    }
    // Opening a document that is already open gives back the one in memory, with its unsaved
    // changes, and does not read the file again. The requested type is not compared with its kind.
    document = find(name);
    if (document != nullptr) {
        if (action == DuvalinkIDE::ffNew) {
            document = nullptr;
            return Session::fail(DUVALINK_E_ALREADY_EXISTS, MSG_ALREADY_OPEN + name);
        }
        return S_OK;
    }
    auto made = std::make_unique<Document>();
    made->m_strPath = resolve(name);
    std::string text;
    // ffNew reads nothing and leaves this at its initial value, which must not count as a failed
    // read in the check below.
    ReadResult read;
    if (action != DuvalinkIDE::ffNew) {
        read = readFile(made->m_strPath, MAX_DATA_FILE_BYTES, text);
    }
    // Only a file that is not there makes a new document: one that is there
    // and is refused is an error.
    const bool isMissing = read.m_eFault == ReadFault::MISSING;
    // A missing file fails ffOpen but lets ffOpenOrNew go on to an empty document; a file that
    // exists but can not be read fails both.
    if (!read.ok() && (action == DuvalinkIDE::ffOpen || !isMissing)) {
        return Session::fail(isMissing ? DUVALINK_E_FILE_NOT_FOUND : DUVALINK_E_ERROR,
                             unreadMessage(made->m_strPath, read));
    }
    if (action != DuvalinkIDE::ffNew && read.ok()) {
        std::string error;
        // The kind comes from the file here, not from the type bits. If parsing fails, the
        // half-read document is dropped with its pointer and does not reach the list.
        if (!readDocument(text, *made, error)) {
            return Session::fail(DUVALINK_E_ERROR, error + " (" + made->m_strPath + ")");
        }
    } else {
        made->m_eKind = kind;
        made->m_options = optionsOf(kind);
    }
    m_documents.push_back(std::move(made));
    document = m_documents.back().get();
    return S_OK;
}

// Writes the document and, unless it is a copy, moves it to the new path. The checks apply just to
// a path other than its own, so a plain save replaces the document's file.
HRESULT Documents::save(Document &document, const std::string &path, bool isOverwrite, bool isCopy)
{
    if (path != document.m_strPath) {
        // Two open documents must not share a path, or find would reach just the first of them. A
        // copy does not take the path over, so it is let through.
        if (!isCopy && find(path) != nullptr) {
            return Session::fail(DUVALINK_E_ALREADY_EXISTS, MSG_ALREADY_OPEN + path);
        }
        if (!isOverwrite && isRegularFile(path)) {
            return Session::fail(DUVALINK_E_ALREADY_EXISTS, MSG_FILE_EXISTS + path);
        }
    }
    if (!replaceFile(path, documentText(document))) {
        return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + path));
    }
    // A copy leaves the dirty mark set, because the document's own file still lacks the changes.
    if (!isCopy) {
        document.m_strPath = path;
        document.m_isDirty = false;
    }
    return S_OK;
}

// The document must be in the list, as the result of the search is erased unchecked. The reference
// passed in is dead when this returns.
void Documents::close(const Document &document)
{
    if (m_strFocused == document.m_strPath) {
        m_strFocused.clear();
    }
    m_documents.erase(std::find_if(m_documents.begin(), m_documents.end(),
                                   [&document](const std::unique_ptr<Document> &each) { return each.get() == &document; }));
}

// Runs the analyzer part of a request on an open document. The marker and the focus are set first,
// so they take effect even when the analyzer action then fails.
HRESULT Documents::documentAction(Instance &instance, DWORD flags, Document &document, const std::string &text,
                                  DWORD number)
{
    switch (flags & DuvalinkIDE::dmMarkMask) {
    case DuvalinkIDE::dmMarkSet:
        document.m_nMarker = static_cast<int>(number);
        break;
    case DuvalinkIDE::dmMarkClear:
        document.m_nMarker = -1;
        break;
    default:
        break;
    }
    if ((flags & DuvalinkIDE::dfFocus) != 0) {
        m_strFocused = document.m_strPath;
    }
    const bool isActive = document.m_eState == Document::STATE_ACTIVE;
    const bool isBusy = document.m_eState == Document::STATE_BUSY;
    switch (flags & DuvalinkIDE::daMask) {
    case 0:
    case DuvalinkIDE::daSelect:
        return S_OK;
    case DuvalinkIDE::daStart:
    case DuvalinkIDE::daStart1:
    case DuvalinkIDE::daResume: {
        // A start is not repeated: a recording document answers S_FALSE and a busy one the busy
        // status, and neither is changed.
        if (isActive || isBusy) {
            return isActive ? S_FALSE : DUVALINK_S_STATUS_1;
        }
        const DWORD start = flags & DuvalinkIDE::daMask;
        // Keeps the counts and goes through the busy phase alone, as if the data were analyzed
        // again. With m_dwBusyQueries at 0 the document is idle at once.
        if (isReanalysis(document, start)) {
            document.m_dwBusyLeft = m_dwBusyQueries;
            document.m_eState = m_dwBusyQueries > 0 ? Document::STATE_BUSY : Document::STATE_IDLE;
            return S_OK;
        }
        std::string error;
        const bool isResume = start == DuvalinkIDE::daResume;
        if (!startRecording(instance, document, isResume, error)) {
            return Session::fail(DUVALINK_E_ERROR, error);
        }
        // The start above is made in full so that its errors reach this caller; then it is put on
        // hold until the CPU runs.
        if (isStartedByCpu(document)) {
            waitForCpu(instance, document, isResume);
        }
        return S_OK;
    }
    case DuvalinkIDE::daStop:
        // The parameter has to lie within the stop action mask and not exceed the last known
        // action.
        if ((number & ~static_cast<DWORD>(DuvalinkIDE::asStopActionMask)) != 0 ||
            number > DuvalinkIDE::asSerializing) {
            return Session::fail(E_INVALIDARG, MSG_BAD_STOP);
        }
        if (isActive) {
            endRecording(instance, document, m_dwBusyQueries);
            return S_OK;
        }
        if (isBusy) {
            // A second stop cuts the busy phase short. The stop cycles from the first one remain,
            // since endRecording changes them just for an active document.
            endRecording(instance, document, 0);
            return S_OK;
        }
        return S_FALSE;
    case DuvalinkIDE::daAbort:
    case DuvalinkIDE::daDeactivate:
        // Ends without a busy phase, and answers S_OK also when nothing was recording.
        endRecording(instance, document, 0);
        return S_OK;
    case DuvalinkIDE::daStatus:
        return status(document, number);
    case DuvalinkIDE::daReset: {
        // The low four bits tell what to reset, the two masks cover the trigger index and the
        // configuration, and a bit set outside these is refused.
        const DWORD what = number & 0xF;
        if ((number & ~static_cast<DWORD>(DuvalinkIDE::drItemMask | DuvalinkIDE::drConfigMask | 0xF)) != 0 ||
            what > DuvalinkIDE::drItem) {
            return Session::fail(E_INVALIDARG, MSG_BAD_RESET);
        }
        const DWORD config = number & DuvalinkIDE::drConfigMask;
        // The wizard presets act on one trigger, so they are valid just together with drItem.
        if (config == DuvalinkIDE::drConfigPresetInit || config == DuvalinkIDE::drConfigPresetApply) {
            if (what != DuvalinkIDE::drItem) {
                return Session::fail(E_INVALIDARG, MSG_BAD_RESET);
            }
            return presetTrigger(instance, document, number);
        }
        if (config != 0) {
            return E_NOTIMPL;
        }
        // Parameter 0 resets the content, as a document opened for writing expects.
        if (what != DuvalinkIDE::drItem) {
            // A running recording goes on after the reset: one new span starts at the current
            // cycle, and m_hasRecording stays set. In the other cases, waiting for the CPU
            // included, the document becomes empty.
            if (isActive && !document.m_isWaitingForCpu && !document.m_spans.empty()) {
                document.m_spans.assign(1, RecordingSpan());
                document.m_spans.back().m_llStartCycles = cyclesOf(instance);
                document.m_spans.back().m_llStopCycles = document.m_spans.back().m_llStartCycles;
            } else {
                document.m_spans.clear();
                document.m_hasRecording = false;
            }
            // Emptying the counts must not stop a running recording, so the counting flag is
            // carried across.
            const bool isCounting = document.m_coverage.m_isCounting;
            document.m_coverage.clear();
            document.m_coverage.m_isCounting = isCounting;
            resetProfiler(instance.target(), document.m_profiler);
            resetTrace(instance.target(), document.m_trace);
            document.m_isDirty = true;
        }
        return S_OK;
    }
    case DuvalinkIDE::daDirty:
        document.m_isDirty = number != 0;
        return S_OK;
    case DuvalinkIDE::daSetExportFormat:
        if (text.empty()) {
            return Session::fail(E_INVALIDARG, MSG_NO_FORMAT);
        }
        // The name is kept for a text document or an unknown format too; just names known to an
        // exporter go on into the options below.
        document.m_strExportFormat = text;
        // The older export path names the format here; the export reads it from the option.
        if (isCoverageFormat(text) && document.m_eKind != Document::KIND_TEXT) {
            document.m_options.child("Coverage")->child("Export")->child("Format")->m_strValue = text;
        }
        // Checked apart from the coverage formats, so a name that both exporters know sets both
        // options.
        if (isProfilerFormat(text) && document.m_eKind != Document::KIND_TEXT) {
            document.m_options.child("ProfilerExport")->child("Export")->child("Type")->m_strValue = text;
        }
        document.m_isDirty = true;
        return S_OK;
    case DuvalinkIDE::daExport:
    case DuvalinkIDE::daExportV:
        if (document.m_eKind == Document::KIND_TEXT) {
            return Session::fail(E_NOTIMPL, MSG_EXPORT_DOMAIN + std::string("a text document"));
        }
        return exportDocument(instance, document, text);
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_ACTION);
    }
}

// Answers with the document's state and, if asked, flag bits for one domain. A poll has a side
// effect: it counts down the busy phase that follows a stop.
HRESULT Documents::status(Document &document, DWORD number)
{
    const Document::EState state = document.m_eState;
    // The count drops just while busy, where it is above zero, so the unsigned value does not
    // wrap. With 2 left, two polls answer busy, the second of them switches to idle, and the third
    // answers idle.
    if (state == Document::STATE_BUSY && --document.m_dwBusyLeft == 0) {
        document.m_eState = Document::STATE_IDLE;
    }
    // Uses the state from before the countdown, so the poll that ends the busy phase still reports
    // busy.
    const HRESULT code = state == Document::STATE_ACTIVE ? S_FALSE
                         : state == Document::STATE_BUSY ? DUVALINK_S_STATUS_1
                                                         : S_OK;
    const bool isIdle = state == Document::STATE_IDLE;
    const TraceRecording &trace = document.m_trace;
    // An active trace waits until its trigger comes.
    const bool isWaiting = state == Document::STATE_ACTIVE &&
                           (document.m_isWaitingForCpu ||
                            (trace.m_isRecording && trace.m_session.m_eEvent != TraceSession::EVENT_NONE &&
                             !trace.m_isTriggered));
    DWORD bits = 0;
    switch (number & DuvalinkIDE::dsDomainMask) {
    case DuvalinkIDE::dsDomainDefault:
        bits |= state == Document::STATE_BUSY ? DWORD(DuvalinkIDE::sfaLoading) : 0u;
        // The mark is set at the start, so a document that records or waits but has no data yet is
        // not reported as empty.
        bits |= document.m_hasRecording ? 0u : DWORD(DuvalinkIDE::sfaEmpty);
        bits |= isWaiting ? DWORD(DuvalinkIDE::sfaWaiting) : 0u;
        bits |= trace.m_isBufferFull ? DWORD(DuvalinkIDE::sfaBufferOverrun) : 0u;
        break;
    case DuvalinkIDE::dsDomainSession:
        // An active session is reported as either sampling or waiting, not as both.
        bits |= state == Document::STATE_ACTIVE && !isWaiting ? DWORD(DuvalinkIDE::sfasRecorderSampling) : 0u;
        bits |= isWaiting ? DWORD(DuvalinkIDE::sfasRecorderWaiting) : 0u;
        bits |= state == Document::STATE_BUSY ? DWORD(DuvalinkIDE::sfasLoading) : 0u;
        bits |= trace.m_isBufferFull ? DWORD(DuvalinkIDE::sfasOverrun) : 0u;
        break;
    case DuvalinkIDE::dsDomainDocument:
        bits |= document.m_hasRecording ? 0u : DWORD(DuvalinkIDE::sfadNoData);
        bits |= document.m_isDirty ? DWORD(DuvalinkIDE::sfadIsDirty) : 0u;
        bits |= isIdle ? DWORD(DuvalinkIDE::sfadCanStart) : 0u;
        break;
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_DOMAIN);
    }
    // The bits are combined with the code, so a caller that asks for flags has to mask them out
    // before comparing with S_OK or S_FALSE.
    return (number & DuvalinkIDE::dsReturnFlags) != 0 ? static_cast<HRESULT>(code | bits) : code;
}

// Runs the terminal window's actions. The text outlives a stop and is emptied by a reset or a
// close; the UART writes into it just between start and stop.
HRESULT Documents::terminalRequest(Instance &instance, DWORD flags, const std::string &text)
{
    if ((flags & DuvalinkIDE::dtMask) != DuvalinkIDE::dwTerminal) {
        return Session::fail(E_NOTIMPL, MSG_BAD_WINDOW);
    }
    const DWORD fileAction = flags & DuvalinkIDE::ffActionMask;
    const DWORD action = flags & DuvalinkIDE::daMask;
    // Unlike a document request, a terminal request carries either a file action or a window
    // action, not both.
    if (fileAction != 0 && action != 0) {
        return Session::fail(E_INVALIDARG, MSG_BAD_TERMINAL_ACTION);
    }
    switch (fileAction) {
    case 0:
        break;
    case DuvalinkIDE::ffOpen:
        // Opening a window that is open already changes nothing: its text and a running capture
        // stay.
        m_terminal.m_isOpen = true;
        return S_OK;
    case DuvalinkIDE::ffClose:
        m_terminal.m_isOpen = false;
        m_terminal.m_isStarted = false;
        m_terminal.m_text->clear();
        // Takes the sink away from the memory, so output after the close no longer reaches the
        // text.
        instance.target().memory().setUartSink(nullptr);
        return S_OK;
    // The terminal's text is written as it is, over an existing file.
    case DuvalinkIDE::ffSaveAs: {
        if (!m_terminal.m_isOpen) {
            return Session::fail(DUVALINK_E_ERROR, MSG_TERMINAL_CLOSED);
        }
        if (text.empty()) {
            return Session::fail(E_INVALIDARG, MSG_NO_NEW_NAME);
        }
        const std::string path = resolve(text);
        // Writes what has been collected so far; the capture may be running or stopped.
        if (!replaceFile(path, *m_terminal.m_text)) {
            return Session::fail(DUVALINK_E_ERROR, withWriteError(MSG_CAN_NOT_WRITE + path));
        }
        return S_OK;
    }
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_TERMINAL_ACTION);
    }
    // The window actions below need an open window, even the status query.
    if (!m_terminal.m_isOpen) {
        return Session::fail(DUVALINK_E_ERROR, MSG_TERMINAL_CLOSED);
    }
    switch (action) {
    case DuvalinkIDE::daStart:
        m_terminal.m_isStarted = true;
        // The memory gets the same text object that ffSaveAs writes and daReset empties. Starting
        // does not empty it, so new output follows what an earlier capture left.
        instance.target().memory().setUartSink(m_terminal.m_text);
        return S_OK;
    case DuvalinkIDE::daStop:
        if (!m_terminal.m_isStarted) {
            return S_FALSE;
        }
        m_terminal.m_isStarted = false;
        instance.target().memory().setUartSink(nullptr);
        return S_OK;
    case DuvalinkIDE::daReset:
        // Empties the text in place; a running capture keeps writing into the same object.
        m_terminal.m_text->clear();
        return S_OK;
    case DuvalinkIDE::daStatus:
        // A running capture answers S_FALSE and a stopped one S_OK, matching the codes of an
        // active and an idle document.
        return m_terminal.m_isStarted ? S_FALSE : S_OK;
    default:
        return Session::fail(E_INVALIDARG, MSG_BAD_TERMINAL_ACTION);
    }
}

}  // namespace duvasim
