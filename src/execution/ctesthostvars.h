// Host variables: names in test specifications that the test runner
// replaces by values of the run when it expands them.
#pragma once

namespace velm {

class CTestHostVars {
public:
    // The current date and time.
    static constexpr const char *RESERVED_DATE = "${_date}";
    static constexpr const char *RESERVED_TIME = "${_time}";
};

} // namespace velm
