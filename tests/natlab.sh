#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Homes behind routers, in network namespaces of this run's own, meeting by
# an invitation code: an "internet" namespace routes between the routers and
# a meeting point, whose namespace has one address of each family and runs
# an OpenDHT node (dhtnode) and a STUN/TURN server (coturn, twice: the
# second one answers STUN only, on another port, so that a side can tell a
# router that changes ports). Routers are nftables NAT: "masquerade" keeps
# a port for every destination (port-restricted), "masquerade fully-random"
# gives each destination a port of its own (symmetric). IPv6 homes sit
# behind a stateful firewall without translation. The probe program
# (tests/meetprobe.cpp) is one side of a meeting inside a home.
#
# The namespaces are joined only to each other by veth pairs; nothing is
# routed out of the machine. Everything made here is removed at the end,
# failed or not; every wait is bounded.
# Usage: natlab.sh PROBE [CASE...]   (cases: see the list at the end;
#        "measure" adds the measurements of the opening TTL)
# Exits 77 (skipped) without root or without the tools.
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
for tool in ip nft dhtnode turnserver timeout; do
  command -v "$tool" > /dev/null || skip "$tool is not installed (packages iproute2, nftables, dhtnode, coturn)"
done
probe=$1
shift
[ -x "$probe" ] || { echo "FAIL: no probe at $probe"; exit 1; }

id=$$
prefix=bm$id
work=$(mktemp -d)
namespaces=()
daemons=()

cleanup() {
  for pid in "${daemons[@]}"; do
    kill "$pid" 2> /dev/null
  done
  for pid in "${daemons[@]}"; do
    wait "$pid" 2> /dev/null
  done
  for ns in "${namespaces[@]}"; do
    ip netns del "$ns" 2> /dev/null
  done
  # NATLAB_KEEP=FOLDER keeps the servers' logs and the probes' output.
  [ -n "${NATLAB_KEEP:-}" ] && cp -r "$work/." "$NATLAB_KEEP/" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() { echo "FAIL: $*"; exit 1; }
run() { "$@" > /dev/null 2>&1 || fail "$*"; }
in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

new_ns() {
  local ns=$prefix-$1
  ip netns add "$ns" 2> /dev/null || skip "no network namespaces here: ip netns add $ns"
  namespaces+=("$ns")
  run ip -n "$ns" link set lo up
  run in_ns "$ns" sysctl -q -w net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
}

# A veth pair between two namespaces, named as given on each side.
link() {
  local a=$prefix-$1 an=$2 b=$prefix-$3 bn=$4
  run ip link add "x$id$RANDOM" type veth peer name "y$id$RANDOM"
  local pair
  pair=$(ip -o link show | awk -F': ' '{print $2}' | grep -E "^[xy]$id" | cut -d@ -f1)
  local x y
  x=$(echo "$pair" | grep "^x" | head -n1)
  y=$(echo "$pair" | grep "^y" | head -n1)
  run ip link set "$x" netns "$a"
  run ip link set "$y" netns "$b"
  run ip -n "$a" link set "$x" name "$an"
  run ip -n "$b" link set "$y" name "$bn"
  run ip -n "$a" link set "$an" up
  run ip -n "$b" link set "$bn" up
}

# The internet and the meeting point.
new_ns inet
new_ns meet
run in_ns "$prefix-inet" sysctl -q -w net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1
link inet meet0 meet eth0
run ip -n "$prefix-inet" addr add 203.0.113.254/24 dev meet0
run ip -n "$prefix-inet" addr add 2001:db8:ff::fe/64 dev meet0 nodad
run ip -n "$prefix-meet" addr add 203.0.113.1/24 dev eth0
run ip -n "$prefix-meet" addr add 2001:db8:ff::1/64 dev eth0 nodad
run ip -n "$prefix-meet" route add default via 203.0.113.254
run ip -n "$prefix-meet" -6 route add default via 2001:db8:ff::fe

# An IPv4 home behind a NAT router: home N at 10.N.0.2, its router's
# internet side at 198.18.N.2. Kind: restricted or symmetric.
ipv4_home() {
  local n=$1 kind=$2 router=r$1 home=h$1
  new_ns "$router"
  new_ns "$home"
  link inet "wan$n" "$router" wan0
  link "$router" lan0 "$home" eth0
  run ip -n "$prefix-inet" addr add "198.18.$n.1/24" dev "wan$n"
  run ip -n "$prefix-$router" addr add "198.18.$n.2/24" dev wan0
  run ip -n "$prefix-$router" addr add "10.$n.0.1/24" dev lan0
  run ip -n "$prefix-$home" addr add "10.$n.0.2/24" dev eth0
  run ip -n "$prefix-$router" route add default via "198.18.$n.1"
  run ip -n "$prefix-$home" route add default via "10.$n.0.1"
  run in_ns "$prefix-$router" sysctl -q -w net.ipv4.ip_forward=1
  local masquerade="masquerade"
  [ "$kind" = symmetric ] && masquerade="masquerade fully-random"
  in_ns "$prefix-$router" nft -f - << RULES || fail "nft in $router"
table ip nat {
  chain postrouting {
    type nat hook postrouting priority 100;
    oifname "wan0" $masquerade
  }
}
table ip filter {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "lan0" accept
  }
}
RULES
}

