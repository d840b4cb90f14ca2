// The symbol catalogue of CDataController: lists read from the plug-in
// interface through a temporary CDataController2 on the same connection.
#include <memory>
#include <utility>

#include "controllers/cdatacontroller.h"
#include "controllers/cdatacontroller2.h"
#include "controllers/cdatacontroller_records.h"
#include "core/iexception.h"

namespace velm {

using namespace pluginrecords;

namespace {

typedef solvane::DuvalinkEclipse Eclipse;

const char MSG_INVALID_SYMBOL_TYPE[] = "Invalid symbol type!";

// The globals object of one partition argument, given back when it goes
// (after the texts were copied out), even when reading it threw.
class GlobalsOf {
public:
    // Turns the partition argument into flags and a number. The two special values set a flag and
    // send number 0; any other value goes through unchanged as the partition number.
    GlobalsOf(const ConnectionMgrSPtr &connection, DWORD content, int partition)
        : m_controller(std::make_shared<CDataController2>(connection))
    {
        DWORD flags = content;
        DWORD number = static_cast<DWORD>(partition);
        if (partition == CDataController::PARTITION_CURRENT) {
            flags |= Eclipse::gvfPartitionCurrent;
            number = 0;
        } else if (partition == CDataController::PARTITION_DEFAULT) {
            flags |= Eclipse::gvfPartitionDefault;
            number = 0;
        }
        // If this throws, the destructor does not run, but there is no object to give back yet and
        // the controller is freed with its shared pointer.
        m_globals = m_controller->getGlobals(flags, number);
    }
    // Members are destroyed only after this body, so the controller is still there for the call.
    ~GlobalsOf() { m_controller->release(m_globals); }
    GlobalsOf(const GlobalsOf &) = delete;
    GlobalsOf &operator=(const GlobalsOf &) = delete;

