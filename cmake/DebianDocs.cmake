# Run by CPack on the staged files before it builds the .deb: the copyright
# file replaces LICENSE, and the changelog goes in as changelog.gz, dated by
# the release (or by SOURCE_DATE_EPOCH, when set). CPack hands this script
# only its own variables, hence the CPACK_ names.
file(GLOB docs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/trelka")
if(NOT docs)
  file(GLOB docs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/share/doc/trelka")
endif()
if(NOT docs)
  message(FATAL_ERROR "No share/doc/trelka under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
file(REMOVE "${docs}/LICENSE")
file(COPY "${CPACK_TRELKA_DEBIAN_DIR}/copyright" DESTINATION "${docs}")

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TRELKA_RELEASE_EPOCH}")
endif()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${CPACK_TRELKA_DEBIAN_DIR}/changelog.in" "${docs}/changelog" @ONLY)
execute_process(COMMAND gzip -9nf "${docs}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${docs}/changelog")
endif()
