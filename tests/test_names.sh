#!/bin/sh
# Checks the names of every case CTest lists: no printed parameter (GoogleTest's "GetParam() =" or
# "TypeParam =", a byte dump, any "#" comment), no case named by its number alone, and none
# longer than a line can show.
# Usage: test_names.sh CTEST, in the build folder.
set -u
ctest=$1
list=$("$ctest" -N 2>&1) || { printf '%s\n' "$list" >&2; echo "FAIL: $ctest -N did not succeed" >&2; exit 1; }
names=$(printf '%s\n' "$list" | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "FAIL: $ctest -N lists no tests" >&2; exit 1; }
bad=$(printf '%s\n' "$names" | grep -E 'GetParam\(\)|TypeParam|byte object|#|<[0-9A-F]{2}-[0-9A-F]{2}')
long=$(printf '%s\n' "$names" | awk 'length($0) > 160')
# A parameterised case without a name generator is only numbered: ".../0".
numbered=$(printf '%s\n' "$names" | grep -E '/[0-9]+($|\.)')
failures=0
[ -z "$bad" ] || { echo "FAIL: names that hold a printed parameter:" >&2; printf '%s\n' "$bad" >&2; failures=1; }
[ -z "$long" ] || { echo "FAIL: names longer than 160 characters:" >&2; printf '%s\n' "$long" >&2; failures=1; }
[ -z "$numbered" ] || { echo "FAIL: cases named by number, not by what they test:" >&2; printf '%s\n' "$numbered" >&2; failures=1; }
[ "$failures" -eq 0 ] || exit 1
echo "$(printf '%s\n' "$names" | wc -l) test names checked"
