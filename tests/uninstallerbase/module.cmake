# The records' layout as a C compiler sees it, compared by the C++ tests with their own.
target_sources(test_${child} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${child}/RecordsLayout.c)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${child}/RecordsLayout.c PROPERTIES
  COMPILE_OPTIONS "-std=c99;-pedantic")
