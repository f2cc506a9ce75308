// The shared library is made of vorlink_core; this unit only gives it a source.
