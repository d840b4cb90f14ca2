// The IDE's build status as the project controller's getStatus reads it:
// the build manager's state and the last operation's errors and warnings.
#pragma once

#include "platform/wintypes.h"

namespace velm {

class CProjectController;

class CBuildStatus {
public:
    DWORD getNumErrors() const { return m_dwNumErrors; }
    DWORD getNumWarnings() const { return m_dwNumWarnings; }
    bool isIdle() const { return m_dwState == STATE_IDLE; }
    bool isIdleWError() const { return m_dwState == STATE_IDLE_WITH_ERROR; }
    bool isConfigError() const { return m_dwState == STATE_CONFIG_ERROR; }
    bool isActive() const { return m_dwState == STATE_ACTIVE; }

private:
    friend class CProjectController;

    static constexpr DWORD STATE_IDLE = 0;
    static constexpr DWORD STATE_IDLE_WITH_ERROR = 1;
    static constexpr DWORD STATE_CONFIG_ERROR = 2;
    static constexpr DWORD STATE_ACTIVE = 3;

    CBuildStatus(DWORD state, DWORD numErrors, DWORD numWarnings)
        : m_dwState(state), m_dwNumErrors(numErrors), m_dwNumWarnings(numWarnings)
    {
    }

    DWORD m_dwState;
    DWORD m_dwNumErrors;
    DWORD m_dwNumWarnings;
};

}  // namespace velm
