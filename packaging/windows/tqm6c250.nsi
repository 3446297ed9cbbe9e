; The Windows installer of the TQM6C250 tool (NSIS 3, makensis). scripts/windows.sh
; stages the package and runs
;   makensis -DVERSION=<x.y.z> -DSTAGE=<staged folder> -DFILES=<folder of the lists>
;            -DOUTFILE=<setup.exe> packaging/windows/tqm6c250.nsi
; FILES holds install-files.nsh and uninstall-files.nsh, made from the staged
; folder: the uninstaller removes exactly the files that were installed, and a
; folder only when it is empty then. The user's settings (%APPDATA%\tqm6c250) stay.
; /S installs (and uninstall.exe /S removes) without a window, for fleets; /D=<dir>
; (last on the command line) chooses the folder.

!ifndef VERSION | STAGE | FILES | OUTFILE
    !error "VERSION, STAGE, FILES and OUTFILE must be defined (see the top of this file)"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "TQM6C250 调试软件"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tqm6c250"
!define MENU_FOLDER "$SMPROGRAMS\TQM6C250"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\TQM6C250"
; A folder chosen before (or by /D) wins over the default.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "See licences\ in the installed folder"

!include "MUI2.nsh"
!include "x64.nsh"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tqm6c250.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the default; Windows' own language picks the other where it matches.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "This program needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    ; An earlier version in the same place is removed first, with its own list of
    ; files, so nothing of it is left beside the new one.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
    ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
        Delete "$INSTDIR\uninstall.exe"
    ${EndIf}

    !include "${FILES}/install-files.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\tqm6c250.exe" "" \
        "$INSTDIR\tqm6c250.exe" 0 SW_SHOWNORMAL "" "${PRODUCT}"
    ; The command line's folder: a console there, with its help shown.
    CreateShortcut "${MENU_FOLDER}\TQM6C250 command line.lnk" "$SYSDIR\cmd.exe" \
        '/K "cd /d "$INSTDIR" && tqm6c250-cli.exe --help"' "$SYSDIR\cmd.exe" 0 \
        SW_SHOWNORMAL "" "tqm6c250-cli.exe in $INSTDIR"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tqm6c250.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "TQM6C250"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    !include "${FILES}/size.nsh" ; EstimatedSize, in KiB
SectionEnd

Section "Uninstall"
    !include "${FILES}/uninstall-files.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
    Delete "${MENU_FOLDER}\TQM6C250 command line.lnk"
    RMDir "${MENU_FOLDER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
