// The hardware-in-the-loop unit of the debug hardware: its channels with
// their descriptions, and channel values read and written as text.
#pragma once

#include <memory>

#include "core/wrapperbase.h"

namespace velm {

class CHILController : public WrapperBase {
public:
    explicit CHILController(ConnectionMgrSPtr connectionMgr);
    virtual ~CHILController();
};

typedef std::shared_ptr<CHILController> CHILControllerSPtr;

}  // namespace velm
