# What a desktop needs to show Plivar (desktop entry, icons, AppStream
# metainfo), its package documents, and the Debian package CPack makes of the
# installed tree (scripts/package). The version is the project's own
# (project(VERSION) in the top-level file), the one About shows and the
# updater compares.

include(GNUInstallDirs)

# Bump together with the project's version: the date of that release.
set(PLIVAR_RELEASE_DATE 2026-12-16)
set(PLIVAR_APPLICATION_ID app.plivar.Plivar)

# Install trees read by every user: nothing group-writable, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES data/${PLIVAR_APPLICATION_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY data/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

configure_file(data/${PLIVAR_APPLICATION_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/data/${PLIVAR_APPLICATION_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${PLIVAR_APPLICATION_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian's changelog of a native package: one entry for this version,
# compressed the way Debian wants it (gzip -9, no name or time stamp inside).
string(SUBSTRING "${PLIVAR_RELEASE_DATE}" 0 4 release_year)
string(SUBSTRING "${PLIVAR_RELEASE_DATE}" 5 2 release_month)
string(SUBSTRING "${PLIVAR_RELEASE_DATE}" 8 2 release_day)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month_index "${release_month} - 1")
list(GET month_names ${month_index} month_name)
set(PLIVAR_RELEASE_DATE_RFC2822 "${release_day} ${month_name} ${release_year} 00:00:00 +0000")
configure_file(data/package/changelog.in ${CMAKE_BINARY_DIR}/data/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/data/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nkf ${CMAKE_BINARY_DIR}/data/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/data/changelog
  VERBATIM)
add_custom_target(plivar_package_documents ALL DEPENDS ${CMAKE_BINARY_DIR}/data/changelog.gz)
install(FILES data/package/copyright ${CMAKE_BINARY_DIR}/data/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plivar)

# The Debian package. Packaging installs what was built (scripts/package
# builds first) and never builds the test suites on the way.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plivar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Plivar developers")
set(CPACK_PACKAGE_CONTACT "Plivar developers <developers@plivar.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://plivar.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The engine's range (packages/engine/package.json; Next.js 16 wants 20.9),
# and npm, which installs a project's dependencies when node_modules is
# missing: Debian packages it apart from its nodejs (NodeSource's nodejs
# provides it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "nodejs (>= 20.9), npm")
# Development servers put emoji in their messages (a cross on a failed
# compile); without a colour emoji font they show as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "visual editor for local Next.js and Tailwind CSS apps
Plivar opens the folder of a Next.js and Tailwind CSS web app, runs its
development server and shows the running page. Elements selected on the page
or in the component tree are edited in an inspector (classes, text, colours,
images, icons, order, design tokens), and every edit is written to the app's
source files at once, with undo and redo.")
include(CPack)
