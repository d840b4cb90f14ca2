/*
 * Translates the export format enum into the text that the IDE expects and writes that text as an
 * option of one document. The derived format classes in the header only choose the enum value; the
 * translation and the option path are shared here.
 */
#include "analyzers/ccoverageformatbase.h"

#include "analyzers/canalyzerdoccontroller.h"
#include "controllers/cidecontroller.h"
#include "core/iexception.h"

namespace velm {

const char *const CCoverageFormatBase::MSG_INVALID_FORMAT = "Invalid export format enum value!";

namespace {

const char DOCUMENT_PREFIX[] = "/Document/";
const char FORMAT_OPTION[] = "/Coverage.Export.Format";

}  // namespace

CCoverageFormatBase::CCoverageFormatBase(EExportFormat exportFormat) : m_exportFormat(exportFormat) {}

CCoverageFormatBase::~CCoverageFormatBase() {}

std::string CCoverageFormatBase::getExportFormatAsStr() const
{
    switch (m_exportFormat) {
    case EFmtHTML:
        return CAnalyzerDocController::exportCCAsHTML;
    case EFmtText:
        return CAnalyzerDocController::exportCCAsText;
    case EFmtXML:
        return CAnalyzerDocController::exportCCAsXML;
    case EFmtCSV:
        return CAnalyzerDocController::exportCCAsCSV;
    case EFmtGCOV:
        return CAnalyzerDocController::exportCCAsGCOV;
    }
    // Reached by a number cast to the enum that names no format: 7 throws with exportFmtEnum 7.
    // setOptions then writes nothing.
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_FORMAT)
        .addData("exportFmtEnum", static_cast<int>(m_exportFormat));
}

void CCoverageFormatBase::setOptions(CIDEController &ideController, const std::string &fileName)
{
    ideController.setOption(DOCUMENT_PREFIX + fileName + FORMAT_OPTION, getExportFormatAsStr());
}

}  // namespace velm
