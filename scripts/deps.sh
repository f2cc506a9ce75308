#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Skyloom needs,
# and fetches the Qt Location sources whose private headers the map plugin uses.
# Safe to run again: when everything is present it returns at once.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  build-essential cmake ninja-build ccache pkg-config python3 dpkg-dev git
  # Qt 5.15
  qtbase5-dev qtbase5-private-dev qtdeclarative5-dev qtdeclarative5-private-dev qtdeclarative5-dev-tools
  qtpositioning5-dev qtlocation5-dev libqt5serialport5-dev qtconnectivity5-dev
  libqt5svg5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5texttospeech5-dev
  qtspeech5-flite-plugin libqt5charts5-dev qtquickcontrols2-5-dev libqt5networkauth5-dev
  libqt5websockets5-dev libqt5sql5-sqlite libqt5opengl5-dev qttools5-dev qttools5-dev-tools
  qtvirtualkeyboard-plugin qt5-qmltooling-plugins
  # QML modules
  qml-module-qtqml qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-templates2
  qml-module-qtquick-dialogs qml-module-qtquick-shapes qml-module-qtquick-extras
  qml-module-qtquick-particles2 qml-module-qtqml-models2 qml-module-qtgraphicaleffects
  qml-module-qt-labs-settings qml-module-qt-labs-platform qml-module-qt-labs-folderlistmodel
  qml-module-qtlocation qml-module-qtpositioning qml-module-qtcharts qml-module-qtmultimedia
  libqt5location5-plugins
  qml-module-qtwebsockets qml-module-qttest qml-module-qtquick-virtualkeyboard
  # GStreamer
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-gl
  gstreamer1.0-tools gstreamer1.0-qt5
  # geometry, maths and formats
  libgdal-dev gdal-bin libsdl2-dev libgeographiclib-dev libshp-dev shapelib libeigen3-dev
  zlib1g-dev liblzma-dev xz-utils gzip
  # JSON, crypto, networking, logging
  nlohmann-json3-dev libjsoncpp-dev libssl-dev libboost-dev libboost-system-dev
  libboost-filesystem-dev libspdlog-dev libfmt-dev libhttp-parser-dev
  # the openssl command line: test certificates and the envelope's known answers
  openssl
  # platform helpers
  qtkeychain-qt5-dev libqzxing-dev libexif-dev libimage-exiftool-perl iputils-ping iproute2
  # decoding the cloud's tokens (header-only)
  libcpp-jwt-dev
  # secrets in a real keyring in the tests: gnome-keyring on a private D-Bus, read back
  # with secret-tool
  gnome-keyring libsecret-tools dbus-daemon
  # fonts shipped as resources
  fonts-open-sans fonts-nanum
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth libgl1-mesa-dri socat
  # libkml's sample files: fence polygons imported from KML
  libkml-dev
  # a second Dubins path implementation the path predictor's lengths are checked against
  libompl-dev
  # the mouse on a test's own X display (whole-program tests press the program's buttons)
  xdotool
  # a test's own client of its X display (the window manager's close request)
  libxcb1-dev
  # an RTMP server the re-streaming test sends to (the test starts its own nginx)
  nginx libnginx-mod-rtmp
  # tile-cache files read back with the sqlite3 tool and library; curl, the anchor of the
  # offline-set download benchmark
  sqlite3 libsqlite3-dev curl
  # an NTRIP caster (str2str) the correction tests stream from
  rtklib
  # GeoConvert: the positions typed in UTM and MGRS are checked against it
  geographiclib-tools
  # GEOS and CGAL (tests and benchmarks only): GEOS is the reference for map shape offsets and
  # the survey's clipped transects, CGAL's optimal partition for its convex pieces
  libgeos-dev libcgal-dev
  passwd
  # an ADS-B decoder (its network mode only) as the SBS-1 server the traffic tests read
  dump1090-mutability
)
# npm (for a test-time cross-check table) comes with the machine's Node.js; take
# Debian's only where no npm is installed at all.
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${#missing[@]} packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  # Packages of services (nginx) start them as they install, where an init system
  # runs; the tests start their own, so no service is started here. A policy of
  # the machine's own stays as it is.
  policy=/usr/sbin/policy-rc.d
  own_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    own_policy=1
  fi
  status=0
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" || status=$?
  if [ -n "$own_policy" ]; then $SUDO rm -f "$policy"; fi
  [ "$status" -eq 0 ] || exit "$status"
fi

# Qt Location's private headers are not packaged; take them from Debian's source
# package of the installed version, into a folder outside the source tree.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QTLOC_DIR="${SKYLOOM_THIRDPARTY_DIR:-$ROOT/.deps}/qtlocation-src"
QTLOC_VERSION="$(dpkg-query -W -f='${source:Version}' qtlocation5-dev)"
if [ ! -f "$QTLOC_DIR/.version" ] || [ "$(cat "$QTLOC_DIR/.version")" != "$QTLOC_VERSION" ]; then
  srclist=/etc/apt/sources.list.d/skyloom-deb-src.sources
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    # derive a deb-src entry from the system's own Debian sources
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      [ "$f" = "$srclist" ] && continue
      if grep -q '^Types:.*deb' "$f"; then
        sed -e 's/^Types:.*/Types: deb-src/' "$f"
        echo
      fi
    done > /tmp/skyloom-deb-src.sources
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /tmp/skyloom-deb-src.list || true
      [ -s /tmp/skyloom-deb-src.list ] && $SUDO cp /tmp/skyloom-deb-src.list /etc/apt/sources.list.d/skyloom-deb-src.list
    fi
    [ -s /tmp/skyloom-deb-src.sources ] && $SUDO cp /tmp/skyloom-deb-src.sources "$srclist"
    $SUDO apt-get update -q
  fi
  rm -rf "$QTLOC_DIR.tmp"
  mkdir -p "$QTLOC_DIR.tmp"
  ( cd "$QTLOC_DIR.tmp" && apt-get source -q --download-only "qtlocation-opensource-src=$QTLOC_VERSION" \
      && dpkg-source -x --no-check ./*.dsc src >/dev/null )
  rm -rf "$QTLOC_DIR"
  mv "$QTLOC_DIR.tmp/src" "$QTLOC_DIR"
  rm -rf "$QTLOC_DIR.tmp"
  echo "$QTLOC_VERSION" > "$QTLOC_DIR/.version"
fi
