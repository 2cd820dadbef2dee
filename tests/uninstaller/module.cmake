# Fixtures of the uninstaller tests: uninstall-script archives made by mkscriptzip from the
# readable scripts in scripts/.
set(un_scripts ${CMAKE_CURRENT_SOURCE_DIR}/${child}/scripts)
set(un_out ${CMAKE_CURRENT_BINARY_DIR}/uninstaller)
add_custom_command(OUTPUT ${un_out}/Script.zip ${un_out}/WrongPassword.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${un_out}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${un_out}/Script.zip ${un_out}/WrongPassword.zip
  COMMAND mkscriptzip ${un_out}/Script.zip
    Purgona_Skype_Skype_Technologies_S_A_2_Uninstall=${un_scripts}/succeed.sh
    PURGONA_CASE_KEY=${un_scripts}/succeed.sh
    Purgona_Companions=${un_scripts}/succeed.sh
    Purgona_Companions.py=${un_scripts}/companion.sh
    dockutil=${un_scripts}/companion.sh
    Purgona_Exit3=${un_scripts}/exit3.sh
    Purgona_KillSelf=${un_scripts}/killself.sh
  COMMAND mkscriptzip --password not-the-password ${un_out}/WrongPassword.zip
    Purgona_Skype_Skype_Technologies_S_A_2_Uninstall=${un_scripts}/succeed.sh
  DEPENDS mkscriptzip ${un_scripts}/succeed.sh ${un_scripts}/companion.sh ${un_scripts}/exit3.sh
    ${un_scripts}/killself.sh)
add_custom_target(test_uninstaller_scripts DEPENDS ${un_out}/Script.zip ${un_out}/WrongPassword.zip)
add_dependencies(test_${child} test_uninstaller_scripts)
target_compile_definitions(test_${child} PRIVATE UNINSTALLER_FIXTURE_DIR="${un_out}/")

# The adapter's test tables: every question the adapter asks bound to the test module of
# AdapterTest.cpp, archived with VERSION into tables.dat.
velmora_make_archive(OUTPUT uninstaller/tables/tables.dat TARGET test_uninstaller_tables
  ENTRIES
    tables_mac.xml ${child}/tables/tables_mac.xml
    VERSION ${child}/tables/VERSION)
add_dependencies(test_${child} test_uninstaller_tables)
target_compile_definitions(test_${child} PRIVATE
  UNINSTALLER_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/uninstaller/tables/")

# The exclusion guards' test names the uninstall table's products as the shipped tables do.
target_compile_definitions(test_${child} PRIVATE VELMORA_SHIPPED_TABLES_XML="${CMAKE_SOURCE_DIR}/data/tables_mac.xml")
