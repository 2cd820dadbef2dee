# Fixtures of the antiphishing tests: the test data tables (tables/tables_mac.xml, one readable
# file binding fixture products to the antiphishing functions), archived with VERSION into
# tables.dat.
velmora_make_archive(OUTPUT antiphishing/tables.dat TARGET test_antiphishing_tables
  ENTRIES
    tables_mac.xml antiphishing/tables/tables_mac.xml
    VERSION antiphishing/VERSION)
add_dependencies(test_${child} test_antiphishing_tables)
target_compile_definitions(test_${child} PRIVATE
  ANTIPHISHING_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/antiphishing/")
target_include_directories(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/Impl_Mac/ImplAntiphishing)
