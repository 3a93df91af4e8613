# Writes OUT, a header naming the build of the show's program: a hash of every source that decides
# what a run on the virtual clock does (the machine, the presentation, the hosts' floor) and of the
# tracker library's version. A map of the show kept under this name holds as long as none of them
# changes. Run as a script: cmake -DTOP=<source folder> -DXMP_HEADER=<xmp.h> -DOUT=<header> -P ...
# The build runs it every time; the file is rewritten only when its text changes, so a build that
# changes nothing compiles nothing.
file(GLOB_RECURSE sources RELATIVE ${TOP}
  ${TOP}/machine/*.cpp ${TOP}/machine/*.h ${TOP}/control/*.cpp ${TOP}/control/*.h
  ${TOP}/effects/*.cpp ${TOP}/effects/*.h ${TOP}/assets/*.cpp ${TOP}/assets/*.h
  ${TOP}/platform/*.cpp ${TOP}/platform/*.h
  ${TOP}/hosts/common/*.cpp ${TOP}/hosts/common/*.h)
list(SORT sources)
set(all "")
foreach(source IN LISTS sources)
  file(SHA256 ${TOP}/${source} hash)
  string(APPEND all "${source} ${hash}\n")
endforeach()
file(STRINGS ${XMP_HEADER} xmp_version REGEX "^#define XMP_VERSION ")
string(APPEND all "${xmp_version}\n")
string(SHA256 build "${all}")
set(text "// Written by cmake/ShowBuild.cmake: the build of the show's program, for its maps' keys.\n")
string(APPEND text "#define QUORVINT_SHOW_BUILD \"${build}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
