# Where `cmake --install` puts the program and the files the desktop needs, and the Debian
# package CPack makes from them.
include(GNUInstallDirs)

# The launcher hands a start to the running instance or becomes the program beside it.
install(TARGETS vellumo vellumo-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program finds its run-time files in ../share/vellumo beside bin/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Watermarks
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vellumo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/vellumo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/install/io.vellumo.Vellumo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons: the application icon at every size, the capture-mode icons of the launcher actions
# up to 48 pixels; each also as SVG.
set(icon_dir ${PROJECT_SOURCE_DIR}/resources/icons)
file(GLOB icon_svgs ${icon_dir}/*.svg)
install(FILES ${icon_svgs} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
    file(GLOB pngs ${icon_dir}/png/${size}/*.png)
    install(FILES ${pngs} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants man pages and changelogs compressed, reproducibly (no name, no time stamp).
set(packed ${CMAKE_BINARY_DIR}/packed)
add_custom_command(OUTPUT ${packed}/vellumo.1.gz ${packed}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packed}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/resources/install/vellumo.1 > ${packed}/vellumo.1.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/resources/install/changelog > ${packed}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/install/vellumo.1
            ${PROJECT_SOURCE_DIR}/resources/install/changelog
    VERBATIM)
add_custom_target(vellumo_packed_docs ALL DEPENDS ${packed}/vellumo.1.gz ${packed}/changelog.gz)
install(FILES ${packed}/vellumo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packed}/changelog.gz ${PROJECT_SOURCE_DIR}/resources/install/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellumo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_CONTACT "The Vellumo developers <support@vellumo.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screenshot tool with effects and annotations")
set(CPACK_PACKAGE_DESCRIPTION "Vellumo captures the full screen, the active application, a window with its
true shape, an object under the pointer or a region, adds shadows, outlines,
reflections and watermarks, lets you draw over the picture, and saves, copies
or hands it to other programs. It runs from the notification area and global
hot keys.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vellumo.io/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so shlibdeps cannot see them: the X11 platform plugin, the TIFF codec.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
