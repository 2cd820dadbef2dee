# The C interface under many threads, on the uninstaller core tests' fixtures (their tables,
# script archives and fixture products). A program of its own so that the ThreadSanitizer stage
# runs it without the rest of the uninstaller's tests.
target_sources(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/tests/uninstallercore/UninstallerFixture.cpp)
target_include_directories(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/tests/uninstallercore)
add_dependencies(test_${child} test_uninstallercore_tables test_uninstallercore_scripts)
set(ut_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/uninstallercore/)
target_compile_definitions(test_${child} PRIVATE
  UNINSTALLERCORE_FIXTURE_DIR="${ut_fixture_dir}"
  UNINSTALLERCORE_OSASCRIPT="${CMAKE_SOURCE_DIR}/demo/osascript"
  UNINSTALLERCORE_PURGONA="$<TARGET_FILE:purgona>"
  UNINSTALLERCORE_LIBRARY="$<TARGET_SONAME_FILE:Velmora>")
