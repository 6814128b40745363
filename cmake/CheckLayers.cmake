# Checks that the sources keep their layers: every file of model/ and app/ sits in one of the
# folders below, and includes only files of its own folder or of folders before it; runtime/
# includes nothing of the project above it, and model/ nothing of app/ or tools/.
# Run as: cmake -DROOT=<source folder> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)

# Lowest first; a folder rests only on those before it.
set(layers
    runtime
    model/geometry model/tables model/search model/dynamics model/files
    app/errors app/document app/picture app/files app/beam app/transport app/map app/analysis
    app/help app/editor
    app/window)

function(layer_of path out)
  set(rank 0)
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${layer}/")
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/runtime/*.h" "${ROOT}/runtime/*.cpp"
     "${ROOT}/model/*.h" "${ROOT}/model/*.cpp" "${ROOT}/app/*.h" "${ROOT}/app/*.cpp")
foreach(source IN LISTS sources)
  layer_of("${source}" own)
  if(own EQUAL -1)
    string(APPEND problems "${source}: in none of the layers' folders\n")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" includes REGEX "^#include \"(runtime|model|app|tools)/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    layer_of("${included}" theirs)
    if(theirs EQUAL -1 OR theirs GREATER own)
      string(APPEND problems "${source}: includes ${included}, which stands above it\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layers:\n${problems}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files keep their layers")
