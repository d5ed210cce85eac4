; Kestrix's per-user setup program for 64-bit Windows, built by makensis on
; Debian (packaging/windows/CMakeLists.txt, target "installer"):
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.1.0 -DVERSION_QUAD=0.1.0.0
;            -DSTAGE=<folder with the files> -DICON=kestrix.ico -DOUTFILE=<setup.exe> kestrix.nsi
;
; It installs for the current user only, without elevation, into
; %LOCALAPPDATA%\Programs\Kestrix (or the folder given by /D=), adds a
; Start-menu shortcut and an entry in "Apps & features". It looks for the
; WebView2 runtime and, when it is missing, says so and installs anyway: it
; downloads and starts nothing. Its decision is written to install.log in the
; installation folder, which is how a silent (/S) run reports it.
;
; The uninstaller removes exactly what this program made. The user's settings
; (config.json) and the window's web data stay, unless the user ticks the box
; on the uninstaller's components page or passes /REMOVEUSERDATA.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID /FINAL lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!ifndef VERSION | VERSION_QUAD | STAGE | ICON | OUTFILE
  !error "kestrix.nsi needs -DVERSION, -DVERSION_QUAD, -DSTAGE, -DICON and -DOUTFILE"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix"
; The WebView2 runtime's client key, as Microsoft documents its detection: the
; per-machine install on 64-bit Windows, then the per-user install; the runtime
; is there when the key's "pv" is neither empty nor 0.0.0.0.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_KEY_MACHINE "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}"
!define RUNTIME_KEY_USER "Software\${RUNTIME_CLIENT}"
!define RUNTIME_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "Kestrix"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kestrix"
; An upgrade goes where the installed version is (unless /D= says otherwise).
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Kestrix ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"

; ---------------------------------------------------------------------------
; Pages and languages

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrix.exe"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(UserDataExplained)"
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The program speaks Chinese; the setup program also speaks English to a
; system set to another language.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString RuntimeMissing ${LANG_SIMPCHINESE} "未找到 Microsoft Edge WebView2 运行时，Kestrix 的窗口需要它才能打开。$\r$\n$\r$\nWindows 10 和 Windows 11 通常已自带；否则请从微软的网页下载并安装：$\r$\n${RUNTIME_PAGE}$\r$\n$\r$\n安装程序会继续安装 Kestrix，它不会下载或运行任何其他程序。$\r$\n$\r$\nThe Microsoft Edge WebView2 Runtime was not found; Kestrix's window needs it. Install it from ${RUNTIME_PAGE}"
LangString RuntimeMissing ${LANG_ENGLISH} "The Microsoft Edge WebView2 Runtime was not found. Kestrix's window needs it to open.$\r$\n$\r$\nWindows 10 and Windows 11 usually include it; otherwise download and install it from Microsoft's page:$\r$\n${RUNTIME_PAGE}$\r$\n$\r$\nSetup goes on installing Kestrix; it downloads and starts nothing else.$\r$\n$\r$\n未找到 Microsoft Edge WebView2 运行时，请从以上网址安装。"
LangString RuntimeFoundDetail ${LANG_SIMPCHINESE} "已找到 WebView2 运行时"
LangString RuntimeFoundDetail ${LANG_ENGLISH} "WebView2 Runtime found"
LangString RuntimeMissingDetail ${LANG_SIMPCHINESE} "未找到 WebView2 运行时（请从 ${RUNTIME_PAGE} 安装）"
LangString RuntimeMissingDetail ${LANG_ENGLISH} "WebView2 Runtime not found (install it from ${RUNTIME_PAGE})"
LangString RemovingPrevious ${LANG_SIMPCHINESE} "正在移除旧位置的 Kestrix："
LangString RemovingPrevious ${LANG_ENGLISH} "Removing Kestrix from its previous folder: "
LangString UserDataSection ${LANG_SIMPCHINESE} "同时删除我的设置和网页数据"
LangString UserDataSection ${LANG_ENGLISH} "Also remove my settings and web data"
LangString UserDataExplained ${LANG_SIMPCHINESE} "Kestrix 的程序文件将被删除。你的设置（所选的 scrcpy 目录，config.json）和窗口的网页数据（%LOCALAPPDATA%\Kestrix）默认保留；勾选下面的选项可一并删除。截图不会被删除。"
LangString UserDataExplained ${LANG_ENGLISH} "Kestrix's program files will be removed. Your settings (the chosen scrcpy folder, config.json) and the window's web data (%LOCALAPPDATA%\Kestrix) are kept unless you tick the box below. Screenshots are never removed."

VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "Kestrix"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "Kestrix"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "Copyright 2026 The Kestrix developers"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "Kestrix ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"

; ---------------------------------------------------------------------------
; The files, listed once for installing and for removing.

