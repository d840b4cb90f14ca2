// The data descriptors of IDE options and the IDE's menu structures, as the
// IDE controller hands them out.
