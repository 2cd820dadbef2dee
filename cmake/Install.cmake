# What `cmake --install build --prefix P` puts under P, and the package files a host builds
# against: everything that is installed is listed here, and nowhere else.
#
#   lib/libVelmora.so.<version>         SONAME libVelmora.so.<major>, with the usual links
#   include/velmora/                    the public headers, flat, so that their own
#                                       "Name.h" includes find each other there
#   bin/                                mkarchive, mkscriptzip, peluxdiagnose, purgona (run
#                                       paths: their own folder, then the library folder,
#                                       nothing else);
#                                       tables.dat and scpt.dat beside purgona, which reads
#                                       them from there
#   lib/cmake/Velmora/                  VelmoraConfig.cmake, VelmoraConfigVersion.cmake and the
#                                       exported target Velmora::Velmora
#   lib/pkgconfig/velmora.pc            for pkg-config (its variable datadir: share/velmora)
#   share/velmora/                      the shipped data files (tables.dat, scpt.dat)
#
# Nothing of the build folder is installed: no test or engine-private header, no generated
# header (the build secrets stay in the library), no path into the build or source tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(Velmora PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})

# The headers a host needs: the framework's C interface and what it includes, the registry of
# native functions, the registration function of each product module and the uninstaller's C
# interface. Each includes only the standard library and the others of this list.
set(VELMORA_PUBLIC_HEADERS
  PeluxCore/Pelux.h
  Velmora/Pelux_Defs.h
  Velmora/PeluxTypes.h
  Velmora/Property.h
  Velmora/Runtime.h
  Impl_Mac/ImplCommon/ModuleRegistration.h
  Impl_Mac/ImplAntivirus/StaticMap.h
  Impl_Mac/ImplFirewall/FirewallStaticMap.h
  Impl_Mac/ImplSystemManagement/SystemManagementStaticMap.h
  Impl_Mac/ImplAntiphishing/AntiphishingStaticMap.h
  Impl_Mac/ImplP2p/P2pStaticMap.h
  Impl_Mac/ImplSoftwareProduct/SoftwareProductStaticMap.h
  Purgona_API/PurgonaInterface.h
  Purgona_API/PurgonaRecords.h
  Purgona_API/PurgonaLog.h)
list(TRANSFORM VELMORA_PUBLIC_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/)
set(VELMORA_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/velmora)
# The shipped data files, together: the folder a host hands to Pelux_Config.
set(VELMORA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/velmora)

install(TARGETS Velmora EXPORT VelmoraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${VELMORA_PUBLIC_HEADERS} DESTINATION ${VELMORA_INSTALL_HEADERDIR})

# Installed programs find the installed library by a run path relative to their own folder, so
# the tree can be moved as a whole: each keeps the run path it is built with (its own folder
# only) and looks in the library folder after it, and nowhere else: purgona and peluxdiagnose
# run as root, and a library planted in any other folder (the prefix itself) would run with
# them (tools/check-install.sh refuses any other entry). They are built with that run path
# already (BUILD_WITH_INSTALL_RPATH): a build run path padded for a longer installed one would
# hold empty entries, which the loader takes for the current folder.
file(RELATIVE_PATH VELMORA_BIN_TO_LIB
  /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
function(velmora_install_program target)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(rpath ${target} INSTALL_RPATH)
  if(NOT rpath)
    set(rpath)
  endif()
  list(APPEND rpath "$ORIGIN/${VELMORA_BIN_TO_LIB}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
# The archive makers are built from the archive sources alone: they need no run path.
install(TARGETS mkarchive mkscriptzip RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
velmora_install_program(peluxdiagnose)

# The shipped data files (data/CMakeLists.txt makes them in the build tree).
if(TARGET velmora_tables)
  install(FILES ${VELMORA_DATA_OUTPUT_DIR}/tables.dat ${VELMORA_DATA_OUTPUT_DIR}/scpt.dat
    DESTINATION ${VELMORA_INSTALL_DATADIR})
endif()

# purgona, the uninstaller's command-line program, sets the data folder to its own folder: the
# data files go beside it as well.
if(TARGET purgona)
  velmora_install_program(purgona)
  if(TARGET velmora_tables)
    install(FILES ${VELMORA_DATA_OUTPUT_DIR}/tables.dat ${VELMORA_DATA_OUTPUT_DIR}/scpt.dat
      DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endif()

# ---- CMake package: find_package(Velmora) gives Velmora::Velmora ----
set(VELMORA_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmora)
install(EXPORT VelmoraTargets NAMESPACE Velmora:: DESTINATION ${VELMORA_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VelmoraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/VelmoraConfig.cmake
  INSTALL_DESTINATION ${VELMORA_CMAKEDIR}
  PATH_VARS VELMORA_INSTALL_DATADIR)
# A host built against one major version runs with every later release of it (the SONAME).
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/VelmoraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/VelmoraConfig.cmake
  ${CMAKE_BINARY_DIR}/package/VelmoraConfigVersion.cmake
  DESTINATION ${VELMORA_CMAKEDIR})

# ---- pkg-config: velmora.pc ----
# Written at install time, so that it names the prefix given to `cmake --install --prefix`,
# not the one the build was configured with.
install(CODE "
  set(VELMORA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(VELMORA_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(VELMORA_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(VELMORA_PC_DATADIR \"${VELMORA_INSTALL_DATADIR}\")
  set(VELMORA_PC_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/velmora.pc.in\"
                 \"${CMAKE_BINARY_DIR}/package/velmora.pc\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/package/velmora.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
