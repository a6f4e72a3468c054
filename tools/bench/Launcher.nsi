; A launcher of the default path written in NSIS, as a package author could
; write it: the settings read from Setting.ini beside it, the variant, the
; variant's driver setup program started and waited for, then its companion
; programs (hotfix packages opened through the shell). No device check, no
; dialog at the end. The bench's peer: makensis -DOUT=launcher.exe Launcher.nsi
Unicode false
SilentInstall silent
RequestExecutionLevel admin
Name "Bench launcher"
OutFile "${OUT}"
!include LogicLib.nsh

Var ini
Var variant
Var command

; $0 = the key's value in section Const, or the default $1 when it has none.
!macro Setting KEY DEFAULT
    ClearErrors
    ReadINIStr $0 $ini Const "${KEY}"
    ${If} ${Errors}
        StrCpy $0 "${DEFAULT}"
    ${EndIf}
!macroend

Section
    StrCpy $ini "$EXEDIR\Setting.ini"
    ; The Vista family is major version 6; a 64-bit system has the 32-bit
    ; programs' folder.
    GetWinVer $1 Major
    ReadRegStr $2 HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion" "ProgramFilesDir (x86)"
    ${If} $1 == 6
        StrCpy $variant "Vista"
    ${Else}
        StrCpy $variant "XP"
    ${EndIf}
    ${If} $2 != ""
        StrCpy $variant "$variantx64"
    ${Else}
        StrCpy $variant "$variantx86"
    ${EndIf}

    !insertmacro Setting "Setup$variantPath" ""
    StrCpy $3 $0
    ${If} $3 == ""
        StrCpy $3 "$variant"
        ${If} $variant == "Vistax64"
            StrCpy $3 "Vista_x64"
        ${ElseIf} $variant == "Vistax86"
            StrCpy $3 "Vista_x86"
        ${ElseIf} $variant == "XPx64"
            StrCpy $3 "XP_x64"
        ${Else}
            StrCpy $3 "XP_x86"
        ${EndIf}
    ${EndIf}
    !insertmacro Setting "Setup$variantExe" "SetupDrv.exe"
    StrCpy $command '"$EXEDIR\$3\$0"'
    !insertmacro Setting "SilenceMode" "0"
    ${If} $0 != "0"
        StrCpy $command "$command Silence"
    ${EndIf}
    ExecWait $command $4
    SetErrorLevel $4

    !insertmacro Setting "AnotherAPNum" "0"
    StrCpy $5 $0
    ${If} $5 > 5
        StrCpy $5 5
    ${EndIf}
    !insertmacro Setting "LaunchAnotherAPParam" "0"
    StrCpy $6 $0
    StrCpy $7 0
    ${DoWhile} $7 < $5
        !insertmacro Setting "AnotherAP$variantExe$7" ""
        ${If} $0 != ""
            StrCpy $8 $0 "" -4
            ${If} $8 == ".msu"
                ExecShell "open" "$EXEDIR\$0" "/quiet /norestart"
            ${ElseIf} $6 != "0"
                ExecWait '"$EXEDIR\$0" $6'
            ${Else}
                ExecWait '"$EXEDIR\$0"'
            ${EndIf}
        ${EndIf}
        IntOp $7 $7 + 1
    ${Loop}
SectionEnd
