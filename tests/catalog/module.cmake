# Two data-table archives made by mkarchive from the readable fixtures of this folder: the main
# tables, and a small set of implementation rows (without a version text) for the row report.
velmora_make_archive(OUTPUT catalog/tables.dat TARGET test_catalog_tables
  ENTRIES
    tables_mac.xml catalog/tables_mac.xml
    VERSION catalog/VERSION)
velmora_make_archive(OUTPUT catalog/captables/tables.dat TARGET test_catalog_captables
  ENTRIES
    tables_mac.xml catalog/captables/tables_mac.xml
    VERSION catalog/captables/VERSION)
add_dependencies(test_${child} test_catalog_tables test_catalog_captables)
target_compile_definitions(test_${child} PRIVATE
  CATALOG_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/catalog"
  CATALOG_CAPTABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/catalog/captables")