!macro KX_PROGRAM_FILES ACTION
  !insertmacro ${ACTION} "" "kestrix.exe"
  !insertmacro ${ACTION} "" "kestrix-cli.exe"
  !insertmacro ${ACTION} "" "WebView2Loader.dll"
  !insertmacro ${ACTION} "licenses\" "Kestrix.txt"
  !insertmacro ${ACTION} "licenses\" "THIRD-PARTY.txt"
  !insertmacro ${ACTION} "licenses\" "WebView2-SDK-LICENSE.txt"
  !insertmacro ${ACTION} "licenses\" "WebView2-SDK-NOTICE.txt"
  !insertmacro ${ACTION} "licenses\" "nlohmann-json.txt"
  !insertmacro ${ACTION} "licenses\" "brotli.txt"
  !insertmacro ${ACTION} "licenses\" "mingw-w64.txt"
  !insertmacro ${ACTION} "licenses\" "gcc-runtime.txt"
!macroend

!macro KX_INSTALL_FILE SUBDIR NAME
  SetOutPath "$INSTDIR\${SUBDIR}"
  File "${STAGE}\${SUBDIR}${NAME}"
!macroend

!macro KX_REMOVE_FILE SUBDIR NAME
  Delete "$INSTDIR\${SUBDIR}${NAME}"
!macroend

; ---------------------------------------------------------------------------
; The WebView2 runtime

Var RuntimeVersion  ; "" when the runtime is missing
Var RuntimeKey      ; where it was found

Function DetectRuntime
  StrCpy $RuntimeVersion ""
  StrCpy $RuntimeKey ""
  ReadRegStr $0 HKLM "${RUNTIME_KEY_MACHINE}" "pv"
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    StrCpy $RuntimeVersion $0
    StrCpy $RuntimeKey "HKLM\${RUNTIME_KEY_MACHINE}"
    Return
  ${EndIf}
  ReadRegStr $0 HKCU "${RUNTIME_KEY_USER}" "pv"
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    StrCpy $RuntimeVersion $0
    StrCpy $RuntimeKey "HKCU\${RUNTIME_KEY_USER}"
  ${EndIf}
FunctionEnd

Function .onInit
  Call DetectRuntime
  ${If} $RuntimeVersion == ""
  ${AndIfNot} ${Silent}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(RuntimeMissing)"
  ${EndIf}
FunctionEnd

Function FinishPageShow
  ; Without the runtime the window cannot open: do not offer to start it.
  ${If} $RuntimeVersion == ""
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; Installing

Section "-Kestrix"
  ; Installed before in another folder: that copy goes first (its own
  ; uninstaller, which keeps the user's data), so there is one Kestrix and one
  ; entry in "Apps & features".
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "$(RemovingPrevious)$0"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  ; An upgrade writes over the files in place.
  SetOverwrite on
  !insertmacro KX_PROGRAM_FILES KX_INSTALL_FILE
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; What setup found, for the user and for a silent run's caller.
  FileOpen $1 "$INSTDIR\install.log" w
  FileWrite $1 "version=${VERSION}$\r$\n"
  ${If} $RuntimeVersion == ""
    DetailPrint "$(RuntimeMissingDetail)"
    FileWrite $1 "webview2-runtime=missing$\r$\n"
    FileWrite $1 "webview2-runtime-page=${RUNTIME_PAGE}$\r$\n"
  ${Else}
    DetailPrint "$(RuntimeFoundDetail) $RuntimeVersion"
    FileWrite $1 "webview2-runtime=found$\r$\n"
    FileWrite $1 "webview2-runtime-version=$RuntimeVersion$\r$\n"
    FileWrite $1 "webview2-runtime-key=$RuntimeKey$\r$\n"
  ${EndIf}
  FileClose $1

  CreateShortcut "$SMPROGRAMS\Kestrix.lnk" "$INSTDIR\kestrix.exe" "" "$INSTDIR\kestrix.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kestrix"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kestrix"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrix.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=1" $2 $3 $4
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $2
SectionEnd

; ---------------------------------------------------------------------------
; Uninstalling

Section "-un.Kestrix"
  !insertmacro KX_PROGRAM_FILES KX_REMOVE_FILE
  Delete "$INSTDIR\install.log"
  Delete "$INSTDIR\uninstall.exe"
  ; Only emptied folders go: anything the user put there stays.
  RMDir "$INSTDIR\licenses"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Kestrix.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Its parent, when this entry was all it held (setup made it then).
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd

; What Kestrix itself wrote: the chosen scrcpy folder (config.json, under
; %APPDATA%, else %LOCALAPPDATA%), the window's saved theme and WebView2
; user data, and the record of running sessions (%LOCALAPPDATA%\Kestrix). Screenshots are the user's pictures and
; are never touched.
Section /o "un.UserData" SecUserData
  Delete "$APPDATA\Kestrix\config.json"
  Delete "$APPDATA\Kestrix\config.json.tmp-*"
  RMDir "$APPDATA\Kestrix"
  Delete "$LOCALAPPDATA\Kestrix\config.json"
  Delete "$LOCALAPPDATA\Kestrix\config.json.tmp-*"
  Delete "$LOCALAPPDATA\Kestrix\theme"
  Delete "$LOCALAPPDATA\Kestrix\sessions.json"
  Delete "$LOCALAPPDATA\Kestrix\sessions.json.tmp-*"
  RMDir /r "$LOCALAPPDATA\Kestrix\WebView2"
  RMDir "$LOCALAPPDATA\Kestrix"
SectionEnd

Function un.onInit
  SectionSetText ${SecUserData} "$(UserDataSection)"
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVEUSERDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecUserData}
  ${EndIf}
FunctionEnd
