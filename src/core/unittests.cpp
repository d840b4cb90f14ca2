// The test hook of the exception family lives in a unit of its own, as the
// throw site that scripts see in its messages names this file.
#include "core/cumiexception.h"
#include "core/iexception.h"

namespace velm {

// Throws the exception class that kind selects, 0 to 20, with a fixed text per class. Any other
// value, negative ones included, returns normally.
void exceptionsTest(int kind)
{
    // Exceptions keep a pointer to the method name, so it must outlive this call; a string literal
    // does.
    static const char *const METHOD = "exceptionsTest";
// A macro and not a helper function, so that __LINE__ is the line of the case that throws.
#define VELM_TEST_THROW(Class, text) throw Class(text, __FILE__, __LINE__, METHOD)
    // No case needs a break, since each one leaves by its throw.
    switch (kind) {
    case 0: VELM_TEST_THROW(BreakpointException, std::string("BREAKPOINT_EXCEPTION"));
    case 1: VELM_TEST_THROW(FeatureNotImplementedException, std::string("FEATURE_NOT_IMPLEMENTED_EXCEPTION"));
    case 2: VELM_TEST_THROW(FileNotFoundException, std::string("FILE_NOT_FOUND_EXCEPTION"));
    // Throws IException itself, which a handler for one of the more specific classes does not
    // catch.
    case 3: VELM_TEST_THROW(IException, "IEXCEPTION");
    case 4: VELM_TEST_THROW(IllegalArgumentException, std::string("ILLEGAL_ARGUMENT_EXCEPTION"));
    case 5: VELM_TEST_THROW(IllegalExpressionException, std::string("ILLEGAL_EXPRESSION_EXCEPTION"));
    case 6: VELM_TEST_THROW(IllegalSizeException, std::string("ILLEGAL_SIZE_EXCEPTION"));
    case 7: VELM_TEST_THROW(IllegalStateException, std::string("ILLEGAL_STATE_EXCEPTION"));
    case 8: VELM_TEST_THROW(IndexOutOfBoundsException, std::string("INDEX_OUT_OF_BOUNDS_EXCEPTION"));
    case 9: VELM_TEST_THROW(InterruptedException, std::string("INTERRUPTED_EXCEPTION"));
    case 10: VELM_TEST_THROW(IOException, std::string("IO_EXCEPTION"));
    case 11: VELM_TEST_THROW(ItemAlreadyExistsException, std::string("ITEM_ALREADY_EXISTS_EXCEPTION"));
    case 12: VELM_TEST_THROW(MemoryAccessException, std::string("MEMORY_ACCESS_EXCEPTION"));
    case 13: VELM_TEST_THROW(NoSuchMethodException, std::string("NO_SUCH_METHOD_EXCEPTION"));
    case 14: VELM_TEST_THROW(NumberFormatException, std::string("NUMBER_FORMAT_EXCEPTION"));
    case 15: VELM_TEST_THROW(ParserException, std::string("PARSER_EXCEPTION"));
    // Written out because this constructor takes a number after the text, which the macro has no
    // place for.
    case 16: throw SystemException("SYSTEM_EXCEPTION", 0, __FILE__, __LINE__, METHOD);
    case 17: VELM_TEST_THROW(TimeoutException, std::string("TIMEOUT_EXCEPTION"));
    // Here the number comes before the text, so the macro does not fit either.
    case 18: throw CUMIException(0, "UMI_EXCEPTION", __FILE__, __LINE__, METHOD);
    case 19: VELM_TEST_THROW(VersionConflictException, std::string("VERSION_CONFLICT_EXCEPTION"));
    case 20: VELM_TEST_THROW(WarningException, std::string("WARNING_EXCEPTION"));
    default: return;
    }
#undef VELM_TEST_THROW
}

}  // namespace velm
