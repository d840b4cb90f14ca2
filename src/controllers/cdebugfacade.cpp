#include "controllers/cdebugfacade.h"

namespace velm {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters of a qualified symbol name after its first one: a member
// path (s.field), a module ("file.c"#function) and a display suffix (,h).
bool isSymbolNameChar(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == ':' || c == '"' || c == '.' || c == '#' ||
           c == ',';
}

}  // namespace

CDebugFacade::CDebugFacade(ConnectionMgrSPtr connectionMgr)
    : m_addressCtrl(connectionMgr), m_breakpointCtrl(connectionMgr), m_dataCtrl(connectionMgr),
      m_executionCtrl(connectionMgr), m_loaderCtrl(connectionMgr)
{
}

CDebugFacade::~CDebugFacade() = default;

std::string CDebugFacade::adjustAddressExpression(const std::string &expression)
{
    if (!expression.empty()) {
        const char first = expression[0];
        if (!isAsciiLetter(first) && first != '_' && first != '"') {
            return expression;
        }
        for (size_t i = 1; i < expression.size(); ++i) {
            if (!isSymbolNameChar(expression[i])) {
                return expression;
            }
        }
    }
    return "&" + expression;
}

int CDebugFacade::runUntilExpression(const std::string &expression, ETimeoutMode timeoutMode)
{
    const CValueType value = m_dataCtrl.evaluate(DuvalinkDebug::fMonitor, adjustAddressExpression(expression));
    // Throws for a value that is no address, so that nothing runs.
    const CAddress address = value.getAddress();
    return m_executionCtrl.runUntilAddress(static_cast<BYTE>(address.m_iArea), address.m_aAddress, timeoutMode,
                                           true);
}

}  // namespace velm
