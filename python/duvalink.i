// The connection library's interfaces and records that no controller's file
// registers, with their constants and operations.
