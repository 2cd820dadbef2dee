# Fixtures of the uninstaller core, C interface, command-line and demo tests: the test data
# tables (tables_mac.xml, archived with VERSION into tables.dat) and four uninstall-script
# archives made by mkscriptzip: one where every script succeeds, one where Sophos's fails, one
# without Sophos's entry, and one where Sophos's runs until it is ended.
# The exclusion guards' tests also run on the shipped tables.
# The command-line tests run the program `purgona` itself, the demo test `purgona-demo`.
set(uc_source ${CMAKE_CURRENT_SOURCE_DIR}/${child})
set(uc_out ${CMAKE_CURRENT_BINARY_DIR}/uninstallercore)
velmora_make_archive(OUTPUT ${uc_out}/tables.dat TARGET test_uninstallercore_tables
  ENTRIES
    tables_mac.xml ${uc_source}/tables_mac.xml
    VERSION ${uc_source}/VERSION)
set(uc_keys
  Purgona_Intego_VirusBarrier_X6_10_Uninstall
  Purgona_McAfee_Inc_Virex_Antivirus_7_Uninstall
  Purgona_McAfee_Inc_McAfee_Internet_Security_1_Uninstall
  Purgona_Transmission_The_Transmission_Project_1_Uninstall)
set(uc_succeeding)
foreach(key ${uc_keys})
  list(APPEND uc_succeeding ${key}=${uc_source}/scripts/record.sh)
endforeach()
set(uc_sophos Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall)
add_custom_command(OUTPUT ${uc_out}/Script.zip ${uc_out}/Failing.zip ${uc_out}/NoSophos.zip ${uc_out}/Sleeping.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${uc_out}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${uc_out}/Script.zip ${uc_out}/Failing.zip ${uc_out}/NoSophos.zip
    ${uc_out}/Sleeping.zip
  COMMAND mkscriptzip ${uc_out}/Script.zip ${uc_succeeding} ${uc_sophos}=${uc_source}/scripts/record.sh
  COMMAND mkscriptzip ${uc_out}/Failing.zip ${uc_succeeding} ${uc_sophos}=${uc_source}/scripts/fail.sh
  COMMAND mkscriptzip ${uc_out}/NoSophos.zip ${uc_succeeding}
  COMMAND mkscriptzip ${uc_out}/Sleeping.zip ${uc_succeeding} ${uc_sophos}=${uc_source}/scripts/sleep.sh
  DEPENDS mkscriptzip ${uc_source}/scripts/record.sh ${uc_source}/scripts/fail.sh ${uc_source}/scripts/sleep.sh)
add_custom_target(test_uninstallercore_scripts
  DEPENDS ${uc_out}/Script.zip ${uc_out}/Failing.zip ${uc_out}/NoSophos.zip ${uc_out}/Sleeping.zip)
add_dependencies(test_${child} test_uninstallercore_tables test_uninstallercore_scripts purgona velmora_tables)
target_compile_definitions(test_${child} PRIVATE
  UNINSTALLERCORE_FIXTURE_DIR="${uc_out}/"
  UNINSTALLERCORE_SHIPPED_TABLES="${VELMORA_DATA_OUTPUT_DIR}/tables.dat"
  UNINSTALLERCORE_OSASCRIPT="${CMAKE_SOURCE_DIR}/demo/osascript"
  UNINSTALLERCORE_PURGONA="$<TARGET_FILE:purgona>"
  UNINSTALLERCORE_LIBRARY="$<TARGET_SONAME_FILE:Velmora>")
if(TARGET purgona-demo)
  add_dependencies(test_${child} purgona-demo)
  target_compile_definitions(test_${child} PRIVATE UNINSTALLERCORE_DEMO="$<TARGET_FILE:purgona-demo>"
    UNINSTALLERCORE_DEMO_DIR="${CMAKE_BINARY_DIR}/demo/")
endif()
# The exclusion list's page is held to the program with the docs tests' page reader.
target_sources(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/tests/shippedtables/DocPages.cpp)
target_include_directories(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/tests/shippedtables)
target_compile_definitions(test_${child} PRIVATE VELMORA_DOCS_DIR="${CMAKE_SOURCE_DIR}/docs")
# The README's option and exit-status tables are held to the program's help.
target_compile_definitions(test_${child} PRIVATE VELMORA_README_PATH="${CMAKE_SOURCE_DIR}/README.md")
