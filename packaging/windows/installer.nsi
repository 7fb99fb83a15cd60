; The installer of quelvane for Windows, made by the CMake target
; `installer` of the Windows build:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DSTAGE=<folder>
;            -DHELP=<folder> -DOUTFILE=<setup.exe> installer.nsi
; STAGE holds quelvane.exe, quelvanew.exe and quelvane-messages.dll as they
; are installed, HELP the help pages (*.html).
;
; It installs, for every user of the machine (administrators only):
; - the two programs, the message library and the help pages in
;   Program Files\Quelvane (the pages in its folder help);
; - the per-machine settings that name the library's folder and the help's
;   (Software\Quelvane\MessageLibrary and \Help, value Folder);
; - a Start menu entry for the window program, which works in the user's
;   own folder;
; - "Quelvane で変換" on folders in Explorer's context menu, which starts
;   the window program in that folder;
; - the uninstaller and its entry in the list of installed programs.
; The uninstaller removes all of that and nothing else: each user's error
; record and own settings (under HKEY_CURRENT_USER) are never touched, and
; what else is found in the folders and keys stays with them.
;
; /S installs and uninstalls without a page.  The installer is a 64-bit
; program, as the programs it installs are: it sees the registry and the
; program folder as they do.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!macro Required NAME
  !ifndef ${NAME}
    !error "${NAME} is given on the command line: -D${NAME}=..."
  !endif
!macroend
!insertmacro Required VERSION
!insertmacro Required STAGE
!insertmacro Required HELP
!insertmacro Required OUTFILE

!define PRODUCT "Quelvane"
!define SETTINGS_KEY "Software\Quelvane"
!define MENU_KEY "Software\Classes\Directory\shell\Quelvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quelvane"
!define UNINSTALLER "uninstall.exe"
!define START_LINK "$SMPROGRAMS\Quelvane.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quelvane"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The pages in the language of the user's system: Japanese, English for
; every other.
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

LangString NeedsAdministrator ${LANG_JAPANESE} \
  "${PRODUCT} はコンピューターのすべてのユーザーのためにインストールされます。管理者として実行してください。"
LangString NeedsAdministrator ${LANG_ENGLISH} \
  "${PRODUCT} is installed for every user of the computer: run this as an administrator."
; The context menu's entry is the same text in every language.
!define MENU_TEXT "Quelvane で変換"

!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "$(NeedsAdministrator)" /SD IDOK
    ; The status that Windows gives a program that needs elevation.
    SetErrorLevel 740
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro RequireAdministrator
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  !insertmacro RequireAdministrator
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Quelvane"
  SetOutPath "$INSTDIR"
  File "${STAGE}/quelvane.exe"
  File "${STAGE}/quelvanew.exe"
  File "${STAGE}/quelvane-messages.dll"
  SetOutPath "$INSTDIR\help"
  File "${HELP}/*.html"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The folders that the programs read from the per-machine settings.
  WriteRegStr HKLM "${SETTINGS_KEY}\MessageLibrary" "Folder" "$INSTDIR"
  WriteRegStr HKLM "${SETTINGS_KEY}\Help" "Folder" "$INSTDIR\help"

  ; The Start menu entry: a run in the user's own folder, since the
  ; program's folder is not the user's to write in.  The shell expands the
  ; variable when it starts the program.
  StrCpy $OUTDIR "%USERPROFILE%"
  CreateShortcut "${START_LINK}" "$INSTDIR\quelvanew.exe"
  SetOutPath "$INSTDIR"

  WriteRegStr HKLM "${MENU_KEY}" "" "${MENU_TEXT}"
  WriteRegStr HKLM "${MENU_KEY}\command" "" '"$INSTDIR\quelvanew.exe" "%1"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there is removed; a folder or key goes only
; when it is then empty.  The entry in the list of installed programs goes
; last: once it is gone, everything else is.
Section "Uninstall"
  Delete "$INSTDIR\quelvane.exe"
  Delete "$INSTDIR\quelvanew.exe"
  Delete "$INSTDIR\quelvane-messages.dll"
  Delete "$INSTDIR\help\*.html"
  RMDir "$INSTDIR\help"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "${START_LINK}"
  DeleteRegKey HKLM "${MENU_KEY}"

  DeleteRegValue HKLM "${SETTINGS_KEY}\MessageLibrary" "Folder"
  DeleteRegKey /ifempty HKLM "${SETTINGS_KEY}\MessageLibrary"
  DeleteRegValue HKLM "${SETTINGS_KEY}\Help" "Folder"
  DeleteRegKey /ifempty HKLM "${SETTINGS_KEY}\Help"
  DeleteRegKey /ifempty HKLM "${SETTINGS_KEY}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
