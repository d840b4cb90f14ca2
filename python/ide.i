// IDE: options, services, dynamic option lists, windows and information of
// the IDE (CIDEController with its records) and its workspace.
%{
#include "controllers/cidecontroller.h"
#include "controllers/coptionvalue.h"
#include "controllers/cworkspacecontroller.h"
#include "duvalink.h"

#include <cstring>
%}

%shared_ptr(velm::CIDEController)
// The controllers' base stays inside the library.
%warnfilter(401) velm::CIDEController;
%warnfilter(401) velm::CWorkspaceController;

// The option record of the connection library, as scripts see it: a copy
// without the text pointers, which point into the holder and would outlive
// it in a script; the holder gives its texts itself.
%nodefaultctor SOptionValue;
struct SOptionValue {
    DWORD m_dwSize;
    char m_cPathSeparator;
    char m_cValueSeparator;
    char m_cOptionSeparator;
    BYTE m_bySideEffects;
    DWORD m_dwStringOutSize;
    DWORD m_dwInteger;
    double m_dFloat;
};
%ignore velm::COptionValue::getOptionValue;
%ignore velm::COptionValue::getOutputBuffer;
%rename(getOptionValue) velm::COptionValue::optionValueCopy;
%rename(getOutputBuffer) velm::COptionValue::outputText;
%extend velm::COptionValue {
    SOptionValue optionValueCopy() { return $self->getOptionValue(); }
    // Up to the buffer's end, whether or not the IDE terminated the text.
    std::string outputText()
    {
        const SOptionValue &record = $self->getOptionValue();
        const char *end = static_cast<const char *>(memchr(record.m_pszStringOut, 0, record.m_dwStringOutSize));
        return std::string(record.m_pszStringOut,
                           end != nullptr ? static_cast<size_t>(end - record.m_pszStringOut) : record.m_dwStringOutSize);
    }
}

// The IDE interface that the workspace controller hands out, with its flags
// and the operations whose every parameter a script can pass.
VELM_LIBRARY_INTERFACE(DuvalinkIDE)
class DuvalinkIDE {
public:
    enum EApplicationFlags {
        afWindowActivate = 1, afWindowMinimize = 2, afWindowRestore = 3, afWindowMaximize = 4,
        afWindowMove = 5, afWindowMask = 0xF, afHookMsgBoxSet = 0x10, afHookMsgBoxClr = 0x20,
        afHookMsgBoxGet = 0x30, afHookMsgBoxAll = 0x40, afHookMsgBoxAllClr = 0x50, afHookMsgBoxMask = 0x70,
        afKADRO_Disconnect = 0x100, afKADRO_Mask = 0xF00
    };
    enum EFileFlags {
        ffClose = 1, ffCloseAll = 2, ffSave = 3, ffSaveAs = 4, ffSaveAsPrompt = 5, ffSaveAll = 6, ffNew = 7,
        ffNewPrompt = 8, ffOpen = 9, ffOpenPrompt = 10, ffCloseDiscard = 11, ffSaveAsOverwrite = 12,
        ffOpenOrNew = 13, ffSaveCopyAsOverwrite = 14, ffIsOpen = 15, ffActionMask = 0xF, ffCreateObjectOnly = 0x10
    };
    // The rest of the document call's flag word, its parameters and the
    // status bits of its result: unsigned, as the top bits are used.
    static const DWORD dmMarkSet = 0x10000;
    static const DWORD dmMarkClear = 0x20000;
    static const DWORD dmMarkPos = 0x30000;
    static const DWORD dmMarkMask = 0x30000;
    static const DWORD dfFocus = 0x40000;
    static const DWORD dfSpecialWindow = 0x80000;
    static const DWORD dtText = 0;
    static const DWORD dtAnalyzer = 0x1000000;
    static const DWORD dtCodeCoverage = 0x2000000;
    static const DWORD dtDataCoverage = 0x3000000;
    static const DWORD dtMask = 0xF000000;
    static const DWORD dwTerminal = 0x1000000;
    static const DWORD dwDisassembly = 0x2000000;
    static const DWORD dwBreakpoints = 0x3000000;
    static const DWORD daStart = 0x10000000;
    static const DWORD daStop = 0x20000000;
    static const DWORD daStatus = 0x30000000;
    static const DWORD daResume = 0x40000000;
    static const DWORD daSelect = 0x50000000;
    static const DWORD daExport = 0x60000000;
    static const DWORD daExportV = 0x70000000;
    static const DWORD daSetExportFormat = 0x80000000;
    static const DWORD daDeactivate = 0x90000000;
    static const DWORD daReset = 0xA0000000;
    static const DWORD daStart1 = 0xB0000000;
    static const DWORD daAbort = 0xC0000000;
    static const DWORD daDirty = 0xD0000000;
    static const DWORD daMask = 0xF0000000;
    static const DWORD deFormatMask = 0xFF;
    static const DWORD deScopeAll = 0;
    static const DWORD deScopeSelection = 0x100;
    static const DWORD deScopeMask = 0xF00;
    static const DWORD drContent = 1;
    static const DWORD drItem = 2;
    static const DWORD drConfigAll = 0x10;
    static const DWORD drConfigSelected = 0x20;
    static const DWORD drConfigPresetInit = 0x30;
    static const DWORD drConfigPresetApply = 0x40;
    static const DWORD drConfigMask = 0xF0;
    static const DWORD drItemMask = 0xFF000000;
    static const DWORD dsReturnFlags = 1;
    static const DWORD dsDomainDefault = 0;
    static const DWORD dsDomainSession = 2;
    static const DWORD dsDomainDocument = 4;
    static const DWORD dsDomainMask = 0xE;
    static const DWORD asStopSamplingOrAnalyzingAndWait = 0;
    static const DWORD asSampling = 1;
    static const DWORD asUploading = 2;
    static const DWORD asAnalyzing = 3;
    static const DWORD asSerializing = 4;
    static const DWORD asStopActionMask = 0xF;
    static const DWORD sfaErrorsInBuffer = 0x100;
    static const DWORD sfaBufferOverrun = 0x200;
    static const DWORD sfaLoading = 0x400;
    static const DWORD sfaRecordingError = 0x800;
    static const DWORD sfaWaiting = 0x1000;
    static const DWORD sfaEmpty = 0x2000;
    static const DWORD sfaOpening = 0x4000;
    static const DWORD sfasRecorderIdle = 0;
    static const DWORD sfasRecorderWaiting = 0x100;
    static const DWORD sfasRecorderSampling = 0x200;
    static const DWORD sfasRecorderMask = 0x300;
    static const DWORD sfasLoading = 0x400;
    static const DWORD sfasAnalyzing = 0x800;
    static const DWORD sfasOverrun = 0x4000;
    static const DWORD sfasError = 0x8000;
    static const DWORD sfadSerializing = 0x100;
    static const DWORD sfadNoData = 0x200;
    static const DWORD sfadIsDirty = 0x400;
    static const DWORD sfadCanStart = 0x800;

