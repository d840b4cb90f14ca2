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

// The IDE interface that the workspace controller hands out, with its flags.
// Scripts only hold it: a call through it could outlive the connection.
%nodefaultctor DuvalinkIDE;
%nodefaultdtor DuvalinkIDE;
class DuvalinkIDE {
public:
    enum EApplicationFlags {
        afWindowActivate = 1, afWindowMinimize = 2, afWindowRestore = 3, afWindowMaximize = 4,
        afWindowMove = 5, afWindowMask = 0xF, afHookMsgBoxSet = 0x10, afHookMsgBoxClr = 0x20,
        afHookMsgBoxGet = 0x30, afHookMsgBoxAll = 0x40, afHookMsgBoxAllClr = 0x50, afHookMsgBoxMask = 0x70,
        afKADRO_Disconnect = 0x100, afKADRO_Mask = 0xF00
    };
    enum EFileFlags {
        ffClose = 1, ffCloseAll = 2, ffSave = 3, ffSaveAs = 4, ffSaveAll = 6, ffNew = 7, ffOpen = 9,
        ffCloseDiscard = 11, ffActionMask = 0xF
    };
};

// Internals of the controllers that scripts do not call.
%ignore velm::COptionValue::operator=;
%ignore velm::COptionValue::INITIAL_BUFFER_SIZE;
%ignore velm::CIDEController::getNextToken;
%ignore velm::CIDEController::application;
%ignore velm::CIDEController::getCorvaneCapabilities;
%ignore velm::CWorkspaceController::workspace;
// The IDE's descriptor and menu objects stay with C++ callers: a script could
// keep using one after giving it back.
%ignore velm::CIDEController::getOptionDataDescriptor;
%ignore velm::CIDEController::getMenuStructure;
%ignore velm::CIDEController::release;
// A Python integer takes the DWORD form of setOption when it fits, else the
// int64 form, which writes its text (negative numbers among them); scripts
// may choose the type through setOption_str, setOption_u32, setOption_i64 and
// setOption_f64. A str takes the string form.
%ignore velm::CIDEController::setOption(const std::string &, const char *);

%apply unsigned int { DWORD };

%include "controllers/coptionvalue.h"
VELM_BOOL_OVERLOADS_TAKE_ONLY_BOOLS_BEGIN
%include "controllers/cidecontroller.h"
VELM_BOOL_OVERLOADS_TAKE_ONLY_BOOLS_END
%include "controllers/cworkspacecontroller.h"
