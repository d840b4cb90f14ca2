// Decoded instructions and code information.
