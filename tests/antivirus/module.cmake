# Fixtures of the antivirus tests: the test data tables, put together from one readable fragment
# per vendor module (tables/*.xml). A fragment holds, inside <Tables>, the rows of any of the
# sections below; the rows of all fragments are joined section by section, fragments in file-name
# order, into one tables_mac.xml, which is archived with VERSION into tables.dat.
set(av_sections Vendors Products SecurityInterfaces Methods ImplementationsForMethods
    Implementations Modules Inputs Errors)
file(GLOB av_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/tables/*.xml)
list(SORT av_fragments)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${av_fragments})
set(av_xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n  <Tables>\n")
foreach(av_section ${av_sections})
  string(APPEND av_xml "    <${av_section}>\n")
  foreach(av_fragment ${av_fragments})
    file(READ ${av_fragment} av_text)
    if(av_text MATCHES "<${av_section}>(.*)</${av_section}>")
      string(APPEND av_xml "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(APPEND av_xml "    </${av_section}>\n")
endforeach()
string(APPEND av_xml "  </Tables>\n</Data>\n")
set(av_tables ${CMAKE_CURRENT_BINARY_DIR}/antivirus/tables_mac.xml)
file(WRITE ${av_tables}.new "${av_xml}")
configure_file(${av_tables}.new ${av_tables} COPYONLY)

velmora_make_archive(OUTPUT antivirus/tables.dat TARGET test_antivirus_tables
  ENTRIES
    tables_mac.xml ${av_tables}
    VERSION antivirus/VERSION)
add_dependencies(test_${child} test_antivirus_tables)
target_compile_definitions(test_${child} PRIVATE
  ANTIVIRUS_TABLES_DIR="${CMAKE_CURRENT_BINARY_DIR}/antivirus/")
target_include_directories(test_${child} PRIVATE ${CMAKE_SOURCE_DIR}/Impl_Mac/ImplAntivirus)
target_link_libraries(test_${child} PRIVATE PkgConfig::SQLITE3)
