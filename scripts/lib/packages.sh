# Shared by the scripts (sourced): makes sure Debian packages are installed.

# Installs the packages that are missing when running as root with apt-get; otherwise names
# them and stops the script. A package with an :i386 suffix enables that architecture first.
ensure_packages() {  # package...
  local missing=() package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
    echo "missing packages: ${missing[*]}" >&2
    echo "install them as root:" \
      "${foreign_hint:-}apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "== installing: ${missing[*]}"
  if [[ " ${missing[*]}" == *":i386"* ]] &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}
