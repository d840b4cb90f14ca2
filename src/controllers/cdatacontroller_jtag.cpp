#include "controllers/cdatacontroller.h"

#include "core/iexception.h"

namespace velm {

void CDataController::jtagScan(DWORD, DWORD, const std::vector<BYTE> &, bool, std::vector<BYTE> &)
{
    VELM_THROW(FeatureNotImplementedException, "jtagScan");
}

void CDataController::readOCDRegister(DWORD, DWORD, std::vector<BYTE> &)
{
    VELM_THROW(FeatureNotImplementedException, "readOCDRegister");
}

void CDataController::writeOCDRegister(DWORD, DWORD, const std::vector<BYTE> &)
{
    VELM_THROW(FeatureNotImplementedException, "writeOCDRegister");
}

void CDataController::setJtagLine(DWORD, BYTE)
{
    VELM_THROW(FeatureNotImplementedException, "setJtagLine");
}

void CDataController::setOcdPortTristate(bool)
{
    VELM_THROW(FeatureNotImplementedException, "setOcdPortTristate");
}

}  // namespace velm
