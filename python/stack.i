// Stack frames and stack usage.
