# Install components, and the two folders outside the prefix that the programs fix by absolute
# path: the catalogue folder and each build's kit folder under /usr/share. With the prefix /usr
# those are installed like everything else. With another prefix the install says in one line
# what it did there, and for a user other than root (and no DESTDIR) it leaves them out with
# that line instead of failing.

# The parts of an install: the shared library, the catalogues (run.sh installs them alone),
# each application build, and the office worker with its client tool. cmake/Packaging.cmake
# makes a Debian package of each, the library and the catalogues together.
set(MIRELLE_INSTALL_COMPONENTS library catalogues inkvale ravelin kelpie)

set(MIRELLE_FIXED_PLACE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallFixedPlace.cmake)

# mirelle_install_fixed_place(<what>
#     DESTINATION <absolute path>
#     COMPONENT <component>
#     FILES <files...>     copies the files into the folder DESTINATION
#   | LINK <target>)       makes DESTINATION a symbolic link to <target>, unless a folder is there
function(mirelle_install_fixed_place what)
    cmake_parse_arguments(ARG "" "DESTINATION;LINK;COMPONENT" "FILES" ${ARGN})
    install(CODE "
        set(MIRELLE_PLACE_WHAT [[${what}]])
        set(MIRELLE_PLACE_DESTINATION [[${ARG_DESTINATION}]])
        set(MIRELLE_PLACE_FILES [[${ARG_FILES}]])
        set(MIRELLE_PLACE_LINK [[${ARG_LINK}]])
        include([[${MIRELLE_FIXED_PLACE_SCRIPT}]])"
        COMPONENT ${ARG_COMPONENT})
endfunction()

# mirelle_install_fixed_places_report()
# The one line about the folders outside the prefix, at the end of the install of any component.
# Call it after every other install rule (CMP0082 runs the rules of a folder's subfolders where
# they are added).
function(mirelle_install_fixed_places_report)
    foreach(component ${MIRELLE_INSTALL_COMPONENTS})
        install(CODE "
            set(MIRELLE_PLACE_REPORT ON)
            include([[${MIRELLE_FIXED_PLACE_SCRIPT}]])
            unset(MIRELLE_PLACE_REPORT)"
            COMPONENT ${component})
    endforeach()
endfunction()
