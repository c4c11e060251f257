#!/usr/bin/env bash
# Checks the template generation that the brenvik-pot target runs:
#  1. on a small tree, every kind of marked string (_, get_message, Glade and GtkBuilder labels)
#     reaches the template, and an unmarked one does not;
#  2. on the real tree, the template turns into a catalogue that msgfmt accepts.
# Usage: check-pot.sh CMAKE MAKE_POT_SCRIPT XGETTEXT MSGINIT MSGFMT SOURCE_DIR
set -euo pipefail

cmake=$1 make_pot=$2 xgettext=$3 msginit=$4 msgfmt=$5 source_dir=$6
for tool in "$cmake" "$xgettext" "$msginit" "$msgfmt"; do
    [ -x "$tool" ] || { echo "missing tool: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

make_template() {
    "$cmake" -DXGETTEXT="$xgettext" -DSOURCE_DIR="$1" -DOUTPUT="$2" -DPACKAGE_VERSION=0 -P "$make_pot"
}

# 1. A tree with one string of each kind.
tree=$work/tree
mkdir -p "$tree/src/core" "$tree/data/ui"
cat > "$tree/src/core/actions.cpp" <<'CPP'
#include "actions.h"
void f() { show(_("Remove the selected services")); show("not for translation"); }
CPP
cat > "$tree/src/core/actions.h" <<'CPP'
inline const char* title() { return get_message("Bouquet properties"); }
CPP
cat > "$tree/data/ui/main.glade" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <object class="GtkLabel"><property name="label" translatable="yes">Satellites</property></object>
</interface>
XML
cat > "$tree/data/ui/app_menu.ui" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <menu id="app-menu"><section><item>
    <attribute name="label" translatable="yes">Download from receiver</attribute>
  </item></section></menu>
</interface>
XML

make_template "$tree" "$work/tree.pot"
for msgid in "Remove the selected services" "Bouquet properties" "Satellites" "Download from receiver"; do
    grep -qxF "msgid \"$msgid\"" "$work/tree.pot" || fail "\"$msgid\" is missing from the template"
done
if grep -qF "not for translation" "$work/tree.pot"; then
    fail "an unmarked string reached the template"
fi
grep -qF "#: src/core/actions.cpp" "$work/tree.pot" || fail "references are not relative to the tree"

# 2. The real tree.
make_template "$source_dir" "$work/brenvik.pot"
[ -s "$work/brenvik.pot" ] || fail "no template written for $source_dir"
"$msginit" --no-translator --no-wrap --locale=de_DE.UTF-8 -i "$work/brenvik.pot" -o "$work/de.po" 2>/dev/null
"$msgfmt" --check -o "$work/de.mo" "$work/de.po"
[ -s "$work/de.mo" ] || fail "msgfmt wrote no catalogue"
echo "template generation checked"
