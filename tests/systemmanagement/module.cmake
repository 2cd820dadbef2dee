# Fixtures of the system-management tests: the test data tables (tables.dat from
# tables/tables_mac.xml and tables/VERSION), binding the system-management interface's methods of
# product 0 to the module's functions.
velmora_make_archive(OUTPUT systemmanagement/tables.dat TARGET test_systemmanagement_tables
  ENTRIES
    tables_mac.xml systemmanagement/tables/tables_mac.xml
    VERSION systemmanagement/tables/VERSION)
add_dependencies(test_${child} test_systemmanagement_tables)
target_compile_definitions(test_${child} PRIVATE
  SYSTEM_MANAGEMENT_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/systemmanagement/")
