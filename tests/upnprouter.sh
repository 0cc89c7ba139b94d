#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A home router in network namespaces of this run's own: the router's
# namespace runs the UPnP daemon (miniupnpd) between a "home" namespace,
# where the test program serves, and an "internet" namespace, where a client
# reaches the server through the router's external address. The namespaces
# are joined only to each other, by veth pairs, with no route out of the
# machine. Everything made here is removed at the end, failed or not.
# Usage: upnprouter.sh TEST_PROGRAM [ARGUMENTS...]
# Exits 77 (skipped) without root or without the tools.
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
for tool in ip nft miniupnpd; do
  command -v "$tool" > /dev/null || skip "$tool is not installed (packages iproute2, nftables, miniupnpd-nftables)"
done
program=$1
shift

# Names of this run alone: a sanitizer run may follow a plain one.
id=$$
router=burmony-router-$id
home=burmony-home-$id
internet=burmony-inet-$id
work=$(mktemp -d)
daemon=""

cleanup() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2> /dev/null
    wait "$daemon" 2> /dev/null
  fi
  for ns in "$router" "$home" "$internet"; do
    ip netns del "$ns" 2> /dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() { echo "FAIL: $*"; [ -f "$work/daemon.log" ] && tail -n 40 "$work/daemon.log"; exit 1; }
run() { "$@" || fail "$*"; }

for ns in "$router" "$home" "$internet"; do
  ip netns add "$ns" 2> /dev/null || skip "no network namespaces here: ip netns add $ns"
  run ip -n "$ns" link set lo up
done
# The router's LAN side faces home, its WAN side the internet.
run ip link add "brl$id" netns "$router" type veth peer name eth0 netns "$home"
run ip link add "brw$id" netns "$router" type veth peer name eth0 netns "$internet"
run ip -n "$router" link set "brl$id" name lan0
run ip -n "$router" link set "brw$id" name wan0
run ip -n "$router" addr add 192.0.2.1/24 dev lan0
run ip -n "$router" addr add 100.0.0.1/24 dev wan0
run ip -n "$home" addr add 192.0.2.2/24 dev eth0
run ip -n "$internet" addr add 100.0.0.2/24 dev eth0
for ns in "$router" "$home" "$internet"; do
  for link in $(ip -n "$ns" -o link show | awk -F': ' '{print $2}' | cut -d@ -f1); do
    run ip -n "$ns" link set "$link" up
  done
done
run ip -n "$home" route add default via 192.0.2.1
run ip netns exec "$router" sysctl -q net.ipv4.ip_forward=1

# The chains the daemon fills: forwarding (policy drop but for what it
# opens) and the address translation on the way in and out.
run ip netns exec "$router" nft -f - << 'RULES'
table inet filter {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    jump miniupnpd
  }
  chain prerouting {
    type nat hook prerouting priority -100;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100;
    jump postrouting_miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
RULES

cat > "$work/miniupnpd.conf" << CONFIG
ext_ifname=wan0
listening_ip=lan0
http_port=5555
enable_upnp=yes
enable_natpmp=no
secure_mode=yes
system_uptime=no
uuid=3d3cec3a-8cf0-11e0-98ee-00$(printf '%010x' "$id")
upnp_table_name=filter
upnp_nat_table_name=filter
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.0.2.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONFIG
ip netns exec "$router" miniupnpd -d -f "$work/miniupnpd.conf" -P "$work/miniupnpd.pid" \
  > "$work/daemon.log" 2>&1 &
daemon=$!

# Ready once it answers on its HTTP port and listens for searches.
for _ in $(seq 100); do
  kill -0 "$daemon" 2> /dev/null || fail "miniupnpd ended at start"
  if ip netns exec "$router" ss -Hltn 'sport = :5555' | grep -q LISTEN \
    && [ -n "$(ip netns exec "$router" ss -Hlun 'sport = :1900')" ]; then
    break
  fi
  sleep 0.1
done
ip netns exec "$router" ss -Hltn 'sport = :5555' | grep -q LISTEN || fail "miniupnpd does not listen"

BURMONY_ROUTER_NS=$router BURMONY_INTERNET_NS=$internet BURMONY_ROUTER_LOG=$work/daemon.log ip netns exec "$home" "$program" "$@"
status=$?
[ "$status" -eq 0 ] || fail "the test program ended with $status"
exit 0
