/*
 * Writes a trace export format and its settings into a trace document as options. The concrete
 * setOptions methods join the document name and an option name into a path and pass it to the
 * controller with a string or a DWORD, while the base turns the format kind into the constant that
 * names it. Setters only change the object and return it for chaining, so they must run before
 * setOptions; a later change reaches the document only through another call. They check nothing:
 * an enum value outside its list is refused when its text is asked for.
 */
#include "analyzers/ctraceformatbase.h"

#include "analyzers/canalyzerdoccontroller.h"
#include "controllers/cidecontroller.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_INVALID_FORMAT[] = "Invalid trace export format!";
const char MSG_INVALID_HEADER_VERSION[] = "Invalid trace Binary header version!";

const char DOCUMENT_PREFIX[] = "/Document/";
const char EXPORT_PREFIX[] = "/TraceExport.";

// The export options take the document's name bare, even with a blank.
std::string exportOptionURL(const std::string &fileName, const char *option)
{
    // For "trace.trd" and "CSV.Separator" this gives
    // "/Document/trace.trd/TraceExport.CSV.Separator". EXPORT_PREFIX ends in a dot, so option
    // names are passed without a leading one.
    return DOCUMENT_PREFIX + fileName + EXPORT_PREFIX + option;
}

// Switches go to the controller as the numbers 1 and 0, in the same DWORD type as the other
// numeric options.
DWORD flag(bool value)
{
    return value ? 1u : 0u;
}

}  // namespace

// The switch has no default label, so a compiler can warn when a new format kind lacks its case
// here.
std::string CTraceFormatBase::getExportFormatAsStr() const
{
    switch (m_exportFormat) {
    case EFmtText:
        return CAnalyzerDocController::exportTrcAsText;
    case EFmtCSV:
        return CAnalyzerDocController::exportTrcAsCSV;
    case EFmtBinary:
        return CAnalyzerDocController::exportTrcAsBinary;
    case EFmtXML:
        return CAnalyzerDocController::exportTrcAsXML;
    }
    // Reached only when the stored number matches none of the four kinds, for example after a cast
    // from int; the number travels with the exception.
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_FORMAT).addData("format", static_cast<int>(m_exportFormat));
}

void CTraceTextExportFormat::setOptions(CIDEController &ideController, const std::string &fileName)
{
    ideController.setOption(exportOptionURL(fileName, "Text.ContentLen"), static_cast<DWORD>(m_contentLen));
}

// Kept as given; the conversion to DWORD takes place in setOptions.
CTraceTextExportFormat &CTraceTextExportFormat::setContentLen(int contentLen)
{
    m_contentLen = contentLen;
    return *this;
}

void CTraceCSVExportFormat::setOptions(CIDEController &ideController, const std::string &fileName)
{
    // The separator is sent as text and unchanged, the two switches as numbers.
    ideController.setOption(exportOptionURL(fileName, "CSV.Separator"), m_separator);
    ideController.setOption(exportOptionURL(fileName, "CSV.ColumnHeaders"), flag(m_isColumnHeaders));
    ideController.setOption(exportOptionURL(fileName, "CSV.FunctionTree"), flag(m_isFunctionTree));
}

CTraceCSVExportFormat &CTraceCSVExportFormat::setSeparator(const std::string &separator)
{
    m_separator = separator;
    return *this;
}

CTraceCSVExportFormat &CTraceCSVExportFormat::setColumnHeaders(bool isColumnHeaders)
{
    m_isColumnHeaders = isColumnHeaders;
    return *this;
}

CTraceCSVExportFormat &CTraceCSVExportFormat::setFunctionTree(bool isFunctionTree)
{
    m_isFunctionTree = isFunctionTree;
    return *this;
}

