# Sourced by the scripts that run the Windows build: a Wine prefix of the project's own.
export WINEPREFIX="${VELLAMORA_WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine-prefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests are console programs.
export WINEDLLOVERRIDES="mscoree=;mshtml="
wine_prepare() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null || true
  fi
  # One server for every program of the run, instead of one started (and booted) per program;
  # its service processes are started here, on null streams, so that none of them holds a
  # test's output pipes open.
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
}
wine_stop() { wineserver -k >/dev/null 2>&1 || true; }
