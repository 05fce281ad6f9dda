#!/usr/bin/env bash
# Installs, with apt-get, the packages that building and testing need and that this machine
# lacks. Does nothing when everything is present.
set -euo pipefail
packages=(cmake g++ make binutils pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          mariadb-server mariadb-client unixodbc unixodbc-dev odbc-mariadb
          libsuitesparse-dev libeigen3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
