# Fixtures of the peer-to-peer tests: the test data tables (tables/tables_mac.xml, one readable
# file binding fixture clients to the peer-to-peer functions), archived with VERSION into
# tables.dat.
velmora_make_archive(OUTPUT p2p/tables.dat TARGET test_p2p_tables
  ENTRIES
    tables_mac.xml p2p/tables/tables_mac.xml
    VERSION p2p/VERSION)
add_dependencies(test_${child} test_p2p_tables)
target_compile_definitions(test_${child} PRIVATE P2P_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/p2p/")
target_include_directories(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/Impl_Mac/ImplP2p)
