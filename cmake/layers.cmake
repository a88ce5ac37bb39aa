# The layers of src/, each compiled through a view of its own: a folder in the build tree with
# links to what the layer may include and to nothing else, its libraries' only include root. An
# include that breaks the layering (tests/docs/layering_test.cpp states the rule) is then not
# found by the compiler. The links leave every source where it is and every include as written.
#
#   layers/platform   platform/ (the whole platform, which includes only itself)
#   layers/program    the program's modules, and the headers the platform offers the program
#   layers/host       host/, the program's entry, and what the platform offers the program and a host
#
# The layering test (tests/docs/layering_test.cpp) reads the lists below through a header the
# build writes from them (tests/docs/layer_faces.h.in).

set(rv_program_modules viewer fli flc screen voice pcx toolkit)
set(rv_program_face
    platform/port_io.h platform/bios.h platform/dos.h platform/runtime.h platform/video_memory.h
    platform/byte_reader.h platform/resident.h platform/tone.h platform/clock_wait.h)
set(rv_host_face
    platform/machine.h platform/host.h platform/host_view.h platform/clock.h platform/trace.h platform/display.h
    platform/output_file.h platform/sha256.h platform/render/image.h platform/render/cp437.h)
set(rv_program_entry viewer/viewer.h)

set(rv_layers_dir ${PROJECT_BINARY_DIR}/layers)

# rv_header_closure(OUT header...): the headers (paths under src/) and every header they include
# with quotes, at any depth. Configuring again when one of them changes keeps the views whole.
function(rv_header_closure out)
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${header})
    set(path ${PROJECT_SOURCE_DIR}/src/${header})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND todo ${included})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# rv_layer_view(NAME [FOLDERS folder...] [HEADERS header...]): layers/NAME made afresh, with a
# link to each folder of src/ and to each header and the headers it includes. A header inside a
# linked folder is already there.
function(rv_layer_view name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;HEADERS" ${ARGN})
  set(view ${rv_layers_dir}/${name})
  # Removes the links, never what they point at: nothing the view no longer holds is left behind.
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder IN LISTS ARG_FOLDERS)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  rv_header_closure(headers ${ARG_HEADERS})
  foreach(header IN LISTS headers)
    string(REGEX MATCH "^[^/]+" top ${header})
    if(top IN_LIST ARG_FOLDERS)
      continue()
    endif()
    get_filename_component(parent ${view}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${view}/${header} SYMBOLIC)
  endforeach()
endfunction()

rv_layer_view(platform FOLDERS platform)
rv_layer_view(program FOLDERS ${rv_program_modules} HEADERS ${rv_program_face})
rv_layer_view(host FOLDERS host HEADERS ${rv_program_face} ${rv_host_face} ${rv_program_entry})

# rv_layer_includes(TARGET LAYER): the layer's view as the target's only include root. It is
# private: a target that links this one sees through its own view, not this one's.
function(rv_layer_includes target layer)
  if(NOT layer OR NOT IS_DIRECTORY ${rv_layers_dir}/${layer})
    message(FATAL_ERROR "rv_layer_includes(${target}): no layer '${layer}' (platform, program, host)")
  endif()
  target_include_directories(${target} PRIVATE ${rv_layers_dir}/${layer})
endfunction()

# What stands above the layers (tools, tests, benchmarks, fuzz targets) may include all of src/.
add_library(rv_sources INTERFACE)
target_include_directories(rv_sources INTERFACE ${PROJECT_SOURCE_DIR}/src)
