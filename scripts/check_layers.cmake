# Checks every include of the run-time's sources against the declared layers.
#
#   cmake -DROOT=<source tree> -DMANIFEST=<layers file> -P scripts/check_layers.cmake
#
# The manifest (written by the top CMakeLists.txt from its wexel_layer() calls) holds one
# line per node, bottom up:
#   node NAME DIR ALLOWED...   a folder ("-" for none) and the nodes its files may include
#                              (itself among them)
#   file PATH NAME             a file that belongs to node NAME instead of its folder's
# A file belongs to the node of its folder, or of the nearest enclosing folder that is a
# node. Every quoted include that names a file of the tree must lie in a node the including
# file's node may include; an include of a file outside every node is refused as well.
# Includes are written from the tree's root ("engine/exec.h"); one that names no file of the
# tree (a system header, a generated one) is not looked at. Fails with one line per wrong
# include and a last line counting them.
cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED ROOT OR NOT DEFINED MANIFEST)
    message(FATAL_ERROR "usage: cmake -DROOT=DIR -DMANIFEST=FILE -P check_layers.cmake")
endif()

file(STRINGS "${MANIFEST}" lines)
set(nodes)
foreach(line IN LISTS lines)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 what)
    if(what STREQUAL "node")
        list(GET fields 1 name)
        list(GET fields 2 dir)
        list(SUBLIST fields 3 -1 allowed)
        list(APPEND nodes "${name}")
        set(dir_of_${name} "${dir}")
        set(allowed_${name} "${allowed}")
        if(NOT dir STREQUAL "-")
            set(node_of_dir_${dir} "${name}")
        endif()
    elseif(what STREQUAL "file")
        list(GET fields 1 path)
        list(GET fields 2 name)
        set(node_of_file_${path} "${name}")
    endif()
endforeach()

# The node of a path relative to ROOT, or "" when it lies outside every node.
function(node_of path out)
    if(DEFINED node_of_file_${path})
        set(${out} "${node_of_file_${path}}" PARENT_SCOPE)
        return()
    endif()
    get_filename_component(dir "${path}" DIRECTORY)
    while(NOT dir STREQUAL "")
        if(DEFINED node_of_dir_${dir})
            set(${out} "${node_of_dir_${dir}}" PARENT_SCOPE)
            return()
        endif()
        get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
    set(${out} "" PARENT_SCOPE)
endfunction()

# Every file of every node: the nodes' folders, and the files listed on their own.
set(files)
foreach(name IN LISTS nodes)
    set(dir "${dir_of_${name}}")
    if(dir STREQUAL "-")
        continue()
    endif()
    file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${dir}/*.cpp" "${ROOT}/${dir}/*.h")
    list(APPEND files ${found})
endforeach()
foreach(line IN LISTS lines)
    if(line MATCHES "^file ([^ ]+) ")
        list(APPEND files "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(REMOVE_DUPLICATES files)

set(errors 0)
foreach(source IN LISTS files)
    node_of("${source}" name)
    if(name STREQUAL "" OR NOT EXISTS "${ROOT}/${source}")
        continue()
    endif()
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(include IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header
                             "${include}")
        if(NOT EXISTS "${ROOT}/${header}" OR IS_DIRECTORY "${ROOT}/${header}")
            continue()
        endif()
        node_of("${header}" target)
        if(target STREQUAL "")
            message("${source}: includes ${header}, which lies outside the layers")
            math(EXPR errors "${errors} + 1")
        elseif(NOT target IN_LIST allowed_${name})
            message("${source}: includes ${header}: ${name} may not include ${target}")
            math(EXPR errors "${errors} + 1")
        endif()
    endforeach()
endforeach()

if(errors GREATER 0)
    message(FATAL_ERROR "${errors} include(s) against the layer order (see ARCHITECTURE.md)")
endif()
