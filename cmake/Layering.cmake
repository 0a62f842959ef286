# The layers of the code, from the bottom up. The library code of a folder (its own files, not
# its tests) includes only its own layer and the layers it stands on, and its libraries link only
# those: a lower layer that reaches a higher one fails the configuration, and the build, which
# checks the includes again whenever a library file changes.
#
# Included by the root after every folder, and run as a script by the build with
# -DQV_SOURCE_DIR=<source folder>.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# qv_layer(NAME FOLDERS folder... [ON layer...]): a layer of the given folders, standing on the
# named layers and on everything they stand on.
function(qv_layer name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;ON" ${ARGN})
  set(below ${ARG_ON})
  foreach(layer ${ARG_ON})
    get_property(known GLOBAL PROPERTY QV_LAYER_BELOW_${layer} SET)
    if(NOT known)
      message(FATAL_ERROR "Layer ${name} stands on ${layer}, which is not declared below it")
    endif()
    get_property(further GLOBAL PROPERTY QV_LAYER_BELOW_${layer})
    list(APPEND below ${further})
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY QV_LAYER_BELOW_${name} "${below}")
  foreach(folder ${ARG_FOLDERS})
    set_property(GLOBAL PROPERTY QV_LAYER_OF_${folder} ${name})
    set_property(GLOBAL APPEND PROPERTY QV_LAYERED_FOLDERS ${folder})
  endforeach()
endfunction()

# Framework and the programs on it.
qv_layer(common FOLDERS common)
qv_layer(numerics FOLDERS numerics)
qv_layer(tools FOLDERS tools ON common)
qv_layer(perfusion FOLDERS perfusion ON numerics tools)
qv_layer(workers FOLDERS workers ON perfusion)
# The desktop program. The viewer's Qt-free core: state and volume records, then the series
# loading into them, then the geometry and the registration on loaded series.
qv_layer(viewer_state FOLDERS viewer/core/state ON tools)
qv_layer(series_loading FOLDERS viewer/core/loading ON viewer_state)
qv_layer(viewer_geometry FOLDERS viewer/core/geometry ON series_loading)
qv_layer(viewer_fusion FOLDERS viewer/core/fusion ON series_loading)
# Slice pictures and the GPU's GL-free core, then the GL layer.
qv_layer(slice_render FOLDERS viewer/render ON viewer_geometry)
qv_layer(gpu_core FOLDERS gpu/core ON viewer_state)
qv_layer(gl FOLDERS gpu ON gpu_core)
# The dialogs both windows use, and the store with the areas on it.
qv_layer(dialogs FOLDERS dialogs)
qv_layer(store FOLDERS manager/store ON tools)
qv_layer(exchange FOLDERS manager/exchange ON store)
qv_layer(network FOLDERS manager/network ON store)
qv_layer(analysis FOLDERS manager/analysis ON store dialogs)
# The windows, then the program that puts them together.
qv_layer(viewer_window FOLDERS viewer ON gl slice_render viewer_fusion store dialogs)
qv_layer(film FOLDERS viewer/film ON viewer_window)
qv_layer(main_window FOLDERS manager/window ON exchange network analysis slice_render dialogs)
qv_layer(app FOLDERS app ON main_window film)

# The layer of a folder relative to the source folder, or empty.
function(qv_layer_of folder out)
  get_property(layer GLOBAL PROPERTY QV_LAYER_OF_${folder})
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Appends to the caller's list named `list_name` the use `what` by layer `from` of a file or
# library in `folder`, when that folder belongs to a layer that `from` does not stand on.
function(qv_layer_use from folder what list_name)
  get_property(to GLOBAL PROPERTY QV_LAYER_OF_${folder})
  get_property(below GLOBAL PROPERTY QV_LAYER_BELOW_${from})
  if(to AND NOT to STREQUAL from AND NOT to IN_LIST below)
    set(${list_name} ${${list_name}} "  ${what} (${to})\n" PARENT_SCOPE)
  endif()
endfunction()

# Fails with the faults found, if any; `use` says what they do.
function(qv_layer_faults faults use)
  if(faults)
    string(JOIN "" listing ${faults})
    message(FATAL_ERROR "A layer ${use} a layer above it or beside it:\n${listing}")
  endif()
endfunction()

# The library files of the layered folders (each folder's own files; its subfolders are tests or
# layers of their own).
function(qv_layered_files source_dir out)
  get_property(folders GLOBAL PROPERTY QV_LAYERED_FOLDERS)
  set(globs)
  foreach(folder ${folders})
    list(APPEND globs ${source_dir}/${folder}/*.h ${source_dir}/${folder}/*.cpp)
  endforeach()
  file(GLOB files ${globs})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Every quoted include of a layered folder's library files names a file of its own layer or of
# a layer below.
function(qv_check_includes source_dir)
  qv_layered_files(${source_dir} files)
  set(faults)
  foreach(file ${files})
    file(RELATIVE_PATH relative ${source_dir} ${file})
    get_filename_component(folder ${relative} DIRECTORY)
    qv_layer_of(${folder} layer)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      get_filename_component(included_folder ${included} DIRECTORY)
      qv_layer_use(${layer} "${included_folder}" "${relative} (${layer}) includes ${included}" faults)
    endforeach()
  endforeach()
  qv_layer_faults("${faults}" includes)
endfunction()

# Every library of a layered folder links only libraries of its own layer or of layers below.
function(qv_check_links)
  # The folders the configuration added, at any depth.
  set(pending ${CMAKE_SOURCE_DIR})
  set(added)
  while(pending)
    list(POP_FRONT pending dir)
    list(APPEND added ${dir})
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirectories})
  endwhile()
  set(faults)
  foreach(dir ${added})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    qv_layer_of("${folder}" layer)
    if(NOT layer)
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "STATIC_LIBRARY")
        continue()
      endif()
      get_target_property(libraries ${target} LINK_LIBRARIES)
      foreach(library ${libraries})
        if(NOT TARGET ${library})
          continue()
        endif()
        get_target_property(imported ${library} IMPORTED)
        if(imported)
          continue()
        endif()
        get_target_property(library_dir ${library} SOURCE_DIR)
        file(RELATIVE_PATH library_folder ${CMAKE_SOURCE_DIR} ${library_dir})
        qv_layer_use(${layer} "${library_folder}" "${target} (${layer}) links ${library}" faults)
      endforeach()
    endforeach()
  endforeach()
  qv_layer_faults("${faults}" links)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  qv_check_includes(${QV_SOURCE_DIR})
endif()
