#include "testspec/climitedscalarvalidator.h"

#include "core/iexception.h"

namespace velm {

bool CLimitedScalarValidator::isAllowedChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '.' || c == '/' || c == '-';
}

void CLimitedScalarValidator::validate(const CYAMLScalar &scalar,
                                       const std::string &description) const
{
    try {
        validate(scalar.getValue(), description);
    } catch (IException &e) {
        // A text read from YAML is refused where it stands, not where the
        // record that holds it ends: the parser reports this position.
        if (scalar.getSourceLine() != 0)
            e.addData("startLine", scalar.getSourceLine()).addData("startCol", scalar.getSourceColumn());
        throw;
    }
}

void CLimitedScalarValidator::validate(const std::string &text,
                                       const std::string &description) const
{
    for (char c : text) {
        // The message names a colon too, but a colon is refused: the text is
        // the one users know from earlier versions.
        if (!isAllowedChar(c))
            throw VELM_EXC(IllegalArgumentException,
                           "Only subset of all characters is allowed: letters, numbers, and "
                           "symbols: _-./:")
                .addData("description", description)
                .addData("invalidString", text)
                .addData("forbiddenChar", std::string("'") + c + "'");
    }
}

} // namespace velm
