// Address and source lookup: the address controller, its records, and the
// search for a test point's line.
%{
#include "controllers/caddresscontroller.h"
#include "controllers/clinelocation.h"
#include "controllers/cmemaddress.h"
#include "controllers/csymbolinfo.h"
%}

%shared_ptr(velm::CAddressController)
%warnfilter(401) velm::CAddressController;

// Buffer sizes and fixed texts of the controller stay inside the library.
%ignore velm::CAddressController::SYMBOL_BUFFER_SIZE;
%ignore velm::CAddressController::FILE_NAME_BUFFER_SIZE;
%ignore velm::CAddressController::MAX_LINE_ADDRESSES;
%ignore velm::CAddressController::MAX_SRC_LINE_LEN;
%ignore velm::CAddressController::TEST_POINT_ID_PREFIX;
// The runner's question about the program's modules.
%ignore velm::CAddressController::modulesNamed;
%rename("$ignore", regextarget=1, fullname=1) "^velm::CAddressController::MSG_";
// The line location's assignment is C++ only.
%ignore velm::CLineLocation::operator=;

%include "controllers/cmemaddress.h"
%include "controllers/csymbolinfo.h"
%include "controllers/clinelocation.h"
%include "controllers/caddresscontroller.h"
