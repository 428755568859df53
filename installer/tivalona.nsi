; The installer a shop runs on a Windows PC: installs the client for the
; current user, without administrator rights, into the user's programs
; folder, with a Start-menu shortcut and an entry in the list of installed
; programs. Installing over an older version replaces the program only; the
; web view's profile (the data folder under Local AppData) is never touched
; by installing, upgrading or uninstalling.
;
; makensis /DVERSION=2.0.7 /DPAYLOAD=<folder with tivalona.exe and
;   WebView2Loader.dll> /DRESOURCES=<resources folder> /DOUTFILE=<setup.exe>
;   installer/tivalona.nsi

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

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${RESOURCES}/icon.ico"
!define MUI_UNICON "${RESOURCES}/icon.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tivalona.exe"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section "Install"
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
SectionEnd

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

; The program needs the runtime and cannot start without it: say so, and
; where to get it. Nothing is downloaded from here.
Function .onInstSuccess
  Call FindWebView2Runtime
  ${If} $0 == ""
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "Для работы программы ${PRODUCT} нужна среда Microsoft Edge WebView2 Runtime, а на этом компьютере её нет.$\r$\n$\r$\nУстановите её со страницы Microsoft:$\r$\n${WEBVIEW2_PAGE}$\r$\n$\r$\nОткрыть эту страницу сейчас?" \
      /SD IDNO IDNO done
    ExecShell "open" "${WEBVIEW2_PAGE}"
    done:
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\tivalona.exe"
  Delete "$INSTDIR\tivalona-client.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
