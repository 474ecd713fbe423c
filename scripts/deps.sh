# Sourced by the scripts that build: installs whatever Debian package is missing,
# and checks the Node.js that builds the page. Quick when everything is there: it
# asks dpkg only.

# What the programs need to build; all that scripts/run installs.
FERROLINK_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libicu-dev zlib1g-dev ca-certificates
  libwebkit2gtk-4.1-dev librsvg2-bin dpkg-dev libsecret-1-dev
)
# What the tests need beyond the build (-DFERROLINK_TESTS=ON).
FERROLINK_TEST_PACKAGES=(clang-format-16 libgtest-dev libgmock-dev libcpp-httplib-dev chromium
  xvfb xauth webkit2gtk-driver desktop-file-utils
  # A private Secret Service per keyring test: its bus, the keyring, and tools to look inside.
  dbus gnome-keyring libsecret-tools libglib2.0-bin
  # The real-client suite's station and driver (tests/clients).
  python3
  # The README's playbook, run by its test against this machine.
  ansible-core)
# What the window needs on the machine it runs on beyond its libraries: every text is Chinese.
FERROLINK_RUN_PACKAGES=(fonts-noto-cjk)
# What the benchmarks need beyond the build (-DFERROLINK_BENCH=ON, bench/*/run.sh).
FERROLINK_BENCH_PACKAGES=(libbenchmark-dev libcpp-httplib-dev python3 xvfb xauth
  # The peers the benchmarks print beside ours: RapidJSON for read_json, toml++ for the TOML edit.
  rapidjson-dev libtomlplusplus-dev)
# The second compiler of scripts/test-clang: clang 16 with its own C++ library, and
# GoogleTest's sources to build against that library; python3 splits cpp-httplib.
FERROLINK_CLANG_PACKAGES=(clang-16 libc++-16-dev libc++abi-16-dev googletest python3)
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

# The page is built by Vite, which needs Node.js 20 or newer with npm. Debian 12's
# own nodejs is 18 and comes without npm, so Node is checked here, not installed:
# on failure this says what to install and returns 1.
FERROLINK_NODE_MAJOR=20
ferrolink_check_node() {
  local version major
  version=$(node --version 2>/dev/null || true)
  major=${version#v}
  major=${major%%.*}
  if [[ $major =~ ^[0-9]+$ ]] && ((major >= FERROLINK_NODE_MAJOR)) && command -v npm >/dev/null; then
    return 0
  fi
  if [[ -z $version ]]; then
    echo "Node.js was not found." >&2
  elif [[ ! $major =~ ^[0-9]+$ ]] || ((major < FERROLINK_NODE_MAJOR)); then
    echo "Node.js $version was found; the page needs Node.js $FERROLINK_NODE_MAJOR or newer." >&2
  else
    echo "Node.js $version was found without npm." >&2
  fi
  cat >&2 <<MESSAGE
The page is built with Node.js $FERROLINK_NODE_MAJOR or newer and its npm (Debian 12's own
nodejs package is 18 and has no npm). Install Node.js $FERROLINK_NODE_MAJOR from NodeSource's
signed apt repository, as root:

  apt-get install -y ca-certificates curl gnupg
  install -d -m 0755 /etc/apt/keyrings
  curl -fsSL https://deb.nodesource.com/gpgkey/nodesource-repo.gpg.key \\
    | gpg --dearmor -o /etc/apt/keyrings/nodesource.gpg
  echo "deb [signed-by=/etc/apt/keyrings/nodesource.gpg] https://deb.nodesource.com/node_$FERROLINK_NODE_MAJOR.x nodistro main" \\
    > /etc/apt/sources.list.d/nodesource.list
  apt-get update && apt-get install -y nodejs

or unpack the Linux tarball of Node.js $FERROLINK_NODE_MAJOR from https://nodejs.org/dist/ (checked
against that release's SHASUMS256.txt) and put its bin/ first on PATH. Then run
this command again.
MESSAGE
  return 1
}
