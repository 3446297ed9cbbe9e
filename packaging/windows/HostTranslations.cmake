# The window's translations for a cross build whose Qt has no Linguist tools (the
# Windows Qt of scripts/windows.sh): the build machine's lrelease turns each .ts into
# its .qm, embedded under :/i18n as qt_add_translations embeds it on Linux. The .qm
# format does not depend on the Qt that reads it.
#   tqm_host_translations(<target> <ts file>...)
# TQM_HOST_LRELEASE names the program; by default the host's Qt 6 lrelease.
find_program(TQM_HOST_LRELEASE NAMES lrelease-qt6 lrelease
             PATHS /usr/lib/qt6/bin /usr/lib/qt6/libexec NO_CMAKE_FIND_ROOT_PATH)

function(tqm_host_translations target)
    if(NOT TQM_HOST_LRELEASE)
        message(WARNING "no lrelease on this machine (Debian: qt6-l10n-tools): "
                        "${target} has no English texts")
        return()
    endif()
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/host-i18n)
    set(qm_files "")
    foreach(ts IN LISTS ARGN)
        get_filename_component(name ${ts} NAME_WE)
        set(qm ${out_dir}/${name}.qm)
        add_custom_command(
            OUTPUT ${qm}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
            COMMAND ${TQM_HOST_LRELEASE} -silent ${ts} -qm ${qm}
            DEPENDS ${ts}
            COMMENT "lrelease ${name}.ts (the host's)"
            VERBATIM)
        list(APPEND qm_files ${qm})
    endforeach()
    qt_add_resources(${target} tqm_host_translations PREFIX /i18n BASE ${out_dir}
                     FILES ${qm_files})
endfunction()
