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
# The test of a task that never ends runs the manager 3,600 times. A process start costs tens of
# milliseconds of processor time here, and more when parallel builds and test runs share the
# machine, so that test takes minutes by its work alone and outgrew the programs' common limit
# under load. Its limit stays a hang detector, scaled to that work; ctest applies it after the
# discovered tests are added (and ignores it where the program is not built).
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/softwareproduct/limits.cmake
  "set_tests_properties(SoftwareProductVendors.TrendMicroUpdateThatNeverEnds PROPERTIES TIMEOUT 1800)\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_CURRENT_BINARY_DIR}/softwareproduct/limits.cmake)
