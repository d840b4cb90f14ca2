// Failure of the IDE's device-programming unit, with the unit's error code.
// It lives outside the namespace, as scripts and stored names know it.
#pragma once

#include "core/iexception.h"

class CUMIException : public velm::ExceptionOf<CUMIException> {
public:
    CUMIException(WORD code, const std::string &message,
                  const char *file, int line, const char *method);
    // The message is the code's text.
    CUMIException(WORD code, const char *file, int line, const char *method);

    // The unit's text of an error code; "Unknown error code <code>" for a
    // code without one.
    static std::string errorCodeText(WORD code);

    WORD getErrorCode() const { return m_wErrorCode; }
    std::string getJavaClassName() const override;
    int getPythonTypeIndex() const override;

private:
    WORD m_wErrorCode;
};
