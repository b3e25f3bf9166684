// The object of the precompiled headers (cmake/precompiled_headers.cmake).
