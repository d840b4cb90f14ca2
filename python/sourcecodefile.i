// Test specifications kept in the comments of C source files, loaded into a
// test bench and written back into the same file.
%{
#include "results/csourcecodefile.h"
%}

%shared_ptr(velm::CSourceCodeFile)

// The layout of one comment while it is written, and the fixed texts of
// the errors, stay inside the library.
%ignore velm::CSourceCodeFile::STestSpecNode;
%ignore velm::CSourceCodeFile::TestSpecForest;
%rename("$ignore", regextarget=1, fullname=1) "velm::CSourceCodeFile::MSG_.*";
%ignore velm::CSourceCodeFile::BLANKS;
%ignore velm::CSourceCodeFile::MISSING_BASE_ID;

%include "results/csourcecodefile.h"
