# Installing Tillora: the run layout the program expects under the prefix (/opt/tillora unless
# given: the executables and libquillet.so in bin/linux64, lang, skins and others beside bin),
# the commands on the PATH through /usr/bin links, the desktop entries, the icon and the
# AppStream metadata; and a Debian package of all that. Per-user data (the documents folder,
# the per-machine store) is never installed nor removed.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/tillora CACHE PATH "Where the run layout is installed" FORCE)
endif()

foreach(command tillora tillora-admin tillora-call tillora-gatewaysim)
  # Evaluated at install time, so an install with --prefix links to where it put the program.
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/usr/bin\")
    file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/bin/linux64/${command}\"
         \"\$ENV{DESTDIR}/usr/bin/${command}\" SYMBOLIC)")
endforeach()

set(TILLORA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${TILLORA_PACKAGING_DIR}/tillora.desktop
              ${TILLORA_PACKAGING_DIR}/tillora-training.desktop
        DESTINATION /usr/share/applications)
configure_file(${TILLORA_PACKAGING_DIR}/io.example.quendal.Tillora.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/io.example.quendal.Tillora.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/io.example.quendal.Tillora.metainfo.xml
        DESTINATION /usr/share/metainfo)
install(FILES ${TILLORA_PACKAGING_DIR}/tillora.svg
        DESTINATION /usr/share/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/skins/tillora_${size}.png
          DESTINATION /usr/share/icons/hicolor/${size}x${size}/apps RENAME tillora.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tillora)
set(CPACK_PACKAGE_VENDOR Quendal)
set(CPACK_PACKAGE_CONTACT "Quendal <tillora@quendal.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Point-of-sale till for Alipay, WeChat Pay and UnionPay")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The links and desktop files live outside the prefix: stage with DESTDIR.
set(CPACK_SET_DESTDIR ON)
# The package always lays the program out under /opt/tillora.
set(CPACK_INSTALL_PREFIX /opt/tillora)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, but the look and the links need them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils, cups")
set(CPACK_STRIP_FILES ON)
include(CPack)
