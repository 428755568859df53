; The installer a shop runs on a Windows PC: installs the client for the
; current user, without administrator rights, into the user's programs
; folder, with a Start-menu shortcut, an entry in the list of installed
; programs and, unless the user declines, a start at sign-in. Installing over
; an older version replaces the program only; the web view's profile (the
; data folder under Local AppData) is never touched by installing, upgrading
; or uninstalling.
;
; makensis /DVERSION=2.0.7 /DPAYLOAD=<folder with tivalona.exe and
;   WebView2Loader.dll> /DRESOURCES=<resources folder> /DOUTFILE=<setup.exe>
;   installer/tivalona.nsi
;
; Command line: /S installs silently; /NOAUTOSTART leaves the start at
; sign-in off, /AUTOSTART turns it on (without either, an upgrade keeps the
; earlier choice and a first install turns it on). Exit status: 0 installed;
; 1 cancelled by the user; 2 nothing or not everything could be installed (a
; running client that would not end, a file that could not be written);
; 3 installed, but the WebView2 runtime the program needs is missing.

Unicode true
; The program is 64-bit only; so is its installer.
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION must be defined"
!endif
!ifndef PAYLOAD
  !error "PAYLOAD must be defined"
!endif
!ifndef RESOURCES
  !error "RESOURCES must be defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE must be defined"
!endif

!define PRODUCT "Тивалона"
!define PUBLISHER "Тивалона"
!define IDENTIFIER "ru.tivalona.player"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The WebView2 runtime's client key, as Microsoft documents checking for it.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT}: установка"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© ${PUBLISHER}"

; The per-user start at sign-in: the program, quoted, under this name.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "${PRODUCT}"
; Where the choice is remembered for the next upgrade (1 on, 0 off).
!define AUTOSTART_CHOICE "StartAtSignIn"
; The exit status of an install that lacks the WebView2 runtime.
!define STATUS_NO_WEBVIEW2 3

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "running_client.nsh"

; A file that cannot be written fails the install; it is never skipped.
AllowSkipFiles off

!define MUI_ICON "${RESOURCES}/icon.ico"
!define MUI_UNICON "${RESOURCES}/icon.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tivalona.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; Whether the WebView2 runtime was found; the finish page offers to start the
; program only then.
Var WebView2Found

; Removes a registry value; the error flag is set only when it stays (one
; that was never there is fine).
!macro RemoveRegValue ROOT KEY NAME
  DeleteRegValue ${ROOT} "${KEY}" "${NAME}"
  ClearErrors
  ReadRegStr $0 ${ROOT} "${KEY}" "${NAME}"
  ${If} ${Errors}
    ClearErrors
  ${Else}
    SetErrors
  ${EndIf}
!macroend

Section "${PRODUCT}" SectionProgram
  SectionIn RO
  Call EndRunningClient

  ClearErrors
  SetOutPath "$INSTDIR"
  File "${PAYLOAD}/tivalona.exe"
  File "${PAYLOAD}/tivalona-client.exe"
  File "${PAYLOAD}/WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut takes its picture and name from the program.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tivalona.exe" "" "$INSTDIR\tivalona.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tivalona.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    Call InstallFailed
  ${EndIf}
SectionEnd

; Written for the user who runs the installer: the same user whose programs
; folder, Start menu and list of installed programs it fills, so the entry
; never starts a program another user cannot reach.
Section "Запускать программу ${PRODUCT} при входе в систему" SectionAutostart
SectionEnd

Section "-Finish"
  ClearErrors
  ${If} ${SectionIsSelected} ${SectionAutostart}
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\tivalona.exe"'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "${AUTOSTART_CHOICE}" 1
  ${Else}
    !insertmacro RemoveRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "${AUTOSTART_CHOICE}" 0
  ${EndIf}
  ${If} ${Errors}
    Call InstallFailed
  ${EndIf}

  ; The program cannot start without the runtime: say so before the finish
  ; page would offer to start it, and where to get it. Nothing is
  ; downloaded from here.
  Call FindWebView2Runtime
  ${If} $0 == ""
    StrCpy $WebView2Found 0
    SetErrorLevel ${STATUS_NO_WEBVIEW2}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "Для работы программы ${PRODUCT} нужна среда Microsoft Edge WebView2 Runtime, а на этом компьютере её нет.$\r$\n$\r$\nУстановите её со страницы Microsoft:$\r$\n${WEBVIEW2_PAGE}$\r$\n$\r$\nОткрыть эту страницу сейчас?" \
      /SD IDNO IDNO done
    ExecShell "open" "${WEBVIEW2_PAGE}"
    done:
  ${Else}
    StrCpy $WebView2Found 1
  ${EndIf}
