/*
 * Names the export format for the IDE and writes the options peculiar to each format.
 * CProfilerExportConfig::setOptions first asks for the format's name and then calls the virtual
 * setOptions, where CSV and XML write their stored settings below the document's path. Text1 works
 * differently: its options are read and written at once through a controller and are not stored in
 * the object.
 */
#include "analyzers/cprofilerformatbase.h"

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/cprofilercontroller2.h"
#include "controllers/cidecontroller.h"
#include "core/argumentcheck.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_INVALID_FORMAT[] = "Invalid export format enum value!";

const char DOCUMENT_PREFIX[] = "/Document/";
const char CSV_PREFIX[] = "/ProfilerExport.Export.CSV.";
const char XML_PREFIX[] = "/ProfilerExport.Export.XML.";
// Has no leading slash, unlike the two prefixes above, because it is handed to
// getDocumentOptionURL as a part and is not joined to DOCUMENT_PREFIX.
const char TEXT1_SUFFIX[] = "ProfilerExport.Export.Text1.";

// Text1 options go through the controller's document option URL, which
// quotes a name with a blank.
std::string text1OptionURL(const CProfilerController2SPtr &controller, const std::string &optionName)
{
    return controller->getDocumentOptionURL(TEXT1_SUFFIX + optionName);
}

}  // namespace

// The value is fixed by the constructor of the concrete format. A new format needs a case here, or
// the export's Type option cannot be written and this throws.
std::string CProfilerFormatBase::getExportFormatAsStr() const
{
    switch (m_exportFormat) {
    case EFmtText:
        return CAnalyzerDocController::exportProfilerAsText;
    case EFmtXML:
        return CAnalyzerDocController::exportProfilerAsXML;
    case EFmtCSV:
        return CAnalyzerDocController::exportProfilerAsCSV;
    case EFmtText1:
        return CAnalyzerDocController::exportProfilerAsText1;
    case EFmtBTF:
        return CAnalyzerDocController::exportProfilerAsBTF;
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_FORMAT)
        .addData("exportFmtEnum", static_cast<int>(m_exportFormat));
}

void CProfilerTextExportFormat::setOptions(CIDEController &, const std::string &) {}

// Nothing is left to write here, since setOption has already sent each value to the IDE.
void CProfilerText1ExportFormat::setOptions(CIDEController &, const std::string &) {}

std::string CProfilerText1ExportFormat::getOption(const CProfilerController2SPtr &controller,
                                                  const std::string &optionName)
{
    VELM_REQUIRE_ARGUMENT(controller);
    return controller->getIDEController().getOptionStr(text1OptionURL(controller, optionName));
}

// Writes immediately to the document of the given controller, so the value belongs to that
// document and does not follow this object to another one.
CProfilerText1ExportFormat &CProfilerText1ExportFormat::setOption(const CProfilerController2SPtr &controller,
                                                                  const std::string &optionName,
                                                                  const std::string &value)
{
    VELM_REQUIRE_ARGUMENT(controller);
    controller->getIDEController().setOption(text1OptionURL(controller, optionName), value);
    return *this;
}

void CProfilerCSVExportFormat::setOptions(CIDEController &ideController, const std::string &fileName)
{
    // For a document named Perf the path is "/Document/Perf/ProfilerExport.Export.CSV.Delimiter".
    // The delimiter is passed on unchecked, even when empty.
    ideController.setOption(DOCUMENT_PREFIX + fileName + CSV_PREFIX + "Delimiter", m_delimiter);
}

CProfilerCSVExportFormat &CProfilerCSVExportFormat::setDelimiter(const std::string &delimiter)
{
    m_delimiter = delimiter;
    return *this;
}

void CProfilerXMLExportFormat::setOptions(CIDEController &ideController, const std::string &fileName)
{
    const std::string prefix = DOCUMENT_PREFIX + fileName + XML_PREFIX;
    ideController.setOption(prefix + "TimelineBinary", m_isTimelineBinary);
    ideController.setOption(prefix + "Indent", m_isUseIndent);
}

// A reader must be told the same choice: CProfilerData2::createInstance needs isBinaryTimeline
// true to open the ".BIN" file.
CProfilerXMLExportFormat &CProfilerXMLExportFormat::setTimelineBinary(bool isTimelineBinary)
{
    m_isTimelineBinary = isTimelineBinary;
    return *this;
}

CProfilerXMLExportFormat &CProfilerXMLExportFormat::setUseIndent(bool isUseIndent)
{
    m_isUseIndent = isUseIndent;
    return *this;
}

void CProfilerBTFExportFormat::setOptions(CIDEController &, const std::string &) {}

}  // namespace velm
