#include "controllers/chilcontroller.h"

#include <utility>

namespace velm {

CHILController::CHILController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    m_strObjectName = "hilCtrl";
}

CHILController::~CHILController() = default;

}  // namespace velm
