; The Windows installer, built by scripts/windows-package.sh with Debian's makensis:
;   makensis -DVERSION=0.1 -DSOURCE=<unpacked zip folder> -DICON=<tankdef.ico> -DOUTFILE=<setup.exe>
;            -DREMOVE=<list of the installed files' removal, made from the same folder> tankdef.nsi
; A per-user installation (no administrator needed) into the user's programs folder, a Start-menu entry
; "Tanks definition" that starts the program in Documents\tankdef (a folder the user may write, where the
; byte trace APRO.TRC lands), and an uninstaller that removes what it installed and leaves that folder.
; A 64-bit installer, as the programs are.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tankdef"

Name "Tanks definition ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\tankdef"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "tankdef"
    SetOutPath "$INSTDIR"
    File /r "${SOURCE}\*"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateDirectory "$DOCUMENTS\tankdef"
    ; The shortcut's working folder is the output path in force when it is made.
    SetOutPath "$DOCUMENTS\tankdef"
    CreateShortCut "$SMPROGRAMS\Tanks definition.lnk" "$INSTDIR\tankdef.exe" "" "$INSTDIR\tankdef.exe" 0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tanks definition"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tankdef.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\Tanks definition.lnk"
    ; Only what was installed, file by file, then the folders if they are empty.
    !include "${REMOVE}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
