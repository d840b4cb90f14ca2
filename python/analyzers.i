// Documents, analyzer documents, their status values and the terminal.



// The legacy profiler controller and its value classes.

