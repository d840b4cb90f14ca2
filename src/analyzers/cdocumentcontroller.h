// One document of the IDE named by its file (an analyzer recording, a text
// document), with the file and session operations every analyzer document
// inherits, and the one call through which every document is driven.
#pragma once

#include <memory>
#include <string>

#include "core/wrapperbase.h"
#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

class CDocumentController : public WrapperBase {
public:
    static const char *const MSG_S_FALSE;
    static const char *const MSG_S_STATUS_1;
    static const char *const MSG_INVALID_OPEN_MODE;

    // Opens or creates the document: open mode "u" (or "r") opens it, "w"
    // opens or creates it and clears its recording, "a" opens or creates it
    // keeping the recording; an empty file name asks the user.
    CDocumentController(ConnectionMgrSPtr connectionMgr, const std::string &fileName,
                        const std::string &openMode);
    // The document stays open in the IDE.
    ~CDocumentController() override;

    void start();
    void start1();
    void stop();
    void resume();
    void reset(DuvalinkIDE::EDocumentResetParameter parameter);
    void close();
    void closeDiscard();
    void closeAll();
    void save();
    // On success later calls address the document under fileName.
    void saveAs(const std::string &fileName, bool overwrite = false);
    void saveCopy(const std::string &fileName);
    void saveAsPrompt();
    void setMarker(int position);
    void clearMarker();
    void setFocus(int value);

    // The connection's IDE interface, for scripts that call it themselves.
    DuvalinkIDE *getDuvalinkIDE();

    // "/Document/" and the file name, quoted when it holds a blank.
    static std::string getDocumentOptionURL(const std::string &fileName);

protected:
    // No record and no document call.
    CDocumentController(ConnectionMgrSPtr connectionMgr, const std::string &fileName);

    // The result code of DuvalinkIDE::Document, status bits included, when it
    // counts as success for the action of flags; otherwise throws. method is
    // the caller's qualified name; fileName and text may be null.
    HRESULT document(const std::string &method, DWORD flags, const char *fileName, const char *text,
                     DWORD number);

    // The name every document call of this object passes.
    std::string m_strFileName;
};

typedef std::shared_ptr<CDocumentController> CDocumentControllerSPtr;

}  // namespace velm
