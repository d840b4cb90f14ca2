// The target's periphery: code stores and their images, device programming
// and the debug port's services.

// ---- code store ----

// ---- device programming and flash ----
