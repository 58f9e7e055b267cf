#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The setup program when things go wrong, run as administrators and ordinary
# users would, with private folders and a private session bus:
# - the uninstall removes only what its installation wrote: a user's record
#   is not read by the superuser, and a record path that leaves its folder
#   ("..") or a file or folder swapped for a symbolic link after the
#   installation deletes nothing outside; a record that is a link, another
#   user's, or writable by others is refused and nothing is removed;
# - an empty PATH entry and "--dir ." install into the current folder, and
#   the menu entries and the log name it;
# - without a display the window mode says so and exits 1;
# - a read-only, too small, missing or foreign folder, or a settings store
#   that cannot be written: exit 1 with the reason and nothing written (a
#   missing folder is made); a failed file is named with its reason; a
#   damaged pack says why and leaves no record;
# - the superuser's record has mode 0644, a user's 0600; an installation
#   killed in the middle leaves every file it wrote in its record;
# - no session bus is named as such; the help item's icon is an icon name;
# - an ordinary user is told that the administrator's installation is not
#   theirs to remove.
# Usage: UnattendedFailures.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
source "$src/tests/installer/UnattendedSupport.sh"
unattended_begin "$src" "$build" failures

# has FILE TEXT: FILE holds a line with TEXT.
has() { grep -qF -- "$2" "$1" || fail "no line with '$2' in ${1##*/}: $(cat "$1")"; }
# files_in FOLDER: its file names on one line.
files_in() { (cd "$1" && ls | tr '\n' ' '); }
product_files=$(files_in "$work/product")

# write_record FILE FOLDER PATH...: an installation record as the setup
# program writes it, naming each PATH with its size and SHA-256.
write_record() {
  local file=$1 folder=$2 i=0 path
  shift 2
  mkdir -p "${file%/*}"
  {
    echo "[Files]"
    for path in "$@"; do
      i=$((i + 1))
      echo "$i\\Path=$path"
      echo "$i\\SHA256=$(sha256sum <"$path" | cut -d' ' -f1)"
      echo "$i\\Size=$(stat -c %s "$path")"
    done
    echo "size=$i"
    echo
    echo "[Installation]"
    echo "Folder=$folder"
    echo "Group=Vantrel 1.1"
    echo "SettingsKey=\\\\SOFTWARE\\\\KELTOR\\\\VANTREL\\\\LANG"
    echo "ValueName=LANG"
  } >"$file"
  chmod 0644 "$file"
}

root_install() { expect 0 "install: $*" env PATH="$DEMO_PATH" "$setup" --unattended --dir "$DEMO_TARGET" --log "$log"; }
root_uninstall() { expect "$1" "uninstall: $2" env PATH="$DEMO_PATH" "$setup" --uninstall --unattended --log "$log"; }

victim=$work/victim
mkdir -p "$victim"
echo "root:x:0:0:root:/root:/bin/bash" >"$victim/passwd"

echo "== as the superuser"
demo_env "$work/root" "$build"
demo_start_bus "$work/root"
log=$work/root.log
record=$XDG_CONFIG_DIRS/$record_name
# The target folder as records name it: with no symbolic link on the way.
real_target=$(cd "$DEMO_TARGET" && pwd -P)

root_install "the superuser's"
[[ $(stat -c %a "$record") == 644 ]] || fail "the superuser's record has mode $(stat -c %a "$record"), not 644"
icon=$(sed -n 's/^Icon=//p' "$XDG_DATA_DIRS"/applications/vantrel-*-vantrel_20help.desktop)
[[ $icon =~ ^[a-z][a-z0-9-]*$ ]] || fail "the help item's icon '$icon' is not an icon name"
desktop-file-validate "$XDG_DATA_DIRS"/applications/vantrel-*.desktop || fail "the menu entries are not valid"

# A user's record is not the superuser's to read.
write_record "$XDG_CONFIG_HOME/$record_name" "$work/anywhere" "$victim/passwd"
root_uninstall 0 "with a user's record about"
[[ -f $victim/passwd ]] || fail "the uninstall deleted a file named by a user's record"
[[ -z $(ls "$DEMO_TARGET") ]] || fail "the superuser's own files were not removed: $(files_in "$DEMO_TARGET")"
rm "$XDG_CONFIG_HOME/$record_name"

