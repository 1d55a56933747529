# Compiles every file of webdist/ into vt_core through tools/embed.cmake.
# Included from core/CMakeLists.txt once vt_core exists.

set(VT_WEBDIST_DIR ${PROJECT_SOURCE_DIR}/webdist)
if(NOT EXISTS ${VT_WEBDIST_DIR}/index.html)
  # The executable serves nothing without it: a fault of the checkout, not of a run.
  message(FATAL_ERROR "webdist/index.html is missing: build the web client first (see the README)")
endif()

# CONFIGURE_DEPENDS re-runs this glob on every build, so an added or deleted
# file reconfigures without a manual cmake run.
file(GLOB_RECURSE VT_WEBDIST_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS
  ${VT_WEBDIST_DIR}/*)
list(SORT VT_WEBDIST_FILES)

# A deleted file drops out of DEPENDS without making the output stale, so the
# list itself is a dependency. Written only when it changes, else every
# reconfigure would re-embed.
set(VT_WEBDIST_LIST ${CMAKE_CURRENT_BINARY_DIR}/webdist_files.txt)
string(REPLACE ";" "\n" VT_WEBDIST_LINES "${VT_WEBDIST_FILES}")
file(WRITE ${VT_WEBDIST_LIST}.new "${VT_WEBDIST_LINES}\n")
file(COPY_FILE ${VT_WEBDIST_LIST}.new ${VT_WEBDIST_LIST} ONLY_IF_DIFFERENT)
file(REMOVE ${VT_WEBDIST_LIST}.new)

# The text files are compressed once here, beside the embedding, so the
# server hands out stored brotli and gzip forms instead of compressing on
# every request.
find_package(ZLIB REQUIRED)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
add_executable(vt_precompress ${PROJECT_SOURCE_DIR}/tools/precompress.cpp)
target_link_libraries(vt_precompress PRIVATE ZLIB::ZLIB PkgConfig::BROTLIENC)

set(VT_WEBDIST_PACKED ${CMAKE_CURRENT_BINARY_DIR}/webdist_packed)
set(VT_WEBDIST_CPP ${CMAKE_CURRENT_BINARY_DIR}/webdist_files.cpp)
add_custom_command(
  OUTPUT ${VT_WEBDIST_CPP}
  # Emptied first: the forms of a file that is gone must not be embedded.
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VT_WEBDIST_PACKED}
  COMMAND vt_precompress ${VT_WEBDIST_PACKED} ${VT_WEBDIST_DIR} ${VT_WEBDIST_FILES}
  COMMAND ${CMAKE_COMMAND} -DROOT=${VT_WEBDIST_DIR} -DOUT=${VT_WEBDIST_CPP} -DPACKED=${VT_WEBDIST_PACKED}
          -P ${PROJECT_SOURCE_DIR}/tools/embed.cmake
  DEPENDS ${VT_WEBDIST_FILES} ${VT_WEBDIST_LIST} ${PROJECT_SOURCE_DIR}/tools/embed.cmake vt_precompress
  COMMENT "Compressing and embedding webdist/"
  VERBATIM)
target_sources(vt_core PRIVATE ${VT_WEBDIST_CPP})
