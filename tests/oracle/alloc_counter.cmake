# Counts every heap allocation of the executable it is compiled into:
#   include(${CMAKE_SOURCE_DIR}/tests/oracle/alloc_counter.cmake)
#   lumitrax_count_allocations(target)
function(lumitrax_count_allocations target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/oracle/alloc_counter.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/oracle)
  target_link_options(${target} PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc)
endfunction()
