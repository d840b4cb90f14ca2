// Symbol records and the plug-in interface's catalogue objects; the data
// controller extended with the plug-in interface.
%{
#include "controllers/cdatacontroller2.h"
#include "controllers/cfunction.h"
#include "controllers/cmodule.h"
#include "controllers/cstackframe.h"
#include "controllers/cstackusage.h"
#include "controllers/ctype.h"
#include "controllers/ctypedef.h"
#include "controllers/cvariable.h"
%}

%shared_ptr(velm::CDataController2)
%shared_ptr(velm::CDataComposite)

// The record pointer is for the controller that hands it to the IDE.
%ignore velm::CStackUsage::record;
%ignore velm::CStackUsage::CStackUsage(const SStackUsage &);
// The builder's access to the children.
%ignore velm::CDataComposite::children;

%template(AddressVector) std::vector<ADDRESS_64>;

%include "controllers/cvariable.h"
VELM_VALUE_RECORD(velm::CVariable)
%template(VariableVector) std::vector<velm::CVariable>;
%include "controllers/cfunction.h"
VELM_VALUE_RECORD(velm::CFunction)
%template(FunctionVector) std::vector<velm::CFunction>;
%include "controllers/cstackframe.h"
VELM_VALUE_RECORD(velm::CStackFrame)
%template(StackFrameVector) std::vector<velm::CStackFrame>;
%include "controllers/cmodule.h"
VELM_VALUE_RECORD(velm::CModule)
%template(ModuleVector) std::vector<velm::CModule>;
%include "controllers/ctype.h"
VELM_VALUE_RECORD(velm::CType)
%template(TypeVector) std::vector<velm::CType>;
%include "controllers/ctypedef.h"
VELM_VALUE_RECORD(velm::CTypedef)
%template(TypedefVector) std::vector<velm::CTypedef>;
%include "controllers/cstackusage.h"
%include "controllers/cregisterinfo.h"
%include "controllers/sdisassemblyline.h"
%include "controllers/cdatacomposite.h"
%template(VectorDataComposite) std::vector<velm::CDataCompositeSPtr>;
%include "controllers/cdatacontroller2.h"
