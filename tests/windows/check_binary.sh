#!/bin/sh
# A Windows VST3 module must run on a bare Windows: it imports only Windows' own DLLs, and it
# exports only the VST3 entry points. $1: the module.
set -eu
module=$1
dump=$(x86_64-w64-mingw32-objdump -p "$module")
status=0
allowed="advapi32 comdlg32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi user32 version wininet winmm ws2_32 wsock32 d2d1 dwrite opengl32 uuid comctl32 rpcrt4 crypt32 setupapi"
for dll in $(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//'); do
    case " $allowed " in
        *" $dll "*) ;;
        *) echo "imports $dll.dll, which Windows does not have"; status=1 ;;
    esac
done
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
[ "$exports" = "ExitDll GetPluginFactory InitDll " ] || { echo "exports: $exports"; status=1; }
[ $status -eq 0 ] && echo "imports only Windows DLLs; exports $exports"
exit $status
