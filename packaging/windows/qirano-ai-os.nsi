; The per-user setup program of QIRANO AI OS (makensis from Debian's nsis; cmake/QiranoSetup.cmake runs it).
; Defines from the build: VERSION, VERSION_NUMBERS (four numbers), APP_DIR (QIRANO-AI-OS.exe, WebView2Loader.dll),
; WEBVIEW2_LICENSE, COPYRIGHT, ICON, OUTFILE; BACKEND_DIR when a backend is bundled.
;
; Installs into %LOCALAPPDATA%\Programs\QIRANO AI OS, a folder the user may write: the shell's self-update swaps its
; executable there without an administrator. Switches: /S (silent), /D=<folder> (last, unquoted), /AUTOSTART (silent:
; start at sign-in); the uninstaller: /S, /PURGE (also remove the user's data).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define PRODUCT "QIRANO AI OS"
!define EXE "QIRANO-AI-OS.exe"
!define PUBLISHER "QIRANO AI OS developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; The WebView2 Runtime's client id and where its installer records the version ("pv"), per machine and per user:
; https://learn.microsoft.com/microsoft-edge/webview2/concepts/distribution#detect-if-a-webview2-runtime-is-already-installed
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"
; The user's data: the shell's WebView2 profile is "<executable>.WebView2" beside the executable when the shell names
; no folder to the runtime (CreateCoreWebView2EnvironmentWithOptions, userDataFolder), else a folder in USER_DATA.
!define WEBVIEW2_DATA "${EXE}.WebView2"
!define USER_DATA "$LOCALAPPDATA\${PRODUCT}"
; Exit codes of a silent run that changed nothing.
!define EXIT_SHELL_RUNNING 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
Icon "${ICON}"
UninstallIcon "${ICON}"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var WebView2Version
Var ShellRunning
Var FinishText

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open the WebView2 Runtime download page"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION OpenRuntimeDownload
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_TEXT_TOP "${PRODUCT} will be removed. Your data stays unless you tick it below."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whether the shell runs for this user in this session: its single-instance mutex
; "Local\QIRANO-AI-OS-<user SID>-<session id>" exists. Sets $ShellRunning to 1 or 0.
!macro DEFINE_SHELL_RUNNING prefix
Function ${prefix}DetectShell
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0
  System::Call 'kernel32::GetCurrentProcess() p .r0'
  System::Call 'advapi32::OpenProcessToken(p r0, i 0x8, *p .r1) i .r2' ; TOKEN_QUERY
  ${If} $2 <> 0
    System::Call 'advapi32::GetTokenInformation(p r1, i 1, p 0, i 0, *i .r3)' ; TokenUser: the size first
    System::Alloc $3
    Pop $0
    System::Call 'advapi32::GetTokenInformation(p r1, i 1, p r0, i r3, *i .r3) i .r2'
    ${If} $2 <> 0
      System::Call '*$0(p .r3)' ; TOKEN_USER.User.Sid
      System::Call 'advapi32::ConvertSidToStringSidW(p r3, *p .r3) i .r2'
      ${If} $2 <> 0
        System::Call 'kernel32::lstrcpynW(w .r2, p r3, i ${NSIS_MAX_STRLEN})'
        System::Call 'kernel32::LocalFree(p r3)'
        System::Call 'kernel32::GetCurrentProcessId() i .r3'
        System::Call 'kernel32::ProcessIdToSessionId(i r3, *i .r3)'
        ; SYNCHRONIZE: enough to see that the name exists.
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\QIRANO-AI-OS-$2-$3") p .r3'
        ${If} $3 P<> 0
          StrCpy $4 1
          System::Call 'kernel32::CloseHandle(p r3)'
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Free $0
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  StrCpy $ShellRunning $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_SHELL_RUNNING ""
!insertmacro DEFINE_SHELL_RUNNING "un."

; Asks the user to quit the shell until it has gone or they cancel; a silent run ends at once, having changed nothing.
!macro WAIT_FOR_SHELL_TO_QUIT prefix
  ${Do}
    Call ${prefix}DetectShell
    ${IfThen} $ShellRunning = 0 ${|} ${ExitDo} ${|}
    ${If} ${Silent}
      SetErrorLevel ${EXIT_SHELL_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running. Quit it (its tray menu: Close ${PRODUCT}), then choose Retry." IDRETRY +3
    SetErrorLevel ${EXIT_SHELL_RUNNING}
    Quit
  ${Loop}
!macroend

; The installed WebView2 Runtime's version, or "" when there is none (no value, empty, or 0.0.0.0).
Function DetectWebView2
  ReadRegStr $WebView2Version HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $WebView2Version == ""
  ${OrIf} $WebView2Version == "0.0.0.0"
    ReadRegStr $WebView2Version HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $WebView2Version == "0.0.0.0"
    StrCpy $WebView2Version ""
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; A pending update of the version being replaced must not replace this one at the next start.
  Delete "$INSTDIR\${EXE}.pending"
  Delete "$INSTDIR\${EXE}.old"
  File "${APP_DIR}/${EXE}"
  File "${APP_DIR}/WebView2Loader.dll"
  File "/oname=WebView2Loader-LICENSE.txt" "${WEBVIEW2_LICENSE}"
  File "/oname=COPYRIGHT.txt" "${COPYRIGHT}"
  RMDir /r "$INSTDIR\backend"
!ifdef BACKEND_DIR
  ; Where the shell looks for its backend first: "backend" beside the executable.
  SetOutPath "$INSTDIR\backend"
  File /r /x __pycache__ /x *.pyc "${BACKEND_DIR}/*"
  SetOutPath "$INSTDIR"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  SectionGetSize ${SecMain} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The next section writes it again when chosen.
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
SectionEnd

Section /o "Start ${PRODUCT} when I sign in" SecRun
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}"'
SectionEnd

Function .onInit
  SetShellVarContext current
  !insertmacro WAIT_FOR_SHELL_TO_QUIT ""
  ; An earlier choice to start at sign-in is kept; /AUTOSTART chooses it.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/AUTOSTART" $2
  ${If} $0 != ""
  ${OrIfNot} ${Errors}
    !insertmacro SelectSection ${SecRun}
  ${EndIf}
  Call DetectWebView2
  Call SetFinishText
FunctionEnd

Function FinishShow
  ${If} $WebView2Version == ""
    ; Starting now would only show the missing runtime again.
    ${NSD_Uncheck} $mui.FinishPage.Run
  ${Else}
    ${NSD_Uncheck} $mui.FinishPage.ShowReadme
    ShowWindow $mui.FinishPage.ShowReadme ${SW_HIDE}
  ${EndIf}
FunctionEnd

Function SetFinishText
  ${If} $WebView2Version == ""
    StrCpy $FinishText "${PRODUCT} is installed.$\r$\n$\r$\nThe Microsoft Edge WebView2 Runtime, which shows its \
      pages, is not installed on this computer. Install it before you start ${PRODUCT}: tick the box below to open \
      its download page."
  ${Else}
    StrCpy $FinishText "${PRODUCT} is installed. The WebView2 Runtime $WebView2Version shows its pages."
  ${EndIf}
FunctionEnd

Function OpenRuntimeDownload
  ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
FunctionEnd

Section "un.${PRODUCT}" UnSecMain
  SectionIn RO
  Delete "$INSTDIR\${EXE}"
  ; What the self-update leaves beside the executable: a new version not yet applied, an old one not yet deleted.
  Delete "$INSTDIR\${EXE}.pending"
  Delete "$INSTDIR\${EXE}.old"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader-LICENSE.txt"
  Delete "$INSTDIR\COPYRIGHT.txt"
  RMDir /r "$INSTDIR\backend"
  Delete "$INSTDIR\uninstall.exe"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.Also remove my data" UnSecPurge
  RMDir /r "$INSTDIR\${WEBVIEW2_DATA}"
  RMDir /r "${USER_DATA}"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro WAIT_FOR_SHELL_TO_QUIT "un."
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/PURGE" $2
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecPurge}
  ${EndIf}
FunctionEnd
