# What a Debian package needs beyond the programs, and the package itself
# (cpack -G DEB in a release build, tools/package.sh): the manual pages
# compressed as Debian wants them (gzip -9n: no name, no time stamp, so the
# same sources give the same bytes), the Debian changelog, the
# machine-readable copyright file and lintian's overrides. Included after every folder, so that
# pngb64's manual page, which the program writes, has its target.

include(GNUInstallDirs)
if(UNIX AND NOT CMAKE_CROSSCOMPILING)
    set(pngb64_man_pages ${CMAKE_BINARY_DIR}/cli/pngb64.1)
    set(pngb64_man_targets pngb64_man)
    if(PNGB64_GUI)
        configure_file(${PROJECT_SOURCE_DIR}/resources/PngBase64.1.in
            ${CMAKE_BINARY_DIR}/man/PngBase64.1 @ONLY)
        list(APPEND pngb64_man_pages ${CMAKE_BINARY_DIR}/man/PngBase64.1)
    endif()
    set(pngb64_compressed "")
    foreach(page IN LISTS pngb64_man_pages)
        get_filename_component(name ${page} NAME)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${name}.gz
            COMMAND gzip -9n -c ${page} > ${CMAKE_BINARY_DIR}/man/${name}.gz
            DEPENDS ${page} ${pngb64_man_targets}
            VERBATIM)
        list(APPEND pngb64_compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
    endforeach()
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog
                > ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
        VERBATIM)
    add_custom_target(pngb64_package_files ALL
        DEPENDS ${pngb64_compressed} ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz)
    install(FILES ${pngb64_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
        ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pngbase64)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pngbase64)
endif()

# The package: the window, pngb64, the desktop file, the icons, the AppStream
# metadata, the manual pages, the bash completion and the two files above,
# with its dependencies computed from the binaries. The Debian revision
# (-1) goes with packaging/changelog's latest entry.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pngbase64)
set(CPACK_PACKAGE_VENDOR "PngBase64")
set(CPACK_PACKAGE_CONTACT "PngBase64 developers <pngbase64@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn pictures into Base64 text and Base64 text back into PNG")
# Lines of at most 80 characters, as Debian's control files want them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "PngBase64 turns picture files (PNG, BMP, ICO, TIFF, WMF, EMF) into one\n"
    "line of Base64 text and Base64 text back into PNG pictures. pngb64 does\n"
    "the same on the command line for any file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, fonts-wine, fonts-nanum")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/pngbase64/pngbase64")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
include(CPack)