# A recorded path that leaves the recorded folder.
root_install "for a record with '..'"
write_record "$record" "$real_target" "$real_target"/* "$real_target/../../victim/passwd"
root_uninstall 0 "with '..' in a recorded path"
[[ -f $victim/passwd ]] || fail "a recorded path with '..' was deleted"
has "$work/err" "$real_target/../../victim/passwd: outside the folder"
[[ -z $(ls "$DEMO_TARGET") ]] || fail "the files inside the folder were not removed"

# A file, then the folder, swapped for a symbolic link to the same bytes.
root_install "for a file swapped for a link"
cp "$DEMO_TARGET/README.TXT" "$victim/README.TXT"
ln -sf "$victim/README.TXT" "$DEMO_TARGET/README.TXT"
root_uninstall 0 "with a file swapped for a link"
[[ -f $victim/README.TXT ]] || fail "the uninstall deleted the target of a link"
has "$work/err" "$real_target/README.TXT"
rm "$DEMO_TARGET/README.TXT"
root_install "for a folder swapped for a link"
mv "$DEMO_TARGET" "$work/root/moved"
cp -a "$work/root/moved" "$victim/copy"
ln -s "$victim/copy" "$DEMO_TARGET"
root_uninstall 0 "with the folder swapped for a link"
[[ $(files_in "$victim/copy") == "$product_files" ]] || fail "files were deleted through a folder link"
rm "$DEMO_TARGET"
mv "$work/root/moved" "$DEMO_TARGET"
rm -f "$DEMO_TARGET"/*

# Records that are not believed: nothing is removed.
root_install "for records not believed"
refuse() {
  root_uninstall 1 "$1"
  has "$work/err" "is not used ($2)"
  [[ $(files_in "$DEMO_TARGET") == "$product_files" ]] || fail "$1: files were removed"
}
chmod 0666 "$record"
refuse "with a record others may write" "group or others may write it"
chmod 0644 "$record"
chown "$user" "$record"
refuse "with another user's record" "it belongs to another user"
chown 0 "$record"
mv "$record" "$record.real"
ln -s "$record.real" "$record"
refuse "with a record that is a link" "it is a symbolic link"
rm "$record"
mv "$record.real" "$record"
root_uninstall 0 "with the record as written"

# An empty PATH entry, and "--dir .", mean the current folder.
mkdir "$work/cwd"
cwd=$(cd "$work/cwd" && pwd -P)
for how in "empty-entry" "dot"; do
  if [[ $how == dot ]]; then path="$DEMO_PATH:." args=(--dir .); else path="$DEMO_PATH:" args=(); fi
  expect 0 "install with an $how PATH folder" \
    bash -c 'cd "$1" && shift && exec "$@"' - "$work/cwd" env PATH="$path" "$setup" --unattended "${args[@]}" --log "$log.$how"
  [[ $(files_in "$work/cwd") == "$product_files" ]] || fail "$how: not installed into the current folder"
  has "$log.$how" "installing into $cwd, language English"
  has "$log.$how" "sent [AddItem($cwd/Vantrel.exe,Vantrel 1.1,$cwd/Vantrel.exe,,)]: done"
  grep -qxF "Exec=\"$cwd/Vantrel.exe\"" "$XDG_DATA_DIRS"/applications/*.desktop || fail "$how: the menu item does not run $cwd/Vantrel.exe"
  grep -qxF "Path=$cwd" "$XDG_DATA_DIRS"/applications/*.desktop || fail "$how: the menu item does not start in $cwd"
  root_uninstall 0 "of the $how installation"
  [[ -z $(ls "$work/cwd") ]] || fail "$how: left in the current folder: $(files_in "$work/cwd")"
done

# A damaged pack writes nothing, says why and leaves no record.
cp -a "$work/medium" "$work/damaged"
printf 'XXXXX' | dd of="$work/damaged/Vantrel.pck" conv=notrunc status=none
expect 1 "a damaged pack" env PATH="$DEMO_PATH" "$work/damaged/setup" --unattended --dir "$DEMO_TARGET"
has "$work/err" "could not be unpacked from $work/damaged/Vantrel.pck: it is not a pack"
[[ ! -e $record && -z $(ls "$DEMO_TARGET") ]] || fail "a damaged pack left a record or files"
root_uninstall 1 "after a damaged pack"
has "$work/err" "setup: Vantrel is not installed."
# A record with nothing in it, as a failed installation once left: nothing is installed.
printf '[Installation]\nFolder=%s\nGroup=\nValueName=\n' "$real_target" >"$record"
root_uninstall 1 "with an empty record"
has "$work/err" "setup: Vantrel is not installed."
rm "$record"

# Folders that cannot take the product: nothing is written, and each says why.
mount_tmpfs "$work/root/read-only" ro,size=1m
mount_tmpfs "$work/root/small" size=1m
mkdir -p "$work/root/missing"
for case in "read-only|cannot install into $work/root/read-only: Read-only file system" \
  "small|not enough room in $work/root/small: " "missing/a/b|"; do
  folder=$work/root/${case%%|*} reason=${case#*|}
  want=$([[ -n $reason ]] && echo 1 || echo 0)
  expect "$want" "installing into $folder" env PATH="$DEMO_PATH:$folder" "$setup" --unattended --dir "$folder" --log "$log"
  if [[ -n $reason ]]; then
    has "$work/err" "setup: $reason"
    [[ -z $(ls "$folder") && ! -e $record ]] || fail "$folder: something was written"
  else
    [[ $(files_in "$folder") == "$product_files" ]] || fail "not installed into the missing folder $folder"
    root_uninstall 0 "from the folder made"
  fi
done

# A file that cannot be written is named with the reason.
mkdir "$DEMO_TARGET/README.TXT"
expect 1 "a folder in the way of a file" env PATH="$DEMO_PATH" "$setup" --unattended --dir "$DEMO_TARGET"
has "$work/err" "setup: cannot install $DEMO_TARGET/README.TXT: Lzrw1 : Outputfile $DEMO_TARGET/README.TXT can not be opened !"
rmdir "$DEMO_TARGET/README.TXT"
root_uninstall 0 "after a file failed"
[[ -z $(ls "$DEMO_TARGET") ]] || fail "the files written beside a failed one were not removed"

# No session bus: said once, and why.
expect 0 "no session bus" env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY XDG_RUNTIME_DIR="$work/root/tmp" PATH="$DEMO_PATH" \
  "$setup" --unattended --dir "$DEMO_TARGET"
[[ $(cat "$work/err") == "setup: no session bus (DBUS_SESSION_BUS_ADDRESS is not set); the menu entries were not made" ]] \
  || fail "no session bus: $(cat "$work/err")"
root_uninstall 0 "after no session bus"

# Killed in the middle: every file written is in the record, so the
# uninstall removes or names each of them.
"$src/scripts/demo-product.sh" "$build" "$work/big-product" 8
"$src/scripts/demo-medium.sh" "$build" "$work/big-product" "$work/big-medium"
env PATH="$DEMO_PATH" "$work/big-medium/setup" --unattended --dir "$DEMO_TARGET" 2>/dev/null &
pid=$!
until [[ $(ls "$DEMO_TARGET" | wc -l) -ge 3 ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[[ -n $(ls "$DEMO_TARGET") ]] || fail "the killed installation wrote nothing"
root_uninstall 0 "after the installation was killed"
for file in "$DEMO_TARGET"/*; do
  if [[ -e $file ]] && ! grep -qF "$real_target/${file##*/}" "$work/err"; then fail "${file##*/} was written but not recorded"; fi
done
rm -rf "${DEMO_TARGET:?}"/* "$record"

# No display: one line, status 1, with the windows and for the uninstall.
display=:$((4000 + RANDOM % 1000))
[[ ! -e /tmp/.X11-unix/X${display#:} ]] || display=:4999
for args in "" "--uninstall"; do
  for how in "-u DISPLAY" "DISPLAY=$display"; do
    # shellcheck disable=SC2086
    expect 1 "no display ($how) $args" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $how "$setup" $args
    [[ $(cat "$work/err") == "setup: no display; run with --unattended to install without one" ]] \
      || fail "no display ($how) $args: $(cat "$work/err")"
  done
done
demo_stop_bus

echo "== as an ordinary user"
demo_env "$work/user" "$build"
chown -R "$user:$user" "$work/user"
chown -R 0:0 "$work/user/etc" "$work/user/usr"
mkdir "$work/user/root-only"
start_user_bus "$work/user"
log=$work/user/setup.log
user_install() {
  expect "$1" "install as a user: $2" as_user env PATH="$DEMO_PATH:$work/user/root-only" "$setup" --unattended --dir "$3" --log "$log"
}
user_uninstall() { expect "$1" "uninstall as a user: $2" as_user env PATH="$DEMO_PATH" "$setup" --uninstall --unattended --log "$log"; }

user_install 1 "into the superuser's folder" "$work/user/root-only"
has "$work/err" "setup: cannot install into $work/user/root-only: Permission denied"
chmod 0555 "$XDG_CONFIG_HOME"
user_install 1 "with settings that cannot be written" "$DEMO_TARGET"
has "$work/err" "setup: cannot write the settings store $XDG_CONFIG_HOME/$store_name: Permission denied"
[[ -z $(ls "$DEMO_TARGET") && ! -e $XDG_CONFIG_HOME/$record_name ]] || fail "files or a record were written"
user_uninstall 1 "with nothing installed"
[[ $(cat "$work/err") == "setup: Vantrel is not installed." ]] || fail "nothing installed: $(cat "$work/err")"
chmod 0755 "$XDG_CONFIG_HOME"

user_install 0 "the user's own" "$DEMO_TARGET"
[[ $(stat -c %a "$XDG_CONFIG_HOME/$record_name") == 600 ]] || fail "the user's record does not have mode 600"
user_uninstall 0 "the user's own"

# The administrator's installation is not the user's to remove.
expect 0 "install as the superuser" env -u DBUS_SESSION_BUS_ADDRESS PATH="$DEMO_PATH" "$setup" --unattended --dir "$DEMO_TARGET"
user_uninstall 1 "of the administrator's installation"
[[ $(cat "$work/err") == "setup: Vantrel is installed for all users by the administrator; run the uninstall as root." ]] \
  || fail "the administrator's installation: $(cat "$work/err")"
[[ $(files_in "$DEMO_TARGET") == "$product_files" ]] || fail "a user removed the administrator's files"

unattended_end "the setup program's failures"
