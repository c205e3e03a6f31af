# Debian packages of the install components (cmake/Install.cmake), made by "cpack -G DEB":
#   mirelle-common   libnimbraapp.so.2 and the catalogues
#   inkvale          Inkvale with its QML and viewer, desktop entry, icon, metainfo and kit
#                    folder link
#   ravelin          the same for Ravelin
#   kelpie           the office worker Kelpie and its client tool kelpie-client
# dpkg-shlibdeps finds the libraries each package links; what is loaded at run time (QML
# modules, the image plugin for SVG, the office kit with its document modules) is named here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirelle)
set(CPACK_PACKAGE_VENDOR "Mirelle")
set(CPACK_PACKAGE_CONTACT "Mirelle developers <developers@mirelle.io>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description below begins with its own summary line. The DEB generator puts
# the package set's summary before it unless that is CPack's default, so the default it is.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_COMPONENTS_ALL ${MIRELLE_INSTALL_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_LIBRARY_GROUP common)
set(CPACK_COMPONENT_CATALOGUES_GROUP common)
# Installed through DESTDIR with the prefix /usr, so that the folders the programs fix by
# absolute path land in the package and not on the packaging machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION office)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs link libnimbraapp.so.2 of mirelle-common, which is in no installed package yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform/nimbraapp)

set(mirelle_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(mirelle_office_kit
    "libreoffice-core, libreoffice-writer, libreoffice-calc, libreoffice-impress, libreoffice-draw")
set(mirelle_qml_modules
    "qml-module-qtquick2, qml-module-qtquick-window2, qml-module-qtquick-layouts, qml-module-qtquick-controls2, qml-module-qtquick-templates2, libqt5svg5, qttranslations5-l10n")

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME mirelle-common)
set(CPACK_DEBIAN_COMMON_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_COMMON_DESCRIPTION "Mirelle office documents, shared parts
The platform application library libnimbraapp.so.2 and the translation
catalogues of the document applications Inkvale and Ravelin.")

set(CPACK_DEBIAN_KELPIE_PACKAGE_NAME kelpie)
set(CPACK_DEBIAN_KELPIE_PACKAGE_DEPENDS ${mirelle_office_kit})
set(CPACK_DEBIAN_KELPIE_DESCRIPTION "Mirelle office worker
Kelpie opens one office document with LibreOfficeKit and renders it for a
viewer into shared memory, talking to it over a local socket. The tool
kelpie-client starts it on a document, prints its messages and renders
pages to PNG files.")

foreach(program Inkvale Ravelin)
    string(TOUPPER ${program} upper)
    string(TOLOWER ${program} lower)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${lower})
    # The viewer starts the Kelpie beside the program for every document it opens.
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS
        "mirelle-common (= ${mirelle_deb_version}), kelpie (= ${mirelle_deb_version}), ${mirelle_qml_modules}, ${mirelle_office_kit}")
endforeach()
set(CPACK_DEBIAN_INKVALE_DESCRIPTION "Mirelle office documents on a handset (Inkvale)
Lists the office and text documents of the Documents folder, sorts them by
name, type or last read, opens them in its viewer, deletes them and converts
them through LibreOfficeKit, in a touch-friendly QML interface.")
set(CPACK_DEBIAN_RAVELIN_DESCRIPTION "Ravelin office documents on a handset
Lists the office and text documents of the user's documents folder, sorts
them by name, type or last read, opens them in its viewer, deletes them and
converts them through LibreOfficeKit, in a touch-friendly QML interface.")

include(CPack)
