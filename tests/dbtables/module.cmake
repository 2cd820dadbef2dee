# The data-table fixture: tables.dat made by mkarchive from the readable tables_mac.xml and
# VERSION of this folder. Another test folder reuses it by depending on the target
# test_dbtables_fixture and reading ${CMAKE_CURRENT_BINARY_DIR}/dbtables/tables.dat.
velmora_make_archive(OUTPUT dbtables/tables.dat TARGET test_dbtables_fixture
  ENTRIES
    tables_mac.xml dbtables/tables_mac.xml
    VERSION dbtables/VERSION)
add_dependencies(test_${child} test_dbtables_fixture)
target_compile_definitions(test_${child} PRIVATE
  DBTABLES_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}/dbtables"
  MKARCHIVE_PATH="$<TARGET_FILE:mkarchive>")
