# Compiles the application's resources (src/Plivar/Views/plivar.gresource.xml:
# the stylesheet) into C source that plivar_ui links in. The files the XML
# names are read at configure time and made dependencies of the step, so
# editing one of them rebuilds the source; editing the XML reconfigures.

find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

set(PLIVAR_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/src/Plivar/Views)
set(PLIVAR_RESOURCES_XML ${PLIVAR_RESOURCES_DIR}/plivar.gresource.xml)
set(PLIVAR_RESOURCES_C ${CMAKE_BINARY_DIR}/generated/Plivar/Views/PlivarResources.c)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/Plivar/Views)

execute_process(
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies --sourcedir ${PLIVAR_RESOURCES_DIR} ${PLIVAR_RESOURCES_XML}
  OUTPUT_VARIABLE PLIVAR_RESOURCE_FILES
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" PLIVAR_RESOURCE_FILES "${PLIVAR_RESOURCE_FILES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLIVAR_RESOURCES_XML})

# Registered by installApplicationStylesheet, which is what pulls this object
# out of the static library.
add_custom_command(
  OUTPUT ${PLIVAR_RESOURCES_C}
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register --c-name plivar_resources
    --sourcedir ${PLIVAR_RESOURCES_DIR} --target ${PLIVAR_RESOURCES_C} ${PLIVAR_RESOURCES_XML}
  DEPENDS ${PLIVAR_RESOURCES_XML} ${PLIVAR_RESOURCE_FILES}
  COMMENT "Compiling the application resources"
  VERBATIM)

target_sources(plivar_ui PRIVATE ${PLIVAR_RESOURCES_C})