    // Null when the IDE answered without an object.
    template <class List>
    List *list(List *(solvane::IGlobals::*read)()) const
    {
        // Takes the getter as a member pointer, so one null check covers all kinds of list. The
        // list is used only while this object lives.
        return m_globals != nullptr ? (m_globals->*read)() : nullptr;
    }

private:
    CDataController2SPtr m_controller;
    solvane::IGlobals *m_globals = nullptr;
};

}  // namespace

namespace pluginrecords {

// Returns a copy, which stays valid after the IDE's object has been released.
std::string text(const char *value)
{
    return value != nullptr ? value : std::string();
}

// Fills the short form of CVariable, with size and type but without scope, address or array
// dimension.
CVariable variableOf(solvane::IVariable &variable)
{
    return CVariable(text(variable.Name()), text(variable.QualifiedName()), text(variable.TypeName()),
                     variable.NumBytes(), variable.Type());
}

void readVariables(solvane::IVariables *list, VariableVector &variables)
{
    readList(list, variables, [&variables](solvane::IVariable &item) { variables.push_back(variableOf(item)); });
}

// Copies one function with its parameters and locals. The two call lists are gathered only on
// request, and the vectors are moved into the result to spare a second copy.
CFunction functionOf(solvane::IFunction &function, bool isWithCalls)
{
    VariableVector parameters;
    readVariables(function.Parameters(), parameters);
    VariableVector locals;
    readVariables(function.Variables(), locals);
    AddressVector callsTo;
    AddressVector callsFrom;
    if (isWithCalls) {
        // callsTo collects the addresses from which this function is called, callsFrom the
        // addresses of the functions it calls itself.
        readList(function.Callers(), callsTo,
                 [&callsTo](solvane::ICaller &caller) { callsTo.push_back(caller.CallSite()); });
        readList(function.Callees(), callsFrom, [&callsFrom](solvane::ICallee &callee) {
            // A call through a pointer has no known callee.
            if (callee.DirectCall()) {
                callsFrom.push_back(callee.Callee());
            }
        });
    }
    return CFunction(text(function.Name()), text(function.QualifiedName()), text(function.Scope()),
                     text(function.ReturnTypeName()), function.Module(), std::move(parameters), std::move(locals),
                     std::move(callsTo), std::move(callsFrom));
}

}  // namespace pluginrecords

// The getters from here to getMacros share one pattern: clear the output, fetch globals restricted
// to one content flag, and copy the items out before the globals object goes. If the fetch throws,
// the output is left empty.
void CDataController::getVariables(int partition, VariableVector &variables)
{
    variables.clear();
    GlobalsOf globals(m_connectionMgr, Eclipse::gvfVariables, partition);
    readVariables(globals.list(&solvane::IGlobals::Variables), variables);
}

void CDataController::getLabels(int partition, VariableVector &labels)
{
    labels.clear();
    GlobalsOf globals(m_connectionMgr, Eclipse::gvfLabels, partition);
    readVariables(globals.list(&solvane::IGlobals::Labels), labels);
}

void CDataController::getFunctions(int partition, FunctionVector &functions)
{
    functions.clear();
    GlobalsOf globals(m_connectionMgr, Eclipse::gvfFunctions, partition);
    // Passing true reads callers and callees for every function, which the name-only listing in
    // getSymbols avoids.
    readList(globals.list(&solvane::IGlobals::Functions), functions,
             [&functions](solvane::IFunction &item) { functions.push_back(functionOf(item, true)); });
}

void CDataController::getModules(int partition, ModuleVector &modules)
{
    modules.clear();
    GlobalsOf globals(m_connectionMgr, Eclipse::gvfModules, partition);
    readList(globals.list(&solvane::IGlobals::Modules), modules,
             [&modules](solvane::IModule &item) { modules.emplace_back(text(item.Path()), text(item.Name())); });
}

void CDataController::getTypes(int partition, TypeVector &types)
{
    types.clear();
    GlobalsOf globals(m_connectionMgr, Eclipse::gvfTypes, partition);
    readList(globals.list(&solvane::IGlobals::Types), types, [&types](solvane::IType &item) {
        const std::string name = text(item.TypeName());
        // Types without a name are left out, so the result can be shorter than the IDE's list.
        if (!name.empty()) {
            types.emplace_back(name, item.Type());
        }
    });
}

void CDataController::getTypedefs(int partition, TypedefVector &typedefs)
{
    typedefs.clear();
    GlobalsOf globals(m_connectionMgr, Eclipse::gvfTypedefs, partition);
    readList(globals.list(&solvane::IGlobals::Typedefs), typedefs, [&typedefs](solvane::ITypedef &item) {
        typedefs.emplace_back(text(item.Name()), text(item.TypeName()));
    });
}

void CDataController::getMacros(int partition, StrVector &names, StrVector &values)
{
    names.clear();
    values.clear();
    GlobalsOf globals(m_connectionMgr, Eclipse::gvfMacros, partition);
    solvane::IMacros *macros = globals.list(&solvane::IGlobals::Macros);
    // Each macro adds to both vectors in the same step, so names[i] belongs to values[i]. readList
    // reserves room only in names; values grows as needed.
    readList(macros, names, [&names, &values](solvane::IMacro &item) {
        names.push_back(text(item.Name()));
        values.push_back(text(item.Value()));
    });
}

// Lists plain names of one kind. The output is cleared before the kind is checked, so it is empty
// after an invalid type too.
void CDataController::getSymbols(ESymbolsType symbolsType, StrVector &symbols, int partition)
{
    symbols.clear();
    switch (symbolsType) {
    // The braces give each case its own globals object, which is released on leaving the case.
    case estFunctions: {
        GlobalsOf globals(m_connectionMgr, Eclipse::gvfFunctions, partition);
        readList(globals.list(&solvane::IGlobals::Functions), symbols, [&symbols](solvane::IFunction &item) {
            const std::string scope = text(item.Scope());
            // Scope "ns" and name "f" give "ns::f"; with an empty scope the result is just "f".
            symbols.push_back(scope.empty() ? text(item.Name()) : scope + "::" + text(item.Name()));
        });
        break;
    }
    case estGlobalVariables: {
        GlobalsOf globals(m_connectionMgr, Eclipse::gvfVariables, partition);
        readList(globals.list(&solvane::IGlobals::Variables), symbols,
                 [&symbols](solvane::IVariable &item) { symbols.push_back(text(item.Name())); });
        break;
    }
    case estModules: {
        GlobalsOf globals(m_connectionMgr, Eclipse::gvfModules, partition);
        // Path and name are joined as they come, with no separator added between them.
        readList(globals.list(&solvane::IGlobals::Modules), symbols,
                 [&symbols](solvane::IModule &item) { symbols.push_back(text(item.Path()) + text(item.Name())); });
        break;
    }
    default:
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_SYMBOL_TYPE)
            .addData("symbolsType", std::to_string(static_cast<int>(symbolsType)));
    }
}

// Fills two parallel vectors: paths[i] and names[i] describe the same partition. Null entries are
// skipped in both.
void CDataController::getPartitions(StrVector &paths, StrVector &names)
{
    paths.clear();
    names.clear();
    CDataController2SPtr controller = std::make_shared<CDataController2>(m_connectionMgr);
    solvane::IConfiguration *configuration = controller->getConfiguration(0);
    try {
        // A missing configuration or list reaches readList as null and leaves both vectors empty.
        readList(configuration != nullptr ? configuration->Partitions() : nullptr, paths, [&paths, &names](solvane::IPartition &item) {
            paths.push_back(text(item.Path()));
            names.push_back(text(item.Name()));
        });
    } catch (...) {
        // No holder guards the configuration, so it is released here and again on the normal path
        // below; each run passes through exactly one of them. The bare throw then passes the same
        // exception on.
        controller->release(configuration);
        throw;
    }
    controller->release(configuration);
}

}  // namespace velm
