# The resources of a Windows program: the package's icon, a version resource and an
# application manifest, compiled by the toolchain's resource compiler (windres).
#   tqm_windows_resources(<target> <file description> <original file name>)
# The icon is ui/AppIcon rendered into an .ico by scripts/windows.sh and named by
# TQM_WINDOWS_ICON; without it the programs get the version and manifest only.
set(TQM_WINDOWS_ICON "" CACHE FILEPATH "The programs' icon (.ico) for the Windows build")
set(TQM_WINDOWS_COMPANY "${TQM_MAKER_NAME}")
set(TQM_WINDOWS_PRODUCT "TQM6C250 调试软件" CACHE STRING "The product's name in Windows")
set(TQM_WINDOWS_COPYRIGHT "Copyright (c) 2026 The TQM6C250 tool developers"
    CACHE STRING "The copyright line of the version resource")

function(tqm_windows_resources target description original_name)
    set(TQM_RC_DESCRIPTION "${description}")
    set(TQM_RC_ORIGINAL_NAME "${original_name}")
    set(TQM_RC_INTERNAL_NAME "${target}")
    set(TQM_RC_VERSION_COMMAS
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(TQM_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    if(TQM_WINDOWS_ICON)
        if(NOT EXISTS "${TQM_WINDOWS_ICON}")
            message(FATAL_ERROR "TQM_WINDOWS_ICON names no file: ${TQM_WINDOWS_ICON}")
        endif()
        file(TO_CMAKE_PATH "${TQM_WINDOWS_ICON}" icon)
        set(TQM_RC_ICON_LINE "1 ICON \"${icon}\"")
    else()
        message(WARNING "TQM_WINDOWS_ICON is not set: ${target} is built without an icon")
        set(TQM_RC_ICON_LINE "")
    endif()
    set(here ${PROJECT_SOURCE_DIR}/packaging/windows)
    configure_file(${here}/tqm6c250.manifest.in ${TQM_RC_MANIFEST} @ONLY)
    configure_file(${here}/tqm6c250.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY
                 OBJECT_DEPENDS ${TQM_RC_MANIFEST} ${TQM_WINDOWS_ICON})
endfunction()