    HRESULT Document(DWORD flags, const char *fileName, const char *text, DWORD number);
    HRESULT Workspace(DWORD flags, const char *fileName);
};

// Internals of the controllers that scripts do not call.
%ignore velm::COptionValue::operator=;
%ignore velm::COptionValue::INITIAL_BUFFER_SIZE;
%ignore velm::CIDEController::getNextToken;
%ignore velm::CIDEController::application;
%ignore velm::CIDEController::getCorvaneCapabilities;
%ignore velm::CWorkspaceController::workspace;
// The IDE's option descriptors and menu structures come with the script's
// claim, which release ends; their items and lists (descriptors.i) keep them
// alive, so that nothing a script holds dangles after release.
%include "pluginobjects.swg"
VELM_PLUGIN_ROOT(DataDescriptor::IDescriptor)
VELM_PLUGIN_ROOT(velm::IMenuStructure)

// setOption with a URL takes its forms in the order of their declaration: a
// str the string form, None the character-pointer form (an empty text), an
// integer the int64 form, which writes its signed decimal text, and a float
// the double form. So an integer never reaches the DWORD form, which writes
// the integer value; scripts choose that one with setOption_u32 (and the
// others with setOption_str, setOption_i64 and setOption_f64). Ranked just
// before the unsigned 32-bit forms (SWIG_TYPECHECK_UINT32, 40).
%typemap(typecheck, precedence=39) int64_t const value "$typemap(typecheck, int64_t)"
// As the string form refuses None (a null reference), None goes on to the
// character-pointer form. A str may take either text form: both write the
// same text, so SWIG's note that one shadows the other is not a fault.
%warnfilter(509) velm::CIDEController::setOption;
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING, fragment="SWIG_AsPtr_std_string") const std::string &value {
    $1 = $input != Py_None && SWIG_CheckState(SWIG_AsPtr_std_string($input, (std::string **)0));
}

%apply unsigned int { DWORD };

%include "controllers/coptionvalue.h"
VELM_BOOL_BESIDE_NUMBERS_BEGIN(value)
%include "controllers/cidecontroller.h"
VELM_BOOL_BESIDE_NUMBERS_END(value)
%typemap(typecheck) int64_t const value;
%typemap(typecheck) const std::string &value;
%include "controllers/cworkspacecontroller.h"
