#!/usr/bin/env bash
# Fails when the engine library needs a shared library other than the C library (with its
# loader), the C++ run-time library, the compiler's run-time library libgcc_s, and the
# real-time and math libraries. A sanitized build may also need the sanitizer run-times.
set -euo pipefail
lib=$1
sanitized=${2:-OFF}
system='libc\.so\.6|ld-linux-x86-64\.so\.2|libstdc\+\+\.so\.6|libgcc_s\.so\.1|librt\.so\.1|libm\.so\.6'
case "$sanitized" in
  ON|on|1|TRUE|true) system+='|libasan\.so\.[0-9]+|libubsan\.so\.[0-9]+' ;;
esac
allowed="^($system)\$"
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
bad=0
for n in $needed; do
  if ! [[ $n =~ $allowed ]]; then
    echo "allocore must not depend on $n" >&2
    bad=1
  fi
done
echo "allocore needs: $(echo $needed | tr '\n' ' ')"
exit $bad
