#include "core/cumiexception.h"

CUMIException::CUMIException(WORD code, const std::string &message,
                             const char *file, int line, const char *method)
    : velm::ExceptionOf<CUMIException>(message, file, line, method), m_wErrorCode(code)
{
    IException::addData("err_code", static_cast<int>(code));
}

std::string CUMIException::getJavaClassName() const
{
    return "java/io/IOException";
}

int CUMIException::getPythonTypeIndex() const
{
    return 7;
}
