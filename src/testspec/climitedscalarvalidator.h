// The character check of test IDs, base IDs and tags: ASCII letters,
// digits and "_", "-", ".", "/" only.
#pragma once

#include <string>

#include "yaml/cyamlscalar.h"

namespace velm {

class CLimitedScalarValidator {
public:
    static bool isAllowedChar(char c);

    // Returns when the scalar's text (empty included) holds only allowed
    // characters; raises IllegalArgumentException at the first other one,
    // naming the scalar's place in its YAML text when it was read.
    void validate(const CYAMLScalar &scalar, const std::string &description) const;
    void validate(const std::string &text, const std::string &description) const;
};

} // namespace velm