# A home with IPv6 too: home N also at 2001:db8:N::2, behind a stateful
# firewall on the same router, without translation.
ipv6_home() {
  local n=$1 router=r$1 home=h$1
  ipv4_home "$n" restricted
  run ip -n "$prefix-inet" addr add "2001:db8:f$n::1/64" dev "wan$n" nodad
  run ip -n "$prefix-$router" addr add "2001:db8:f$n::2/64" dev wan0 nodad
  run ip -n "$prefix-$router" addr add "2001:db8:$n::1/64" dev lan0 nodad
  run ip -n "$prefix-$home" addr add "2001:db8:$n::2/64" dev eth0 nodad
  run ip -n "$prefix-inet" -6 route add "2001:db8:$n::/64" via "2001:db8:f$n::2"
  run ip -n "$prefix-$router" -6 route add default via "2001:db8:f$n::1"
  run ip -n "$prefix-$home" -6 route add default via "2001:db8:$n::1"
  run in_ns "$prefix-$router" sysctl -q -w net.ipv6.conf.all.forwarding=1
  in_ns "$prefix-$router" nft -f - << 'RULES' || fail "nft in $router"
table ip6 filter6 {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    icmpv6 type { destination-unreachable, packet-too-big, time-exceeded, parameter-problem } accept
    iifname "lan0" accept
  }
}
RULES
}

ipv4_home 1 restricted
ipv4_home 2 restricted
ipv4_home 3 symmetric
ipv4_home 4 symmetric
ipv6_home 5
ipv6_home 6

# The meeting point's servers, each answering from its one address. The
# OpenDHT node starts anew for every meeting: the probes of earlier
# meetings, gone, would stay in its tables for many minutes, and every put
# would wait for their answers (the tenth meeting in a row takes seconds
# longer to store its records than the first).
dht=""
start_dht() {
  if [ -n "$dht" ]; then
    kill "$dht" 2> /dev/null
    wait "$dht" 2> /dev/null
  fi
  ip netns exec "$prefix-meet" dhtnode -s -p 4222 < /dev/null >> "$work/dhtnode.log" 2>&1 &
  dht=$!
  daemons+=("$dht")
  for _ in $(seq 50); do
    in_ns "$prefix-meet" ss -Hlun | grep -q ':4222 ' && return
    sleep 0.1
  done
  fail "dhtnode does not listen"
}
start_dht
turn_common=(-n --no-cli --no-tls --no-dtls --no-stdout-log --log-file "$work/turn.log" --simple-log
  -v -L 203.0.113.1 -E 203.0.113.1 --realm burmony.lab --min-port 49152 --max-port 49999)
ip netns exec "$prefix-meet" turnserver "${turn_common[@]}" -p 3478 --lt-cred-mech --user lab:secret \
  --pidfile "$work/turn1.pid" < /dev/null > /dev/null 2>&1 &
daemons+=($!)
ip netns exec "$prefix-meet" turnserver -n --no-cli --no-tls --no-dtls --no-stdout-log --log-file "$work/stun.log" \
  --simple-log -L 203.0.113.1 --stun-only -p 3479 --pidfile "$work/turn2.pid" < /dev/null > /dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 100); do
  listening=$(in_ns "$prefix-meet" ss -Hlun)
  if echo "$listening" | grep -q ':4222 ' && echo "$listening" | grep -q '203.0.113.1:3478 ' \
    && echo "$listening" | grep -q '203.0.113.1:3479 '; then
    break
  fi
  sleep 0.1
done
listening=$(in_ns "$prefix-meet" ss -Hlun)
echo "$listening" | grep -q ':4222 ' || fail "dhtnode does not listen"
echo "$listening" | grep -q '203.0.113.1:3478 ' || fail "turnserver does not listen: $(tail -n 5 "$work/turn.log")"

