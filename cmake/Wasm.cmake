# The WebAssembly build (configured with emcmake by scripts/web): what the native build takes from
# pkg-config comes from elsewhere here. libxmp is the 4.5.0 static library scripts/web builds from
# Debian's source package into the build folder (QUORVINT_XMP_PREFIX, its include/ and lib/);
# GoogleTest is built from Debian's googletest sources; the tests read the data files the native
# build generated (QUORVINT_NATIVE_DATA_DIR). No threads: the machine runs on the virtual clock on
# one thread, and the page needs no shared memory.
set(QUORVINT_XMP_PREFIX "" CACHE PATH "libxmp 4.5.0 built for WebAssembly (include/, lib/)")
set(QUORVINT_NATIVE_DATA_DIR "" CACHE PATH "the data folder of a native build (share/quorvint)")
if(NOT EXISTS "${QUORVINT_XMP_PREFIX}/lib/libxmp.a")
  message(FATAL_ERROR "QUORVINT_XMP_PREFIX must name libxmp 4.5.0 built for WebAssembly "
    "(scripts/web builds it)")
endif()

# The machine ends a program by throwing; the presentation's frames in between must unwind.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

add_library(PkgConfig::XMP STATIC IMPORTED)
set_target_properties(PkgConfig::XMP PROPERTIES
  IMPORTED_LOCATION "${QUORVINT_XMP_PREFIX}/lib/libxmp.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QUORVINT_XMP_PREFIX}/include"
  # Callers take xmp.h's plain visibility branch: its emscripten branch includes a header inside
  # extern "C", which C++ cannot compile.
  INTERFACE_COMPILE_DEFINITIONS XMP_SYM_VISIBILITY)
add_library(Threads::Threads INTERFACE IMPORTED)

if(QUORVINT_TESTS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(QUORVINT_NATIVE_DATA_DIR)
    set(QUORVINT_DATA_DIR ${QUORVINT_NATIVE_DATA_DIR})
  endif()
endif()
