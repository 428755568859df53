; Ending a client that runs from $INSTDIR before its files are replaced or
; removed: a running program's file can be neither, and a shop's PC runs the
; client all day.
;
; The client is asked the way a user would ask it: WM_CLOSE to its windows,
; which every version of it understands and ends with status 0, so its
; keeper (tivalona.exe, which starts tivalona-client.exe beside it) does not
; start it again. The wait is for the processes, not the windows: the
; keeper has none, and a client outlives its windows for a moment.

!include "LogicLib.nsh"
!include "WinMessages.nsh"

; The client's windows, of every version so far.
!define CLIENT_WINDOW_CLASS "Tivalona.Window"
; How long a client may take to end; ending the web view's processes takes
; a second or two on a slow PC.
!define CLIENT_END_WAIT_MS 20000
!define CLIENT_POLL_MS 200
; How often the windows are asked again: a client still starting ignores a
; close, and a keeper may have started one since.
!define CLIENT_ASK_EVERY_MS 1000
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000

!macro RUNNING_CLIENT_FUNCTIONS UN

; Pops a process id; pushes 1 when that process runs this installation's
; program or client, else 0.
Function ${UN}IsClientProcess
  System::Store "s"
  Pop $0
  StrCpy $9 0
  System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r0) p .r1'
  ${If} $1 P<> 0
    System::Call 'kernel32::QueryFullProcessImageNameW(p r1, i 0, w .r2, *i ${NSIS_MAX_STRLEN}) i .r3'
    System::Call 'kernel32::CloseHandle(p r1)'
    ; Paths compare without regard to case, as the file system does.
    ${If} $3 <> 0
      ${If} $2 == "$INSTDIR\tivalona.exe"
      ${OrIf} $2 == "$INSTDIR\tivalona-client.exe"
        StrCpy $9 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Push $9
  System::Store "l"
FunctionEnd

; Pushes how many processes run this installation's program or client.
Function ${UN}CountClientProcesses
  System::Store "s"
  StrCpy $9 0
  ; Room for 16384 process ids, far more than a PC runs.
  System::Alloc 65536
  Pop $0
  System::Call 'kernel32::K32EnumProcesses(p r0, i 65536, *i .r1) i .r2'
  ${If} $2 <> 0
    IntOp $1 $1 / 4
    StrCpy $3 0
    ${DoWhile} $3 < $1
      IntOp $4 $3 * 4
      IntPtrOp $4 $0 + $4
      System::Call '*$4(i .r5)'
      Push $5
      Call ${UN}IsClientProcess
      Pop $6
      IntOp $9 $9 + $6
      IntOp $3 $3 + 1
    ${Loop}
  ${EndIf}
  System::Free $0
  Push $9
  System::Store "l"
FunctionEnd

; Asks every window of this installation's client to close.
Function ${UN}AskClientWindowsToClose
  System::Store "s"
  StrCpy $0 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r0, w "${CLIENT_WINDOW_CLASS}", p 0) p .r0'
    ${If} $0 P= 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
    Push $1
    Call ${UN}IsClientProcess
    Pop $2
    ${If} $2 = 1
      System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
  ${Loop}
  System::Store "l"
FunctionEnd

; Ends the client running from $INSTDIR, if one does, or aborts with a
; message saying so (status 2 when silent). A user at the PC may retry.
Function ${UN}EndRunningClient
  System::Store "s"
  retry:
  StrCpy $0 0
  ${Do}
    Call ${UN}CountClientProcesses
    Pop $1
    ${If} $1 = 0
      ${Break}
    ${EndIf}
    ${If} $0 >= ${CLIENT_END_WAIT_MS}
      MessageBox MB_RETRYCANCEL|MB_ICONSTOP \
        "Программа ${PRODUCT} работает и не закрывается.$\r$\n$\r$\nЗакройте её окно (или перезагрузите компьютер) и нажмите «Повтор»." \
        /SD IDCANCEL IDRETRY retry
      System::Store "l"
      Abort "Программа ${PRODUCT} не закрылась: её файлы нельзя заменить или удалить."
    ${EndIf}
    IntOp $2 $0 % ${CLIENT_ASK_EVERY_MS}
    ${If} $2 = 0
      ${If} $0 = 0
        DetailPrint "Закрываю работающую программу ${PRODUCT}…"
      ${EndIf}
      Call ${UN}AskClientWindowsToClose
    ${EndIf}
    Sleep ${CLIENT_POLL_MS}
    IntOp $0 $0 + ${CLIENT_POLL_MS}
  ${Loop}
  System::Store "l"
FunctionEnd

!macroend

!insertmacro RUNNING_CLIENT_FUNCTIONS ""
!insertmacro RUNNING_CLIENT_FUNCTIONS "un."
