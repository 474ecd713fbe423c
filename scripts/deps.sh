# Sourced by scripts/run and scripts/test: installs whatever Debian package is missing.
# Quick when everything is there: it asks dpkg only.

FERROLINK_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libidn2-dev zlib1g-dev ca-certificates
  libwebkit2gtk-4.1-dev librsvg2-bin dpkg-dev
)
FERROLINK_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev python3 nodejs chromium
  xvfb xauth webkit2gtk-driver)
# libFuzzer and the sanitizer runtimes for clang come in its runtime package.
FERROLINK_FUZZ_PACKAGES=(clang-16 libclang-rt-16-dev)

ferrolink_install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