# Nothing leaves: the internet has no way out, and the machine's own
# namespace got no link of the lab's.
[ -z "$(ip -n "$prefix-inet" route show default)" ] || fail "the internet namespace has a default route"
[ -z "$(ip -n "$prefix-inet" -6 route show default)" ] || fail "the internet namespace has an IPv6 default route"
ip -o link show | grep -qE "^[0-9]+: [xy]$id" && fail "a link of the lab stayed in the machine's namespace"

meeting4=203.0.113.1:4222
meeting6="[2001:db8:ff::1]:4222"
stun=203.0.113.1:3478,203.0.113.1:3479
relay=lab:secret@203.0.113.1:3478

passed=0
failed=0
report() { # name, ok?, detail
  if [ "$2" = ok ]; then
    passed=$((passed + 1))
    echo "PASS: $1: $3"
  else
    failed=$((failed + 1))
    echo "FAIL: $1: $3"
  fi
}

# One meeting: host in home H, guest in home G after DELAY seconds; the
# host's and guest's options follow after "--". Leaves the two outputs in
# $work/host.out and $work/guest.out and the code in $work/code.
meet() {
  local h=$1 g=$2 delay=$3
  shift 3
  local host_options=() guest_options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do host_options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  guest_options=("$@")
  rm -f "$work/code" "$work/host.out" "$work/guest.out"
  start_dht
  timeout 80 ip netns exec "$prefix-h$h" "$probe" invite --code-file "$work/code" "${host_options[@]}" \
    > "$work/host.out" 2> "$work/host.err" &
  local host_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/code" ] && break
    sleep 0.05
  done
  local code
  code=$(cat "$work/code" 2> /dev/null)
  [ -n "$delay" ] && [ "$delay" != 0 ] && sleep "$delay"
  timeout 60 ip netns exec "$prefix-h$g" "$probe" join "$code" "${guest_options[@]}" \
    > "$work/guest.out" 2> "$work/guest.err"
  guest_status=$?
  # A host whose guest failed may wait on: its part is over too.
  if [ "$guest_status" -ne 0 ]; then
    sleep 1
    kill "$host_pid" 2> /dev/null
  fi
  wait "$host_pid"
  host_status=$?
}

# "met direct 198.18.2.2 1234": the way, the peer, the time.
met_line() { grep '^met ' "$1" | head -n1; }
failed_line() { grep '^failed ' "$1" | head -n1; }

both_met() { # way
  [ "$host_status" -eq 0 ] && [ "$guest_status" -eq 0 ] \
    && grep -q "^met $1 " "$work/host.out" && grep -q "^met $1 " "$work/guest.out" \
    && grep -q '^exchanged ' "$work/host.out" && grep -q '^exchanged ' "$work/guest.out"
}

options4=(--meeting "$meeting4" --stun "$stun")

case_restricted() {
  local times=() ok=0
  for try in $(seq 10); do
    meet 1 2 0 "${options4[@]}" -- "${options4[@]}"
    if both_met direct; then
      ok=$((ok + 1))
      times+=("$(met_line "$work/guest.out" | awk '{print $4}')")
    else
      echo "  try $try: host: $(tail -n 2 "$work/host.out" | tr '\n' ' ') guest: $(tail -n 2 "$work/guest.out" | tr '\n' ' ')"
    fi
  done
  [ "$ok" -eq 10 ] && report "restricted x restricted" ok "10 of 10 met directly, guest's ms: ${times[*]}" \
    || report "restricted x restricted" no "$ok of 10 met"
}

case_late_guest() {
  meet 1 2 20 "${options4[@]}" -- "${options4[@]}"
  both_met direct && report "guest 20 s after the host" ok "$(met_line "$work/guest.out")" \
    || report "guest 20 s after the host" no "$(cat "$work/host.out" "$work/guest.out" | tr '\n' ' ')"
}

case_symmetric_relay() {
  meet 3 4 0 "${options4[@]}" --turn "$relay" -- "${options4[@]}" --turn "$relay"
  both_met relayed && report "symmetric x symmetric, relay" ok "$(met_line "$work/guest.out")" \
    || report "symmetric x symmetric, relay" no "$(cat "$work/host.out" "$work/guest.out" | tr '\n' ' ')"
}

case_symmetric_alone() {
  meet 3 4 0 "${options4[@]}" -- "${options4[@]}"
  local line
  line=$(failed_line "$work/guest.out")
  [ "$(echo "$line" | awk '{print $2}')" = BothChangePorts ] && [ "$(echo "$line" | awk '{print $3}')" -le 30000 ] \
    && report "symmetric x symmetric, no relay" ok "$line" \
    || report "symmetric x symmetric, no relay" no "$(cat "$work/host.out" "$work/guest.out" | tr '\n' ' ')"
}

