// The source the Qt tests' precompiled headers are made for (CMake needs one).
