#!/usr/bin/env bash
# Prints what the client must never change on the machine itself: its
# routes and rules, its resolver file and /etc/ppp. Compared before and
# after the tests and the run command.
ip -4 route show table all
ip -6 route show table all
ip rule
sha256sum /etc/resolv.conf
find /etc/ppp -printf '%p %m %s\n' | sort
find /etc/ppp -type f -exec sha256sum {} + | sort