# Homes with both families: the pair found is IPv6's, straight through
# both firewalls.
case_ipv6() {
  meet 5 6 0 --meeting "$meeting6" --stun "$stun" -- --meeting "$meeting6" --stun "$stun"
  both_met direct && met_line "$work/guest.out" | grep -q ' 2001:db8:5::2 ' \
    && report "IPv6 homes" ok "$(met_line "$work/guest.out")" \
    || report "IPv6 homes" no "$(cat "$work/host.out" "$work/guest.out" | tr '\n' ' ')"
}

case_wrong_code() {
  local start line
  start_dht
  start=$(date +%s%N)
  timeout 60 ip netns exec "$prefix-h2" "$probe" join "1234-$(head -n1 "$(dirname "$0")/../resources/words.txt")-$(tail -n1 "$(dirname "$0")/../resources/words.txt")" \
    "${options4[@]}" > "$work/guest.out" 2> "$work/guest.err"
  line=$(failed_line "$work/guest.out")
  local ms=$((($(date +%s%N) - start) / 1000000))
  [ "$(echo "$line" | awk '{print $2}')" = UnknownCode ] && [ "$ms" -le 30000 ] \
    && report "a wrong code" ok "$line (process: $ms ms)" || report "a wrong code" no "$line (process: $ms ms)"
}

case_expired_code() {
  # A record that stands three seconds, joined five seconds after.
  meet 1 2 5 "${options4[@]}" --lifetime 3 -- "${options4[@]}"
  local line
  line=$(failed_line "$work/guest.out")
  [ "$(echo "$line" | awk '{print $2}')" = UnknownCode ] && [ "$(echo "$line" | awk '{print $3}')" -le 30000 ] \
    && grep -q '^failed Expired' "$work/host.out" \
    && report "an expired code" ok "guest: $line; host: $(failed_line "$work/host.out")" \
    || report "an expired code" no "$(cat "$work/host.out" "$work/guest.out" | tr '\n' ' ')"
}

# The race of two port-keeping routers: the guest starts its checks 1.5 s
# after the host, whose first packets reach the guest's router before the
# guest has sent anything. Counted with and without the low opening TTL.
case_race() {
  local tries=${RACE_TRIES:-5} with=0 without=0 simultaneous=0
  for _ in $(seq "$tries"); do
    meet 1 2 0 "${options4[@]}" --ttl 0 -- "${options4[@]}" --ttl 0 --check-delay 1500
    both_met direct && without=$((without + 1))
    meet 1 2 0 "${options4[@]}" -- "${options4[@]}" --check-delay 1500
    both_met direct && with=$((with + 1))
    meet 1 2 0 "${options4[@]}" --ttl 0 -- "${options4[@]}" --ttl 0
    both_met direct && simultaneous=$((simultaneous + 1))
  done
  echo "MEASURED: host first by 1.5 s: $without of $tries met without the low TTL, $with of $tries with it;" \
    "both at once without the low TTL: $simultaneous of $tries"
  [ "$with" -eq "$tries" ] && report "the race of two routers, low TTL" ok "$with of $tries" \
    || report "the race of two routers, low TTL" no "$with of $tries"
}

# A home's router that loses one packet in ten each way, and blocks of
# 200 KiB: the stream's retransmissions should carry them whole and in
# order. Not among CTest's cases: about one meeting in twenty hands over a
# block shifted by seven bytes from its second segment on (libnice's
# pseudo-TCP keeps segments that come before the peer's opening message at
# offsets that count that message's seven bytes, which never enter its
# receive buffer).
case_lossy() {
  local ok=0 tries=${LOSSY_TRIES:-3}
  in_ns "$prefix-r1" nft add rule ip filter forward numgen random mod 10 == 0 drop || fail "nft loss rule"
  for try in $(seq "$tries"); do
    meet 1 2 0 "${options4[@]}" --block 204800 -- "${options4[@]}" --block 204800
    if both_met direct; then
      ok=$((ok + 1))
    else
      echo "  try $try: host: $(tail -n 2 "$work/host.out" | tr '\n' ' ') guest: $(tail -n 2 "$work/guest.out" | tr '\n' ' ')"
    fi
  done
  in_ns "$prefix-r1" nft flush chain ip filter forward
  in_ns "$prefix-r1" nft add rule ip filter forward ct state established,related accept
  in_ns "$prefix-r1" nft add rule ip filter forward iifname "lan0" accept
  [ "$ok" -eq "$tries" ] && report "a router losing packets" ok "$ok of $tries met and exchanged" \
    || report "a router losing packets" no "$ok of $tries"
}

