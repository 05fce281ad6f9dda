#!/usr/bin/env bash
# Fails when the engine library needs a shared library other than the C library, the C++
# and compiler run-time libraries, and the real-time and math libraries. A sanitized build
# may also need the sanitizer run-times.
set -euo pipefail
lib=$1
sanitized=${2:-OFF}
allowed='^(libc\.so\.6|libstdc\+\+\.so\.6|libm\.so\.6|librt\.so\.1|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2)$'
case "$sanitized" in
  ON|on|1|TRUE|true) allowed='^(libc\.so\.6|libstdc\+\+\.so\.6|libm\.so\.6|librt\.so\.1|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2|libasan\.so\.[0-9]+|libubsan\.so\.[0-9]+)$' ;;
esac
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