SectionEnd

Function InstallFailed
  MessageBox MB_OK|MB_ICONSTOP \
    "Не удалось записать файлы или настройки программы ${PRODUCT} в папку $INSTDIR.$\r$\n$\r$\nЗакройте программы, которые могут их использовать, и запустите установку снова." \
    /SD IDOK
  Abort "Установка не завершена."
FunctionEnd

; The start at sign-in: as chosen on the command line, else as chosen at the
; last install, else on (the PC's job is to play music, also after a restart
; with nobody there).
Function .onInit
  StrCpy $1 1
  ClearErrors
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "${AUTOSTART_CHOICE}"
  ${IfNot} ${Errors}
  ${AndIf} $0 = 0
    StrCpy $1 0
  ${EndIf}
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} $2 "/NOAUTOSTART" $0
  ${IfNot} ${Errors}
    StrCpy $1 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $2 "/AUTOSTART" $0
  ${IfNot} ${Errors}
    StrCpy $1 1
  ${EndIf}
  ${If} $1 = 0
    !insertmacro UnselectSection ${SectionAutostart}
  ${EndIf}
FunctionEnd

Function FinishPageShow
  ${If} $WebView2Found != 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

; Whether some installed WebView2 runtime (machine-wide, in either registry
; view, or this user's) names its version: $0 is that version, or empty.
!macro TryWebView2Key ROOT KEY VIEW
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  ${If} $0 == ""
    SetRegView ${VIEW}
    ReadRegStr $0 ${ROOT} "${KEY}" "pv"
  ${EndIf}
!macroend

Function FindWebView2Runtime
  StrCpy $0 ""
  !insertmacro TryWebView2Key HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" 32
  !insertmacro TryWebView2Key HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" 64
  !insertmacro TryWebView2Key HKCU "Software\${WEBVIEW2_CLIENT}" 64
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  SetRegView default
FunctionEnd

; Removes what the install made, the program first and the uninstaller
; last: whatever stays, the entry that lists it stays, and so does the
; uninstaller that can remove it.
Section "Uninstall"
  Call un.EndRunningClient

  ClearErrors
  Delete "$INSTDIR\tivalona.exe"
  Delete "$INSTDIR\tivalona-client.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  ${If} ${Errors}
    Call un.UninstallFailed
  ${EndIf}

  !insertmacro RemoveRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Run in place (`_?=`), the uninstaller cannot remove itself or its
  ; folder: whoever ran it so does that.
  ${If} $EXEPATH != "$INSTDIR\uninstall.exe"
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}
  ${If} ${Errors}
    Call un.UninstallFailed
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The program is gone; a folder that keeps files someone else put there
  ; is said, not hidden.
  ${If} $EXEPATH != "$INSTDIR\uninstall.exe"
    ClearErrors
    RMDir "$INSTDIR"
    ${If} ${Errors}
      SetErrorLevel 2
      MessageBox MB_OK|MB_ICONEXCLAMATION \
        "Программа ${PRODUCT} удалена, но папка $INSTDIR осталась: в ней есть другие файлы." \
        /SD IDOK
    ${EndIf}
  ${EndIf}
SectionEnd

Function un.UninstallFailed
  MessageBox MB_OK|MB_ICONSTOP \
    "Не удалось удалить программу ${PRODUCT} из папки $INSTDIR: её файлы заняты.$\r$\n$\r$\nЗакройте программы, которые могут их использовать, и запустите удаление снова." \
    /SD IDOK
  Abort "Удаление не завершено."
FunctionEnd
