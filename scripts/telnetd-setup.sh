#!/usr/bin/env bash
# Sets up the telnet administration of a game folder from a password the administrator chooses:
# writes "telnetd.cfg" (port, user, the password's salted hash, time-out; readable by its owner
# only), adds the TelnetDaemon task to the server's configuration script "magicobjconfig.qsc"
# (once) and compiles it with the converter. The password is read from the terminal (twice,
# not shown), or as the first line of standard input when that is no terminal; it is never
# written anywhere, nor passed on a command line.
#
#   scripts/telnetd-setup.sh [-d game folder] [-u user] [-p port] [-t idle seconds] [-z zarvel]
#
# Defaults: build/default/game, admin, 23, 300, and build/default/bin/zarvel (else zarvel on PATH).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
folder=$repo/build/default/game
user=admin
port=23
timeout=300
zarvel=$repo/build/default/bin/zarvel
[ -x "$zarvel" ] || zarvel=$(command -v zarvel || true)

usage() {
  echo "usage: scripts/telnetd-setup.sh [-d game folder] [-u user] [-p port] [-t idle seconds] [-z zarvel]" >&2
  exit 2
}
while getopts "d:u:p:t:z:h" option; do
  case $option in
    d) folder=$OPTARG ;;
    u) user=$OPTARG ;;
    p) port=$OPTARG ;;
    t) timeout=$OPTARG ;;
    z) zarvel=$OPTARG ;;
    *) usage ;;
  esac
done
fail() {
  echo "telnetd-setup: $*" >&2
  exit 1
}
[ -d "$folder" ] || fail "no game folder $folder"
[[ $user =~ ^[A-Za-z0-9._-]{1,64}$ ]] || fail "the user name takes letters, digits, '.', '_' and '-' (1 to 64)"
[[ $port =~ ^[0-9]{1,5}$ ]] && ((10#$port >= 1 && 10#$port <= 65535)) || fail "the port is 1 to 65535"
[[ $timeout =~ ^[0-9]{1,7}$ ]] && ((10#$timeout >= 1)) || fail "the time-out is a number of seconds"
port=$((10#$port))
timeout=$((10#$timeout))
[ -n "$zarvel" ] && [ -x "$zarvel" ] || fail "no converter (zarvel) to compile the configuration: build it or give -z"
command -v perl >/dev/null || fail "perl is needed to hash the password"

if [ -t 0 ]; then
  read -rsp "Telnet password for $user: " password && echo >&2
  read -rsp "The same again: " again && echo >&2
  [ "$password" = "$again" ] || fail "the two passwords differ"
else
  IFS= read -r password || true
fi
# A telnet line carries printable ASCII only: the server would never receive anything else.
LC_ALL=C
[[ $password =~ ^[\ -~]*$ ]] || fail "the password takes printable ASCII characters only (what a telnet line carries)"
[ ${#password} -ge 8 ] || fail "choose a password of 8 characters or more"
[ ${#password} -le 255 ] || fail "the password is at most 255 characters"

# SHA-512 crypt(3) with a salt of its own, of the password in lower case: the server compares
# the password without regard to letter case. perl's crypt is the system's libcrypt, which the
# server checks with.
salt=$(tr -dc './0-9A-Za-z' </dev/urandom | head -c 16 || true)
hash=$(printf '%s' "$password" | SALT=$salt perl -e '
  my $p = <STDIN>; $p = "" unless defined $p; $p =~ tr/A-Z/a-z/;
  my $h = crypt($p, "\$6\$rounds=50000\$$ENV{SALT}\$");
  defined $h && $h =~ /^\$6\$/ or exit 1;
  print $h;') || fail "the system's crypt has no SHA-512 hashes"
unset password again

# The settings file: written whole under a name of its own (mktemp makes it readable by its owner
# only), then put in place, so that a half-written file never stands there.
temp=$(mktemp "$folder/telnetd.cfg.XXXXXX")
trap 'rm -f "$temp"' EXIT
{
  echo "# The telnet administration account, written by scripts/telnetd-setup.sh."
  echo "port $port"
  echo "user $user"
  echo "passwordhash $hash"
  echo "timeout $timeout"
} >"$temp"
chmod 600 "$temp"
mv -f "$temp" "$folder/telnetd.cfg"
trap - EXIT

# The server's configuration script starts the daemon; the game runs it compiled only.
config=$folder/magicobjconfig.qsc
line='Task_New(-1, "TelnetDaemon", "");'
if ! [ -f "$config" ] || ! grep -q '"TelnetDaemon"' "$config"; then
  if [ -s "$config" ] && [ -n "$(tail -c 1 "$config")" ]; then echo >>"$config"; fi
  echo "$line" >>"$config"
fi
build=$(mktemp --suffix=.qsc "$folder/telnetd-setup.XXXXXX")
trap 'rm -f "$build"' EXIT
echo 'CompileScript("magicobjconfig.qsc");' >"$build"
(cd "$folder" && "$zarvel" "$(basename "$build")" >/dev/null) || fail "the converter could not compile $config (see $folder/zarvel.log)"
[ -f "$folder/magicobjconfig.qvm" ] || fail "the converter made no magicobjconfig.qvm"

echo "telnetd-setup: $folder/telnetd.cfg (mode 600) and magicobjconfig.qvm are ready: start the server there"
echo "telnetd-setup: and log in with 'telnet <host> $port' as $user"
if ((port < 1024)) && [ "$(id -u)" -ne 0 ]; then
  echo "telnetd-setup: port $port needs root (or CAP_NET_BIND_SERVICE); give -p 2323 for one that does not" >&2
fi
