# What `cmake --install` puts beside the programs, and the Debian package.
#
#   cmake --build build --target package     (or: cd build && cpack -G DEB)
#
# writes build/orvilex_<version>_<arch>.deb: orvilex and orvilex-cli in
# /usr/bin, their manual pages, the desktop entry, icon, AppStream metainfo and
# the file type of KISS logs, the copyright, changelog and sample inputs.
# scripts/check_package.sh builds it and checks it the way Debian does.

set(ORVILEX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ORVILEX_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)
set(ORVILEX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvilex)
set(ORVILEX_METAINFO org.example.orvilex.metainfo.xml)

# Every installed directory is 0755, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual pages and the changelog carry the version and release date, and
# are installed compressed, as Debian wants them (gzip -n: no name or time
# stamp inside, so every build gives the same package).
set(ORVILEX_COMPRESSED)
function(orvilex_configure_compressed template name)
  set(plain ${ORVILEX_GENERATED_DIR}/${name})
  configure_file(${template} ${plain} @ONLY)
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND gzip -9 -n -c ${plain} > ${plain}.gz
    DEPENDS ${plain}
    COMMENT "Compressing ${name}")
  set(ORVILEX_COMPRESSED ${ORVILEX_COMPRESSED} ${plain}.gz PARENT_SCOPE)
endfunction()
orvilex_configure_compressed(${PROJECT_SOURCE_DIR}/docs/man/orvilex-cli.1.in orvilex-cli.1)
orvilex_configure_compressed(${ORVILEX_PACKAGING_DIR}/changelog.in changelog)
if(ORVILEX_BUILD_GUI)
  orvilex_configure_compressed(${PROJECT_SOURCE_DIR}/docs/man/orvilex.1.in orvilex.1)
endif()
add_custom_target(orvilex_compressed_docs ALL DEPENDS ${ORVILEX_COMPRESSED})

install(FILES ${ORVILEX_GENERATED_DIR}/orvilex-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ORVILEX_PACKAGING_DIR}/copyright ${ORVILEX_GENERATED_DIR}/changelog.gz
  DESTINATION ${ORVILEX_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/davezo_pass.kss ${PROJECT_SOURCE_DIR}/examples/davezo_satnogs.csv
  DESTINATION ${ORVILEX_DOC_DIR}/examples)

if(ORVILEX_BUILD_GUI)
  configure_file(${ORVILEX_PACKAGING_DIR}/${ORVILEX_METAINFO}.in
    ${ORVILEX_GENERATED_DIR}/${ORVILEX_METAINFO} @ONLY)
  install(FILES ${ORVILEX_GENERATED_DIR}/orvilex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${ORVILEX_PACKAGING_DIR}/orvilex.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/src/ui/resources/orvilex.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  install(FILES ${ORVILEX_GENERATED_DIR}/${ORVILEX_METAINFO}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  install(FILES ${ORVILEX_PACKAGING_DIR}/orvilex-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages RENAME orvilex.xml)
endif()

# --- the Debian package ------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvilex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orvilex developers")
set(CPACK_PACKAGE_CONTACT "The Orvilex developers <orvilex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decoder for DAVEZO satellite telemetry in KISS logs")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://orvilex.example.org/)
# Library dependencies as dpkg-shlibdeps finds them in the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ORVILEX_BUILD_GUI)
  # Qt loads its window-system plugins at run time, so no library names them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
  # The window is laid out for the metrics of Arial and Courier New, which
  # these fonts share.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
endif()
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvilex decodes the housekeeping telemetry of the DAVEZO satellite from the
KISS log files that ground stations record and from SatNOGS frame exports.
It keeps the AX.25 frames of the call sign ZU1VOD and converts 86 quantities
of every frame into engineering units: currents, bus voltage, temperatures,
pressures, magnetometer, gyro, sun sensors, status flags and the clock.
.
The window browses the records on four tab pages, charts any quantity over
all records and writes listings, tables and screenshots. orvilex-cli does the
same decoding and exports without a window, for scripts and archives.")

include(CPack)
