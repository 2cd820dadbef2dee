# The tests make their SQLite fixtures with SQLite's own interface.
target_link_libraries(test_luabindings PRIVATE PkgConfig::SQLITE3)
