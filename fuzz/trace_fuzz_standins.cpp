// The trace readers' fuzz targets link the export formats, whose option
// writes need the IDE controller and the export-format names of the analyzer
// documents. The readers never write options, so these stand-ins keep the
// connection out of the targets.
#include "analyzers/canalyzerdoccontroller.h"
#include "controllers/cidecontroller.h"
#include "core/iexception.h"

namespace velm {

const std::string CAnalyzerDocController::exportTrcAsText = "Text";
const std::string CAnalyzerDocController::exportTrcAsCSV = "CSV";
const std::string CAnalyzerDocController::exportTrcAsBinary = "Binary";
const std::string CAnalyzerDocController::exportTrcAsXML = "XML";

void CIDEController::setOption(const std::string &url, const std::string &)
{
    throw VELM_EXC(FeatureNotImplementedException, "No IDE in a fuzz target!").addData("url", url);
}

void CIDEController::setOption(const std::string &url, DWORD)
{
    throw VELM_EXC(FeatureNotImplementedException, "No IDE in a fuzz target!").addData("url", url);
}

} // namespace velm
