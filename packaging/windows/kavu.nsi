; The per-user installer of KAVU: no administrator rights, the program folder in the person's own
; profile (which the program needs writable, its data folder being inside it), a Start-menu
; shortcut and, when asked, a desktop one. An update over an installed KAVU replaces the program
; and its page and never touches data\. scripts/package-windows passes STAGING (the folder laid out
; by cmake --install, LEIA-ME.txt included), OUTFILE and VERSION.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

Name "KAVU"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\KAVU"
InstallDirRegKey HKCU "Software\KAVU" "InstallLocation"
BrandingText "KAVU ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KAVU"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kavu.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o KAVU agora"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LEIA-ME.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Mostrar o LEIA-ME"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; Whether a program started from this folder's kavu.exe or kavu_pdf.exe runs: the system's list of
; processes, each asked for the full path of its program ($1 "1" when one is found). Windows also
; refuses to open a running program's file for writing; that answer counts too.
!macro FIND_RUNNING_KAVU
  StrCpy $1 ""
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r2'
  ${If} $2 P<> -1
    ; PROCESSENTRY32W on 64-bit Windows: 568 bytes, dwSize first, the process id at offset 8.
    System::Alloc 568
    Pop $3
    System::Call '*$3(i 568)'
    System::Call 'kernel32::Process32FirstW(p r2, p r3) i .r4'
    ${DoWhile} $4 <> 0
      System::Call '*$3(i, i, i .r5)'
      System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r5) p .r6'
      ${If} $6 P<> 0
        System::Call 'kernel32::QueryFullProcessImageNameW(p r6, i 0, w .r7, *i ${NSIS_MAX_STRLEN}) i .r8'
        System::Call 'kernel32::CloseHandle(p r6)'
        ${If} $8 <> 0
        ${AndIf} $7 == "$INSTDIR\kavu.exe"
          StrCpy $1 "1"
        ${ElseIf} $8 <> 0
        ${AndIf} $7 == "$INSTDIR\kavu_pdf.exe"
          StrCpy $1 "1"
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r2, p r3) i .r4'
    ${Loop}
    System::Free $3
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  ${If} $1 == ""
  ${AndIf} ${FileExists} "$INSTDIR\kavu.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\kavu.exe" a
    ${If} ${Errors}
      StrCpy $1 "1"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

; The person is asked to end a running KAVU (Ctrl+C or closing its window) and try again; a silent
; run gives up instead, with status 2.
!macro WAIT_FOR_CLOSED_KAVU
  ${Do}
    !insertmacro FIND_RUNNING_KAVU
    ${If} $1 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "O KAVU está aberto nesta pasta:$\r$\n$INSTDIR$\r$\n$\r$\nFeche a janela do KAVU (ou pressione Ctrl+C nela) e clique em Repetir." /SD IDCANCEL IDRETRY +3
    SetErrorLevel 2
    Quit
  ${Loop}
!macroend

Section "KAVU (programa e página)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro WAIT_FOR_CLOSED_KAVU
  ; The page of an older version may hold files this one no longer has.
  RMDir /r "$INSTDIR\assets"
  File "${STAGING}\kavu.exe"
  File "${STAGING}\kavu_pdf.exe"
  File "${STAGING}\index.html"
  File "${STAGING}\LEIA-ME.txt"
  File /r "${STAGING}\assets"
  WriteUninstaller "$INSTDIR\Desinstalar KAVU.exe"

  CreateShortCut "$SMPROGRAMS\KAVU.lnk" "$INSTDIR\kavu.exe" "" "$INSTDIR\kavu.exe" 0 SW_SHOWNORMAL "" "KAVU: pagamentos da folha"

  WriteRegStr HKCU "Software\KAVU" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "KAVU"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kavu.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Desinstalar KAVU.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Desinstalar KAVU.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Atalho na área de trabalho" SecDesktop
  CreateShortCut "$DESKTOP\KAVU.lnk" "$INSTDIR\kavu.exe" "" "$INSTDIR\kavu.exe" 0 SW_SHOWNORMAL "" "KAVU: pagamentos da folha"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "O programa, a página e o LEIA-ME. A pasta data (banco e backups) de uma instalação anterior é mantida."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "Um atalho do KAVU na área de trabalho."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  !insertmacro WAIT_FOR_CLOSED_KAVU
  Delete "$INSTDIR\kavu.exe"
  Delete "$INSTDIR\kavu_pdf.exe"
  Delete "$INSTDIR\index.html"
  Delete "$INSTDIR\LEIA-ME.txt"
  RMDir /r "$INSTDIR\assets"
  Delete "$SMPROGRAMS\KAVU.lnk"
  Delete "$DESKTOP\KAVU.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\KAVU"

  ${If} ${FileExists} "$INSTDIR\data\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Apagar também a pasta de dados?$\r$\n$INSTDIR\data$\r$\n$\r$\nEla guarda o banco do KAVU e também os backups (data\backups). Apagada, não há como recuperar os dados.$\r$\n$\r$\nClique em Não para mantê-la." /SD IDNO IDNO keep_data
    RMDir /r "$INSTDIR\data"
    keep_data:
  ${EndIf}

  Delete "$INSTDIR\Desinstalar KAVU.exe"
  RMDir "$INSTDIR"
SectionEnd
