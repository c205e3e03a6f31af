# The programs, their QML and their catalogues, staged in the build tree the way they install:
# <build>/bin/<Program> finds its data in <build>/share/<Program>, as <prefix>/bin/<Program>
# finds <prefix>/share/<Program>.

set(MIRELLE_STAGE_DIR ${CMAKE_BINARY_DIR})

# Absolute on purpose: the programs read their catalogues from this very directory.
set(MIRELLE_TRANSLATIONS_INSTALL_DIR /usr/share/translations)

# mirelle_add_translations(<target> SOURCES <file.ts...>)
#
# Compiles id-based catalogues with "lrelease -idbased" into <build>/translations and installs
# them. (qt5_add_translation cannot pass -idbased.)
function(mirelle_add_translations target)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    set(out_dir ${MIRELLE_STAGE_DIR}/translations)
    set(outputs)
    foreach(ts ${ARG_SOURCES})
        get_filename_component(base ${ts} NAME_WE)
        get_filename_component(ts_abs ${ts} ABSOLUTE)
        set(qm ${out_dir}/${base}.qm)
        add_custom_command(OUTPUT ${qm}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
            COMMAND Qt5::lrelease -idbased -silent ${ts_abs} -qm ${qm}
            DEPENDS ${ts_abs}
            COMMENT "Compiling catalogue ${base}"
            VERBATIM)
        list(APPEND outputs ${qm})
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${outputs})
    mirelle_install_fixed_place("the catalogues" DESTINATION ${MIRELLE_TRANSLATIONS_INSTALL_DIR}
        FILES ${outputs} COMPONENT catalogues)
endfunction()

# mirelle_app_program(<Program> APPLICATION_NAME <name> APPLICATION_ID <id> ROOT_QML <file>)
#
# Adds the executable of one build, stages its QML (the root file and the shared components)
# under <build>/share/<Program>/qml and installs program, QML, desktop entry, icon
# (icons/<id>.svg), AppStream metainfo and D-Bus service file, as the install component of the
# lower-case name.
function(mirelle_app_program program)
    cmake_parse_arguments(ARG "" "APPLICATION_NAME;APPLICATION_ID;ROOT_QML" "" ${ARGN})
    string(TOLOWER ${program} component)

    set(qml_sources ${ARG_ROOT_QML})
    file(GLOB components RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/qml/components/*)
    list(APPEND qml_sources ${components})
    set(data_dir ${MIRELLE_STAGE_DIR}/share/${program})
    set(staged)
    foreach(file ${qml_sources})
        add_custom_command(OUTPUT ${data_dir}/${file}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different
                    ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${data_dir}/${file}
            DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file}
            VERBATIM)
        list(APPEND staged ${data_dir}/${file})
    endforeach()
    add_custom_target(${program}_qml ALL DEPENDS ${staged} SOURCES ${qml_sources})

    add_executable(${program} src/main.cpp)
    target_link_libraries(${program} PRIVATE
        ${program}_catalogue mirelle_startup mirelle_resources mirelle_viewer nimbraapp Qt5::Gui Qt5::Qml Qt5::Quick)
    set_target_properties(${program} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${MIRELLE_STAGE_DIR}/bin
        INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    add_dependencies(${program} ${program}_qml mirelle_translations)

    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    install(FILES ${ARG_ROOT_QML} DESTINATION ${CMAKE_INSTALL_DATADIR}/${program}/qml
        COMPONENT ${component})
    install(DIRECTORY qml/components DESTINATION ${CMAKE_INSTALL_DATADIR}/${program}/qml
        COMPONENT ${component})

    set(MIRELLE_DESKTOP_NAME ${ARG_APPLICATION_NAME})
    set(MIRELLE_DESKTOP_EXEC ${program})
    set(MIRELLE_DESKTOP_ID ${ARG_APPLICATION_ID})
    set(desktop ${CMAKE_CURRENT_BINARY_DIR}/${ARG_APPLICATION_ID}.desktop)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/program.desktop.in ${desktop} @ONLY)
    set(metainfo ${CMAKE_CURRENT_BINARY_DIR}/${ARG_APPLICATION_ID}.metainfo.xml)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/program.metainfo.xml.in ${metainfo} @ONLY)
    install(FILES ${desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT ${component})
    install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${component})

    # The session bus starts the program by its name (the desktop entry is DBusActivatable).
    # The file names the program by its absolute path, so it is written at install time, for
    # the prefix of that install (a package's, or one given to cmake --install), straight into
    # the install tree: the one installing may not write to the build tree.
    set(template ${CMAKE_CURRENT_SOURCE_DIR}/program.service.in)
    install(CODE "set(MIRELLE_DESKTOP_ID ${ARG_APPLICATION_ID})
        set(MIRELLE_SERVICE_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
        set(service \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services/${ARG_APPLICATION_ID}.service\")
        message(STATUS \"Installing: \${service}\")
        configure_file(\"${template}\" \"\${service}\" @ONLY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${service}\")" COMPONENT ${component})
    # The build tree has its own copy, naming the build's program, for a bus of a test.
    set(MIRELLE_SERVICE_EXEC ${MIRELLE_STAGE_DIR}/bin/${program})
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/program.service.in
        ${MIRELLE_STAGE_DIR}/share/dbus-1/services/${ARG_APPLICATION_ID}.service @ONLY)
    install(FILES icons/${ARG_APPLICATION_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT ${component})
endfunction()