// The header gives the switches no default values, so a switch missing from this list would start
// out indeterminate. Seven start on: index, time, address, memory area, data, bus status and
// source line. The other ten start off.
CTraceXMLExportFormat::CTraceXMLExportFormat()
    : CTraceFormatBase(EFmtXML),
      m_isIndex(true),
      m_isTime(true),
      m_isTraceSourceId(false),
      m_isAddress(true),
      m_isMemArea(true),
      m_isData(true),
      m_isBusStatus(true),
      m_isDasm(false),
      m_isDasmData(false),
      m_isDasmAddress(false),
      m_isFunction(false),
      m_isLabel(false),
      m_isSourceLine(true),
      m_isActivity(false),
      m_isAUX(false),
      m_isOCT(false),
      m_isUseIndent(false)
{
}

void CTraceXMLExportFormat::setOptions(CIDEController &ideController, const std::string &fileName)
{
    // The IDE's order: bus status comes after activity.
    const struct {
        // A row pairs an option name with the switch's value at the time of the call. A new switch
        // needs its own row, or its setter would have no effect on the export.
        const char *option;
        bool value;
    } items[] = {{"XML.Index", m_isIndex},
                 {"XML.Time", m_isTime},
                 {"XML.SourceID", m_isTraceSourceId},
                 {"XML.Address", m_isAddress},
                 {"XML.MemArea", m_isMemArea},
                 {"XML.Data", m_isData},
                 {"XML.Dasm", m_isDasm},
                 {"XML.DasmData", m_isDasmData},
                 {"XML.DasmAddress", m_isDasmAddress},
                 {"XML.Function", m_isFunction},
                 {"XML.Label", m_isLabel},
                 {"XML.SourceLine", m_isSourceLine},
                 {"XML.Activity", m_isActivity},
                 {"XML.BusStatus", m_isBusStatus},
                 {"XML.AUX", m_isAUX},
                 {"XML.OCT", m_isOCT},
                 {"XML.Indent", m_isUseIndent}};
    // Switches that are off are written too, as 0, so the outcome does not depend on what an
    // earlier export left in the document.
    for (const auto &item : items) {
        ideController.setOption(exportOptionURL(fileName, item.option), flag(item.value));
    }
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setIndex(bool is)
{
    m_isIndex = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setTime(bool is)
{
    m_isTime = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setTraceSourceId(bool is)
{
    m_isTraceSourceId = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setAddress(bool is)
{
    m_isAddress = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setMemArea(bool is)
{
    m_isMemArea = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setData(bool is)
{
    m_isData = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setBusStatus(bool is)
{
    m_isBusStatus = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setDasm(bool is)
{
    m_isDasm = is;
    return *this;
}

// The switches do not influence one another. With m_isDasm false and this one true, setOptions
// sends XML.Dasm as 0 and XML.DasmData as 1.
CTraceXMLExportFormat &CTraceXMLExportFormat::setDasmData(bool is)
{
    m_isDasmData = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setDasmAddress(bool is)
{
    m_isDasmAddress = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setFunction(bool is)
{
    m_isFunction = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setLabel(bool is)
{
    m_isLabel = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setSourceLine(bool is)
{
    m_isSourceLine = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setActivity(bool is)
{
    m_isActivity = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setAUX(bool is)
{
    m_isAUX = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setOCT(bool is)
{
    m_isOCT = is;
    return *this;
}

CTraceXMLExportFormat &CTraceXMLExportFormat::setUseIndent(bool is)
{
    m_isUseIndent = is;
    return *this;
}

// The default mask is 1 + 2 + 4 + 8 + 16 + 32 + 256 = 319. On-chip data (64), AUX (128) and the
// trace source id (512) stay out until addTraceItem or setTraceItemFlags brings them in.
CTraceBinExportFormat::CTraceBinExportFormat()
    : CTraceFormatBase(EFmtBinary),
      m_isHeader(true),
      m_headerVersion(EHeaderVer2),
      m_numOfCpuBuses(1),
      m_numMAUs(4),
      m_numBusStatusBytes(4),
      m_presenceFlags(EDataItem | EAddressItem | EMemAreaItem | ETimeStampItem | EBusStatusItem | ESampleIndexItem |
                      EPresenceFlagsItem)
{
}

// The counts of CPU buses, MAUs and bus status bytes are not sent; they stay in the object for its
// getters.
void CTraceBinExportFormat::setOptions(CIDEController &ideController, const std::string &fileName)
{
    ideController.setOption(exportOptionURL(fileName, "Bin.Header"), flag(m_isHeader));
    // Written whether or not the header is on.
    ideController.setOption(exportOptionURL(fileName, "Bin.HeaderVersion"), getHeaderVersionAsStr());
    // Ties an option name to its presence bit. With the default mask 319, Bin.Data is written as 1
    // and Bin.SourceID as 0.
    const struct {
        const char *option;
        EPresenceFlags item;
    } items[] = {{"Bin.SampleFlags", EPresenceFlagsItem}, {"Bin.Data", EDataItem},
                 {"Bin.Address", EAddressItem},           {"Bin.AddressMemArea", EMemAreaItem},
                 {"Bin.Time", ETimeStampItem},            {"Bin.SourceID", ETraceSourceIdItem},
                 {"Bin.BusStatus", EBusStatusItem},       {"Bin.SampleIndex", ESampleIndexItem},
                 {"Bin.OnChipData", EOCDItem},            {"Bin.Aux", EAUXItem}};
    for (const auto &item : items) {
        ideController.setOption(exportOptionURL(fileName, item.option), flag(isTraceItem(item.item)));
    }
}

CTraceBinExportFormat &CTraceBinExportFormat::setHeader(bool isHeader)
{
    m_isHeader = isHeader;
    return *this;
}

CTraceBinExportFormat &CTraceBinExportFormat::setHeaderVersion(EHeaderVersion headerVersion)
{
    m_headerVersion = headerVersion;
    return *this;
}

CTraceBinExportFormat &CTraceBinExportFormat::setNumOfCpuBuses(int numOfCpuBuses)
{
    m_numOfCpuBuses = numOfCpuBuses;
    return *this;
}

CTraceBinExportFormat &CTraceBinExportFormat::setNumMAUs(int numMAUs)
{
    m_numMAUs = numMAUs;
    return *this;
}

CTraceBinExportFormat &CTraceBinExportFormat::setNumBusStatusBytes(int numBusStatusBytes)
{
    m_numBusStatusBytes = numBusStatusBytes;
    return *this;
}

// Items not named in the argument are dropped: passing 3 leaves only data and address.
CTraceBinExportFormat &CTraceBinExportFormat::setTraceItemFlags(uint16_t presenceFlags)
{
    m_presenceFlags = presenceFlags;
    return *this;
}

// The OR is computed as int, hence the cast back to 16 bits. Adding AUX to the default gives 319 |
// 128 = 447; adding an item already present changes nothing.
CTraceBinExportFormat &CTraceBinExportFormat::addTraceItem(EPresenceFlags item)
{
    m_presenceFlags = static_cast<uint16_t>(m_presenceFlags | item);
    return *this;
}

// Inverting the item keeps the other bits as they are: 319 & ~4 = 315 drops only the memory area.
// Removing an absent item has no effect.
CTraceBinExportFormat &CTraceBinExportFormat::removeTraceItem(EPresenceFlags item)
{
    m_presenceFlags = static_cast<uint16_t>(m_presenceFlags & ~item);
    return *this;
}

// Compares with zero, not with item, because the masked result is the bit's own value, such as
// 256.
bool CTraceBinExportFormat::isTraceItem(EPresenceFlags item) const
{
    return (m_presenceFlags & item) != 0;
}

// The only place where the header version is checked. setOptions calls it for its second option,
// so an unknown version throws before the presence options are written.
std::string CTraceBinExportFormat::getHeaderVersionAsStr() const
{
    switch (m_headerVersion) {
    case EHeaderVer1:
        return "Version1";
    case EHeaderVer2:
        return "Version2";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_HEADER_VERSION)
        .addData("headerVersion", static_cast<int>(m_headerVersion));
}

}  // namespace velm
