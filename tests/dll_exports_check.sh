#!/bin/sh
# Checks the built Quillmark.dll as the host's loader sees it: a 32-bit
# Windows DLL for i386, exporting DllGetPluginObject under that exact name,
# and importing nothing but DLLs that every Windows system has (the build
# links the C++ runtime and the thread library statically), and without the
# in-process tools' entry.
#
# Usage: dll_exports_check.sh path/to/Quillmark.dll [objdump]
set -eu
dll=${1:?usage: dll_exports_check.sh Quillmark.dll [objdump]}
objdump=${2:-i686-w64-mingw32-objdump}

# System DLLs the library may import (compared without regard to case).
allowed="kernel32.dll user32.dll gdi32.dll comctl32.dll msvcrt.dll advapi32.dll"

dump=$("$objdump" -p "$dll")
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

echo "$dump" | grep -q 'file format pei-i386' || fail "$dll is not a PE32 i386 image"

# The export table lists "[ordinal] name" lines after "[Ordinal/Name Pointer] Table".
exports=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
echo "exports: $(echo $exports)"
echo "$exports" | grep -qx 'DllGetPluginObject' || fail "DllGetPluginObject is not exported undecorated"

imports=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
echo "imports: $(echo $imports)"
[ -n "$imports" ] || fail "no import table found"
for name in $imports; do
  lower=$(echo "$name" | tr 'A-Z' 'a-z')
  case " $allowed " in
    *" $lower "*) ;;
    *) fail "imports $name, which is not a Windows system DLL" ;;
  esac
done

# The in-process tools' way to the core (CreateInProcessPlugin) is not in the
# shipped library: nothing of the DLL calls it. Checked where the build kept
# the symbol table.
symbols=$("$objdump" -t "$dll")
if echo "$symbols" | grep -q 'CreatePluginObject'; then
  echo "$symbols" | grep -q 'CreateInProcessPlugin' && fail "$dll holds CreateInProcessPlugin"
else
  echo "no symbol table: the in-process entry is not checked"
fi

[ $status -eq 0 ] && echo "OK: $dll"
exit $status
