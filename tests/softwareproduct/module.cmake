# Fixtures of the software-product tests: the test data tables (tables/tables_mac.xml), archived
# with VERSION into tables.dat. The product-tree makers of the antivirus tests (bundles, property
# lists, recording tools, fixture processes) are shared with this program.
velmora_make_archive(OUTPUT softwareproduct/tables.dat TARGET test_softwareproduct_tables
  ENTRIES
    tables_mac.xml softwareproduct/tables/tables_mac.xml
    VERSION softwareproduct/VERSION)
add_dependencies(test_${child} test_softwareproduct_tables)
target_sources(test_${child} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/antivirus/AntivirusFixture.cpp)
target_compile_definitions(test_${child} PRIVATE
  SOFTWAREPRODUCT_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/softwareproduct/"
  ANTIVIRUS_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/antivirus/")
if(TARGET test_antivirus_tables)
  add_dependencies(test_${child} test_antivirus_tables)
endif()
target_include_directories(test_${child} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/antivirus)
target_link_libraries(test_${child} PRIVATE PkgConfig::SQLITE3)
