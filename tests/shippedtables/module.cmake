# The shipped tables' tests read the archives the build puts beside the library and the readable
# sources of data/.
add_dependencies(test_${child} velmora_tables velmora_scripts)
target_compile_definitions(test_${child} PRIVATE
  SHIPPED_DATA_DIR="${VELMORA_DATA_OUTPUT_DIR}"
  SHIPPED_DATA_SOURCE_DIR="${CMAKE_SOURCE_DIR}/data")
target_include_directories(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/Impl_Mac/ImplAntivirus)
# The error texts' test compares the shipped Errors rows with the table of docs/errors.md.
target_compile_definitions(test_${child} PRIVATE VELMORA_DOCS_DIR="${CMAKE_SOURCE_DIR}/docs")
