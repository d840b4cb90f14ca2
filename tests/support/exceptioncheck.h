// What a call throws, for tests that check the exception itself rather than
// only its type.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/iexception.h"

namespace velm {
namespace testsupport {

// Hands the exception of the family that call throws to check; a failure
// of the test when it throws none.
inline void catchFrom(const std::function<void()> &call, const std::function<void(const IException &)> &check)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const IException &e) {
        check(e);
    }
}

// One data item of an exception, or "<none>".
inline std::string dataItem(const IException &e, const std::string &key)
{
    const std::string data = e.getData();
    const std::string marker = "__" + key + "__: ";
    const size_t at = data.find(marker);
    if (at == std::string::npos) {
        return "<none>";
    }
    const size_t start = at + marker.size();
    return data.substr(start, data.find('\n', start) - start);
}

// The exception a call raises, or a failed test when it raises none or
// another one.
template <class Exception>
Exception raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "other exception: " << e.what();
        throw;
    }
    ADD_FAILURE() << "no exception";
    throw std::logic_error("no exception");
}

} // namespace testsupport
} // namespace velm
