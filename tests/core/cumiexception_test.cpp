/*
 * Checks what a CUMIException makes of a numeric code: its message, data section and method name.
 * One table runs codes on both sides of the known ranges through the constructor, and a second
 * test throws an exception with a text of its own.
 */
#include "core/cumiexception.h"

#include <gtest/gtest.h>

#include <string>

namespace velm {
namespace {

TEST(CUMIExceptionTest, FromACodeAloneTheMessageIsTheCodesText)
{
    const struct {
        WORD m_wCode;
        const char *m_pszText;
    } cases[] = {
        {0, "UMI operation succeeded!"},
        {1, "Operation failed!"},
        {20, "RAM for monitor is not initialized!"},
        {21, "Unknown error code 21"},
        {99, "Unknown error code 99"},
        {100, "Could not open .FLASH file / invalid FLASH file format!"},
        {103, "Unknown error code 103"},
        {123, "Monitor buffer is too small for a required read size!"},
        {129, "UMI monitor has unexpectedly stopped (watchdog reset?)!"},
        {130, "Unknown error code 130"},
        {200, "Unknown error code 200"},
        {65535, "Unknown error code 65535"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_wCode);
        const CUMIException e(c.m_wCode, "/src/x/cumicontroller.cpp", 42, "velm::CUMIController::read");
        EXPECT_EQ(c.m_wCode, e.getErrorCode());
        EXPECT_EQ(c.m_pszText, e.getDescription());
        // The place shows the path from its last slash on, so "/src/x/cumicontroller.cpp" becomes
        // "/cumicontroller.cpp". The data section follows on a new line.
        EXPECT_EQ(std::string(c.m_pszText) + "  [/cumicontroller.cpp, 42]\n  __data__:\n    __err_code__: " +
                      std::to_string(c.m_wCode) + "\n",
                  e.what());
        EXPECT_EQ("  __data__:\n    __err_code__: " + std::to_string(c.m_wCode) + "\n", e.getData());
        EXPECT_STREQ("velm::CUMIController::read", e.getMethod());
        EXPECT_EQ("java/io/IOException", e.getJavaClassName());
        EXPECT_EQ(7, e.getPythonTypeIndex());
    }
}

TEST(CUMIExceptionTest, AGivenMessageStaysAndDataFollowsTheCode)
{
    try {
        // A throw uses the static type of the whole expression, so addData has to hand back a
        // CUMIException; with a base type the handler below would not match.
        throw CUMIException(125, "own text", "f.cpp", 1, "m").addData("vectorSize", 3);
    } catch (const CUMIException &e) {
        EXPECT_EQ("own text", e.getDescription());
        EXPECT_EQ("  __data__:\n    __err_code__: 125\n    __vectorSize__: 3\n", e.getData());
    }
}

}  // namespace
}  // namespace velm
