# The web build's libraries: zlib, libdeflate and giflib compiled for the browser from Debian's
# sources by scripts/build-web-deps.sh into RETROVIEW_WEB_DEPS, under the names the native
# build's packages give them. No tests, benchmarks or tools: those run natively.
set(RETROVIEW_WEB_DEPS "${PROJECT_BINARY_DIR}/deps" CACHE PATH "Where scripts/build-web-deps.sh put the web libraries")
set(RETROVIEW_TESTS OFF CACHE BOOL "" FORCE)
set(RETROVIEW_BENCH OFF CACHE BOOL "" FORCE)
foreach(dep z deflate gif)
  if(NOT EXISTS ${RETROVIEW_WEB_DEPS}/lib/lib${dep}.a)
    message(FATAL_ERROR "retroview: no ${RETROVIEW_WEB_DEPS}/lib/lib${dep}.a (scripts/build-web-deps.sh makes it)")
  endif()
endforeach()

# rv_web_library(TARGET FILE): an imported static library of the web libraries' folder.
function(rv_web_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${RETROVIEW_WEB_DEPS}/lib/${file}
                                             INTERFACE_INCLUDE_DIRECTORIES ${RETROVIEW_WEB_DEPS}/include)
endfunction()
rv_web_library(ZLIB::ZLIB libz.a)
rv_web_library(GIF::GIF libgif.a)
rv_web_library(PkgConfig::LIBDEFLATE libdeflate.a)

# The program's stops are C++ exceptions; its blocking loops yield to the browser through
# Asyncify. The module is made small, for a page to load: optimised for size across the whole
# program at link time, with emscripten's small allocator.
add_compile_options(-fexceptions -flto -Oz)
add_link_options(-fexceptions -flto -Oz -sMALLOC=emmalloc)
