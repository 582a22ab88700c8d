# The page's build, included by the top CMakeLists.txt under emscripten's toolchain
# (emcmake cmake -S . -B build-web; make web). The folders' own lists name the files:
# plenta_core here is the part of the core that stands on no host service.
set(CMAKE_EXECUTABLE_SUFFIX ".js")
function(plenta_sources target)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${ARGN})
  endif()
endfunction()
# The C++ library of Debian's emscripten (3.1.6) predates std::bit_cast; the compiler
# has its builtin (web_compat.h). Exceptions carry the system's codes, as on the host.
add_compile_options(-fexceptions "SHELL:-include ${CMAKE_SOURCE_DIR}/src/web/web_compat.h")
add_link_options(-fexceptions)
add_library(plenta_core STATIC)
target_include_directories(plenta_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
add_subdirectory(src/conventions/errors)
add_subdirectory(src/conventions/text)
add_subdirectory(src/conventions/numeric)
add_subdirectory(src/mapdata)
add_subdirectory(src/converter)
add_subdirectory(src/web)

# The page's scripts: web/package-lock.json installed by npm ci in the build tree (never
# in the sources), then bundled with the module, the template and the catalogue's texts
# into page/ by web/build.mjs.
find_program(PLENTA_NODE node REQUIRED)
find_program(PLENTA_NPM npm REQUIRED)
set(npm_dir ${CMAKE_BINARY_DIR}/npm)
file(MAKE_DIRECTORY ${npm_dir})
add_custom_command(OUTPUT ${npm_dir}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/package.json ${CMAKE_SOURCE_DIR}/web/package-lock.json ${npm_dir}
  COMMAND ${PLENTA_NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${npm_dir}
  DEPENDS ${CMAKE_SOURCE_DIR}/web/package.json ${CMAKE_SOURCE_DIR}/web/package-lock.json
  COMMENT "The page's npm packages (web/package-lock.json)")
file(GLOB page_sources ${CMAKE_SOURCE_DIR}/web/src/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/index.html ${CMAKE_BINARY_DIR}/page/page.js
  COMMAND ${PLENTA_NODE} ${CMAKE_SOURCE_DIR}/web/build.mjs $<TARGET_FILE:plenta_page> ${CMAKE_BINARY_DIR}/page
          ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} ${npm_dir}/node_modules
  DEPENDS plenta_page ${CMAKE_SOURCE_DIR}/web/build.mjs ${page_sources} ${npm_dir}/node_modules/.package-lock.json
          ${CMAKE_SOURCE_DIR}/po/ja.po ${CMAKE_SOURCE_DIR}/examples/DXFHEAD.TXT
  COMMENT "The page: build-web/page/index.html")
add_custom_target(page ALL DEPENDS ${CMAKE_BINARY_DIR}/page/index.html)
