#!/usr/bin/env bash
# Installs the "desktop" component into a temporary tree and checks it as a desktop would see it.
# Usage: check-install-tree.sh CMAKE BUILD_DIR APPSTREAMCLI
set -euo pipefail

cmake=$1 build_dir=$2 appstreamcli=$3
[ -x "$appstreamcli" ] || { echo "missing tool: $appstreamcli" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

"$cmake" --install "$build_dir" --component desktop --prefix "$stage/usr" >/dev/null

"$appstreamcli" validate-tree --no-net --explain "$stage"

share=$stage/usr/share
shopt -s nullglob
launchers=("$share"/applications/*.desktop)
[ ${#launchers[@]} -eq 1 ] || { echo "FAIL: expected one installed launcher, found ${#launchers[@]}" >&2; exit 1; }
icon=$(sed -n 's/^Icon=//p' "${launchers[0]}")
for file in "$share/icons/hicolor/scalable/apps/$icon.svg" "$share/icons/hicolor/48x48/apps/$icon.png"; do
    [ -s "$file" ] || { echo "FAIL: the launcher's icon \"$icon\" is not installed as $file" >&2; exit 1; }
done
echo "installed desktop files checked"
