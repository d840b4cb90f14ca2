// A function of the program: names, return type, module, parameters, locals
// and the addresses of the calls to and from it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "controllers/cvariable.h"
#include "core/cutil.h"

namespace velm {

// There are no setters, so once an object is constructed its fields change only when the whole
// object is assigned to or moved from.
class CFunction {
public:
    CFunction() = default;
    // Copies its arguments. The two address lists are non-const references, so they bind to named
    // vectors but not to temporaries; such a call needs the overload below, which in turn takes
    // only rvalues for all four lists. Named variable lists combined with temporary address lists
    // therefore match neither constructor.
    CFunction(const std::string &name, const std::string &qualifiedName, const std::string &scope,
              const std::string &returnType, int moduleIndex, const VariableVector &parameters,
              const VariableVector &localVars, AddressVector &callsToFunction, AddressVector &callsFromFunction)
        : m_strName(name), m_strQualifiedName(qualifiedName), m_strScope(scope), m_strReturnType(returnType),
          m_moduleIndex(moduleIndex), m_parameters(parameters), m_localVars(localVars),
          m_callsToFunction(callsToFunction), m_callsFromFunction(callsFromFunction)
    {
    }

#ifndef SWIG
    // Takes the lists over: the catalogue builds thousands of functions.
    CFunction(std::string name, std::string qualifiedName, std::string scope, std::string returnType,
              int moduleIndex, VariableVector &&parameters, VariableVector &&localVars,
              AddressVector &&callsToFunction, AddressVector &&callsFromFunction)
        : m_strName(std::move(name)), m_strQualifiedName(std::move(qualifiedName)), m_strScope(std::move(scope)),
          m_strReturnType(std::move(returnType)), m_moduleIndex(moduleIndex), m_parameters(std::move(parameters)),
          m_localVars(std::move(localVars)), m_callsToFunction(std::move(callsToFunction)),
          m_callsFromFunction(std::move(callsFromFunction))
    {
    }
#endif

    std::string getName() const { return m_strName; }
    std::string getQualifiedName() const { return m_strQualifiedName; }
    std::string getScope() const { return m_strScope; }
    std::string getReturnType() const { return m_strReturnType; }
    int getModuleIndex() const { return m_moduleIndex; }
    // Returns a fresh copy on each call, so keep the result in a variable: begin() and end() taken
    // from two separate calls belong to different vectors.
    VariableVector getParameters() const { return m_parameters; }
    VariableVector getLocalVars() const { return m_localVars; }
    // Replaces whatever out held before; nothing is appended, so results of several functions must
    // be merged by the caller.
    void getCallsToFunction(AddressVector &out) const { out = m_callsToFunction; }
    void getCallsFromFunction(AddressVector &out) const { out = m_callsFromFunction; }

private:
    std::string m_strName;
    std::string m_strQualifiedName;
    std::string m_strScope;
    std::string m_strReturnType;
    // Stays 0 in a default-constructed object, so the index alone does not distinguish it from a
    // function constructed with module index 0.
    int m_moduleIndex = 0;
    VariableVector m_parameters;
    VariableVector m_localVars;
    AddressVector m_callsToFunction;
    AddressVector m_callsFromFunction;
};

typedef std::vector<CFunction> FunctionVector;

}  // namespace velm
