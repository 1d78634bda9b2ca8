# vellumo_add_subsystem(name DEPS target ...)
# One static library per folder of src/, built from every source file in it (sub-folders
# included). A folder that has no sources yet becomes an interface library, so that the
# targets above it link the same way either way.
function(vellumo_add_subsystem name)
    cmake_parse_arguments(S "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(target vellumo_${name})
    file(GLOB_RECURSE cpp_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # A sub-folder with its own CMakeLists.txt is a target of its own (widget code above a
    # model target): its files stay out of this one.
    file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list_file ${own_lists})
        get_filename_component(own_dir ${list_file} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
        list(FILTER cpp_files EXCLUDE REGEX "^${own_dir}/")
    endforeach()
    if(cpp_files)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} PUBLIC vellumo_options ${S_DEPS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} INTERFACE vellumo_options ${S_DEPS})
    endif()
endfunction()
