# The core as the macro's own build (macros/build.rs) describes it, for the CMake builds:
# the sources from sources.txt and the flags from flags.txt, which build.rs reads too.
# Included by the root CMakeLists.txt and by tools/fuzz/CMakeLists.txt; sets
#   VESK_CORE_SOURCES     the macro's sources (absolute paths)
#   VESK_TESTING_SOURCES  what only tests and tools use (testing/*.cpp)
#   VESK_CORE_INCLUDES    the include directories
#   VESK_SHIPPED_CXX_FLAGS  the flags of flags.txt
#   VESK_CXX_STANDARD     the standard of its -std line (20 for -std=c++20)
set(vesk_core_dir ${CMAKE_CURRENT_LIST_DIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${vesk_core_dir}/sources.txt ${vesk_core_dir}/flags.txt)

# Non-empty lines that are no comment.
function(vesk_read_list file out)
  file(STRINGS ${file} lines REGEX "^[^#]")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

vesk_read_list(${vesk_core_dir}/sources.txt listed)
set(VESK_CORE_SOURCES)
foreach(source ${listed})
  if(NOT EXISTS ${vesk_core_dir}/${source})
    message(FATAL_ERROR "macros/core/sources.txt names ${source}, which does not exist")
  endif()
  list(APPEND VESK_CORE_SOURCES ${vesk_core_dir}/${source})
endforeach()
# The list is the build's; a file left out of it would be left out of the macro.
file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${vesk_core_dir} ${vesk_core_dir}/src/*.cpp)
list(REMOVE_ITEM found ${listed})
if(found)
  list(JOIN found "\n  " missing)
  message(FATAL_ERROR "macros/core/sources.txt lacks these sources of the core:\n  ${missing}")
endif()

file(GLOB VESK_TESTING_SOURCES CONFIGURE_DEPENDS ${vesk_core_dir}/testing/*.cpp)
set(VESK_CORE_INCLUDES ${vesk_core_dir}/src ${vesk_core_dir})

vesk_read_list(${vesk_core_dir}/flags.txt VESK_SHIPPED_CXX_FLAGS)
set(std_line ${VESK_SHIPPED_CXX_FLAGS})
list(FILTER std_line INCLUDE REGEX "^-std=c\\+\\+[0-9]+$")
if(NOT std_line)
  message(FATAL_ERROR "macros/core/flags.txt has no -std=c++NN line")
endif()
string(REGEX REPLACE "^-std=c\\+\\+" "" VESK_CXX_STANDARD "${std_line}")
