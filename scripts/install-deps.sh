#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: does nothing when everything is present; never prompts. The PostgreSQL server is
# for the tests and benchmarks, which start clusters of their own in temporary folders.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev libfontconfig-dev fonts-dejavu-core fonts-noto-cjk
  libsqlite3-dev sqlite3 libssl-dev libcurl4-openssl-dev ca-certificates
  postgresql libpq-dev
  libtinyxml2-dev zlib1g-dev libzip-dev nlohmann-json3-dev
  libcups2-dev cups cups-client cups-bsd
  libcpp-httplib-dev libxlsxwriter-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-dev xdg-utils
  desktop-file-utils appstream dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
