; The Windows installer of the TQM6C250 tool (NSIS 3, makensis). scripts/windows.sh
; stages the package and runs
;   makensis -DVERSION=<x.y.z> -DSTAGE=<staged folder> -DFILES=<folder of the lists>
;            -DOUTFILE=<setup.exe> packaging/windows/tqm6c250.nsi
; FILES holds install-files.nsh and uninstall-files.nsh, made from the staged
; folder: the uninstaller removes exactly the files that were installed, and a
; folder only when it is empty then. The user's settings (%APPDATA%\tqm6c250) stay.
; /S installs (and uninstall.exe /S removes) without a window, for fleets; /D=<dir>
; (last on the command line) chooses the folder. ICON names the programs' .ico.
; There is one installation: an earlier one, wherever it is, is removed first. An
; older version over a newer one asks; silently it is refused with exit code 3.

!ifndef VERSION | STAGE | FILES | OUTFILE | ICON
    !error "VERSION, STAGE, FILES, OUTFILE and ICON must be defined (see the top of this file)"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "TQM6C250 调试软件"
!define COMPANY "岚岫测控电子有限公司"
!define EXIT_DOWNGRADE_REFUSED 3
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
BrandingText "${COMPANY}  ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 The TQM6C250 tool developers"

!include "MUI2.nsh"
!include "x64.nsh"
!include "WordFunc.nsh"

Var PreviousDir
Var PreviousVersion

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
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
    ReadRegStr $PreviousDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $PreviousVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $PreviousVersion != ""
        ; 2: the installed version is the newer one.
        ${VersionCompare} "${VERSION}" "$PreviousVersion" $0
        ${If} $0 == 2
            MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 \
                "已安装较新的版本 $PreviousVersion。要换成较旧的 ${VERSION} 吗？$\r$\n\
Version $PreviousVersion is installed, which is newer. Replace it with the older ${VERSION}?" \
                /SD IDNO IDYES downgrade
            SetErrorLevel ${EXIT_DOWNGRADE_REFUSED}
            Quit
        downgrade:
        ${EndIf}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    ; The earlier installation, in this folder or another one, is removed first with
    ; its own list of files: nothing of it is left beside the new one, and no second
    ; installation whose uninstaller would take this one's key and links.
    ${If} $PreviousDir != ""
    ${AndIf} ${FileExists} "$PreviousDir\uninstall.exe"
        DetailPrint "Removing $PreviousVersion from $PreviousDir"
        ExecWait '"$PreviousDir\uninstall.exe" /S _?=$PreviousDir'
        Delete "$PreviousDir\uninstall.exe"
        RMDir "$PreviousDir"
    ${EndIf}

    !include "${FILES}/install-files.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_FOLDER}"
    ; The links start in the Documents of whoever uses them (Windows expands the
    ; variable when it starts the link), never in the install folder, which a
    ; standard user cannot write. $OUTDIR is the link's working folder.
    StrCpy $OUTDIR "%USERPROFILE%\Documents"
    CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\tqm6c250.exe" "" \
        "$INSTDIR\tqm6c250.exe" 0 SW_SHOWNORMAL "" "${PRODUCT}"
    ; A console for the command line, with its folder on the path and its help shown.
    CreateShortcut "${MENU_FOLDER}\TQM6C250 command line.lnk" "$SYSDIR\cmd.exe" \
        '/K "set "PATH=$INSTDIR;%PATH%" && tqm6c250-cli.exe --help"' "$INSTDIR\tqm6c250-cli.exe" 0 \
        SW_SHOWNORMAL "" "tqm6c250-cli.exe in $INSTDIR"
    SetOutPath "$INSTDIR"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tqm6c250.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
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

    ; The links and the key are this folder's only while the key names it: an
    ; uninstaller left in a folder of an earlier installation keeps its hands off
    ; the current one.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
        Delete "${MENU_FOLDER}\TQM6C250 command line.lnk"
        RMDir "${MENU_FOLDER}"
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${EndIf}
SectionEnd