# The program itself, a player in each home (tests/codeplayer.cpp, the
# windows offscreen): they meet by code, a half-move crosses each way, the
# lab cuts the guest's home off, both see the end, the host invites again,
# the home comes back, the guest joins by the new code, and the game goes on
# where it stood. Needs CODEPLAYER, the player's path.
game() { # name, host home, guest home, way, options...
  local name=$1 h=$2 g=$3 way=$4
  shift 4
  if [ -z "${CODEPLAYER:-}" ] || [ ! -x "$CODEPLAYER" ]; then
    report "$name" no "no player program (CODEPLAYER)"
    return
  fi
  rm -f "$work/code" "$work/host.out" "$work/guest.out"
  : > "$work/code"
  start_dht
  local env=(env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run")
  mkdir -p -m 0700 "$work/run"
  timeout 200 ip netns exec "$prefix-h$h" "${env[@]}" "$CODEPLAYER" host --code-file "$work/code" "$@" \
    > "$work/host.out" 2> "$work/host.err" &
  local host_pid=$!
  timeout 200 ip netns exec "$prefix-h$g" "${env[@]}" "$CODEPLAYER" guest --code-file "$work/code" "$@" \
    > "$work/guest.out" 2> "$work/guest.err" &
  local guest_pid=$!
  # The cut: nothing through the guest's router, until both sides have
  # seen the end and the host holds a new code.
  local cut=no
  for _ in $(seq 1800); do
    if [ "$cut" = no ] && grep -q '^moved' "$work/guest.out"; then
      in_ns "$prefix-r$g" nft -f - << 'RULES' || fail "nft cut in r$g"
table inet cut {
  chain forward { type filter hook forward priority -10; policy drop; }
}
RULES
      cut=yes
    fi
    if [ "$cut" = yes ] && grep -q '^lost' "$work/guest.out" && grep -q '^lost' "$work/host.out" \
      && [ "$(grep -c '^code ' "$work/host.out")" -ge 2 ]; then
      in_ns "$prefix-r$g" nft delete table inet cut
      cut=back
    fi
    kill -0 "$guest_pid" 2> /dev/null || break
    sleep 0.1
  done
  [ "$cut" = yes ] && in_ns "$prefix-r$g" nft delete table inet cut
  wait "$guest_pid"
  local guest_status=$?
  [ "$guest_status" -ne 0 ] && kill "$host_pid" 2> /dev/null
  wait "$host_pid"
  local host_status=$?
  local first lost continued
  first=$(grep '^crossed 1 ' "$work/guest.out" | awk '{print $3}')
  lost=$(grep '^lost ' "$work/guest.out" | awk '{print $2}')
  continued=$(grep '^continued ' "$work/guest.out" | awk '{print $2}')
  local record="1 e2 - e4 e7 - e5 | 2 d2 - d4"
  if [ "$host_status" -eq 0 ] && [ "$guest_status" -eq 0 ] \
    && [ "$(grep -c "^met $way " "$work/guest.out")" -eq 2 ] \
    && grep -qx "record $record" "$work/host.out" && grep -qx "record $record" "$work/guest.out"; then
    report "$name" ok "first half-move ${first} ms after the guest's start, connection lost at ${lost} ms, game continued at ${continued} ms; $(grep -c '^box ' "$work/guest.out") box(es) at the guest: $(grep '^box ' "$work/guest.out" | tr '\n' ' ')"
  else
    report "$name" no "host ($host_status): $(tr '\n' ' ' < "$work/host.out") guest ($guest_status): $(tr '\n' ' ' < "$work/guest.out") $(tail -n 5 "$work/guest.err" | tr '\n' ' ')"
  fi
}

case_game() { game "the program: a game by code, cut and continued" 1 2 direct "${options4[@]}"; }
case_game_relayed() {
  game "the program: a game by code through the relay" 3 4 relayed "${options4[@]}" --turn "$relay"
}

case_one() { meet 1 2 0 "${options4[@]}" ${ONE_HOST:-} -- "${options4[@]}" ${ONE_GUEST:-}; cat "$work/host.out" "$work/host.err" "$work/guest.out" "$work/guest.err"; }
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(restricted late_guest symmetric_relay symmetric_alone ipv6 wrong_code expired_code)
for c in "${cases[@]}"; do
  [ "$c" = measure ] && c=race
  "case_$c"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
