// Last of the module: the read-only variables that no subsystem's file
// declares.
