// The containers that only scripts need: the byte array and the cursor over
// a string map.
