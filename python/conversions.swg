// How numbers, texts and overload failures cross the boundary where SWIG's
// own conversions differ from what scripts of the module expect.
