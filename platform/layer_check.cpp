// The one source of each layer's link check (platform/CMakeLists.txt): a shared library of the
// layer's objects that may use nothing but the layers below it.
