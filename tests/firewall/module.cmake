# Fixtures of the firewall tests: the test data tables (tables/tables_mac.xml, one readable file
# binding fixture products to the firewall functions), archived with VERSION into tables.dat.
velmora_make_archive(OUTPUT firewall/tables.dat TARGET test_firewall_tables
  ENTRIES
    tables_mac.xml firewall/tables/tables_mac.xml
    VERSION firewall/VERSION)
add_dependencies(test_${child} test_firewall_tables)
target_compile_definitions(test_${child} PRIVATE
  FIREWALL_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/firewall/")
target_include_directories(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/Impl_Mac/ImplFirewall)
