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
// proxy keeps the document controller's proxy alive.
%typemap(out) velm::CIDEController &getIDEController {
    std::shared_ptr<velm::CIDEController> *smartresult =
        new std::shared_ptr<velm::CIDEController>($1, SWIG_null_deleter());
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(smartresult), $descriptor(std::shared_ptr<velm::CIDEController> *),
                                 SWIG_POINTER_OWN);
    if (!velm_keepAlive($result, swig_obj[0])) {
        Py_XDECREF($result);
        SWIG_exception_fail(SWIG_RuntimeError, "can not tie the IDE controller to its document");
    }
}

%include "analyzers/canalyzerstatus.h"
%include "analyzers/canalyzersessionstatus.h"
%include "analyzers/cdocumentstatus.h"
%include "analyzers/cdocumentcontroller.h"
VELM_BOOL_OVERLOADS_TAKE_ONLY_BOOLS_BEGIN
%include "analyzers/canalyzerdoccontroller.h"
VELM_BOOL_OVERLOADS_TAKE_ONLY_BOOLS_END
%include "analyzers/cterminaldoccontroller.h"



// The legacy profiler controller and its value classes.

