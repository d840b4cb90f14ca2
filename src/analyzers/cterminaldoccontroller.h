// The IDE's terminal window, driven through the document call. Scripts reach
// only its own operations, none of the document controller's.
#pragma once

#include <memory>
#include <string>

#include "analyzers/cdocumentcontroller.h"

namespace velm {

class CTerminalDocController : private CDocumentController {
public:
    // Opens the terminal window.
    explicit CTerminalDocController(ConnectionMgrSPtr connectionMgr);
    ~CTerminalDocController() override;

    void close();
    void start();
    void stop();
    // Empties the window.
    void reset();
    void saveAs(const std::string &fileName);
};

typedef std::shared_ptr<CTerminalDocController> CTerminalDocControllerSPtr;

}  // namespace velm
